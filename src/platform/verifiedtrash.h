// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <filesystem>

// Moving one file to the freedesktop.org trash with GIO, and checking that the trash can give
// it back. g_file_trash can report success while the entry it made cannot be restored: its
// information file stays empty when the file's name is too long for the temporary name GIO
// writes it under, and when the volume has no free block left. So every trashing is verified:
// the entry's information file must exist, parse and name the file's original path. When it
// does not, the file is moved back where it was and the trashing counts as failed.

// The longest base name, in bytes, whose information file GIO can write: the name, then
// ".trashinfo" and the 7 bytes of GIO's temporary name must fit in 255 bytes.
constexpr int MaxTrashNameBytes = 255 - 10 - 7;

// Moves a file (or symbolic link) to the trash. Refuses folders and names longer than
// MaxTrashNameBytes before touching anything. False with a reason for the user when the file
// was not trashed; it is then where it was (the reason says so when it could not be put back).
bool trashVerified(const std::filesystem::path &file, QString *error);
