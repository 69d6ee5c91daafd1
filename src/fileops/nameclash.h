// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runreport.h"

#include <QString>

#include <filesystem>
#include <map>

class FileSystem;

// What a file of a taken name is to the file that has the name.
enum class ClashKind
{
    Unknown,   // not two plain files that could be read, or one file under two names
    Identical, // the same bytes
    Different,
};

// Compares the file at clash.source with the one at clash.other: their sizes first, then their
// contents by hash (read once each). Fills in both stamps as they were compared.
ClashKind compareClash(FileSystem &fsys, NameClash &clash);

// Whether an identical copy's two files are still as they were compared and still two files,
// so that giving up the one at the source loses nothing.
bool stillIdentical(FileSystem &fsys, const NameClash &clash);

// Windows' name for the n-th file of one name in a folder: "name (n).jpg" ("name (n)" for a
// name without extension, ".hidden (n)" for one that is all extension).
std::filesystem::path numberedName(const std::filesystem::path &name, int n);

// The names of folders as a disk that ignores letter case sees them, read once per folder: the
// entry whose name is taken by another in its case.
class FoldedNames
{
public:
    // The entry of folder whose name equals name but for letter case: the exact one when it is
    // there; empty when there is none.
    std::filesystem::path find(const std::filesystem::path &folder,
                               const std::filesystem::path &name);

private:
    std::map<std::filesystem::path, std::map<QString, std::filesystem::path>> m_folders;
};
