// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "fileday.h"

#include <QString>

#include <filesystem>

// One row of the file list. Per-file data that a grouping mode needs goes after the names, in
// small fields: a million rows are held at once.
struct FileRow
{
    QString fileName; // the name as shown, without folder; never empty
    QString path;     // the folder it was listed from, in the browser's form
    QString group; // the receiving sub-folder's name: a prefix, a cut base name, a day or "Alown"
    std::filesystem::path nativeName; // the name exactly as on disk, for every I/O call
    FileDay day;                      // when the picture was taken; read for the date mode only
    // Whether the name modes make this file a single ("Alown"). A fact of the listing, kept
    // apart from the group's text: a group the user renames (even "Alown" itself) and the
    // date mode's days leave it as it is.
    bool single = false;
};
