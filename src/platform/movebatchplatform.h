// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "fileidentity.h"
#include "filesystem.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

// The few calls of the move batch that each platform makes in its own way
// (movebatch_posix.cpp, movebatch_win.cpp); the algorithm around them is movebatch.cpp.
namespace movebatch {

using NativeString = std::filesystem::path::string_type;

// A folder held open for a lock or a volume flush; -1 where the platform holds none.
int openFolder(const std::filesystem::path &folder, int &handle);
void closeFolder(int handle);
// Takes a shared lock on a held folder, waiting for an exclusive one to go; 0 or an errno
// value. The lock goes with the handle.
int lockShared(int handle);

// The text a relative symbolic link needs in target's folder to lead where it leads from
// source's folder; empty when the link moves as it is. 0 or an errno value.
int relinkedText(const std::filesystem::path &source, const std::filesystem::path &target,
                 NativeString &text);
// The identity of what p leads to, following symbolic links; 0 or an errno value.
int followedIdentityOf(const std::filesystem::path &p, FileIdentity &id);
// Makes a link with text at a hidden name beside besides, with the modification time of
// like, and checks that it leads to the file wanted describes. 0, EINVAL when it leads
// elsewhere (nothing is left then), or an errno value.
int newCheckedLink(FileSystem &fsys, const NativeString &text, const std::filesystem::path &besides,
                   const FileIdentity &like, const FileIdentity &wanted,
                   std::filesystem::path &temp);

// Whether copy lacks an extended attribute that source has and that may be read (not one the
// system sets by itself, as security.*): the disk or its driver could not hold it.
bool attributesLost(const std::filesystem::path &source, const std::filesystem::path &copy);

// A hidden name in target's folder for a copy in progress, so no listing ever shows it.
std::filesystem::path temporaryName(const std::filesystem::path &target);
// Whether a name is one that temporaryName() makes.
bool isTemporaryName(std::basic_string_view<std::filesystem::path::value_type> name);

// The folder whose lock guards the temporary copies in a folder: the one above it, so that a
// run into many group folders of one root holds one lock.
std::filesystem::path guardOf(const std::filesystem::path &folder);

// The temporary copies and folder locks of this process's batches, for
// MoveBatch::removeStaleTemporaries(): a copy listed here is no leftover, and a folder's
// locks are lent to the removal. Hold the lock while using them.
struct OwnCopies
{
    std::mutex mutex;
    std::set<std::filesystem::path> temporaries;
    std::multimap<std::filesystem::path, int> locks; // guard -> handle holding its shared lock
};
OwnCopies &ownCopies();

// The folder a path lies in, "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path &p);

} // namespace movebatch
