// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "shell.h"

#include <QString>

#include <filesystem>
#include <vector>

class FileList;
class SortingSession;

// The path list handed to the shell's delete: each full path followed by one NUL.
using PathList = std::filesystem::path::string_type;

// Appends a folder, one separator (never two) and a name, then one NUL. Appends nothing for an
// empty folder or name: a bare name would be taken relative to the working folder.
void appendToPathList(PathList &list, const std::filesystem::path &folder,
                      const std::filesystem::path &name);

// Hands vntFileName to the shell's delete: each element followed by one NUL, then one more
// NUL; returns the shell's result. flags: ShellFileOperation's (to the trash, by default).
int ShellDelete(Shell &shell, const std::vector<PathList> &vntFileName,
                unsigned flags = ShellFileOperation::FOF_ALLOWUNDO);

// Both deletions hand the files to the shell and then rebuild the session's file list from the
// source folder, read again (SortingSession::reloadFileList).

// Deletes the files of the selected rows of the file list (selectedRows count from 0, in the
// current row order; their order in the vector does not matter) to the trash, then rebuilds
// the file list. Returns whether the file browser, showing file1Path,
// must re-read its folder.
bool DeleteSelectedItems(SortingSession &session, Shell &shell,
                         const std::vector<int> &selectedRows, const QString &file1Path);

// The delete branch of the file browser's key handler: deletes the selected names of the
// browser's folder to the trash, and rebuilds the file list when it lists that same folder.
// Returns whether the file list was rebuilt; the browser always re-reads its folder (the caller
// does that).
bool deleteFromFileBrowser(SortingSession &session, Shell &shell, const QString &file1Path,
                           const std::filesystem::path &file1Native,
                           const std::vector<std::filesystem::path> &selectedNames);

// Whether the file browser's folder is the folder the file list was filled from (compared in
// the browsers' form, so a trailing separator makes no difference). False for an empty list.
bool sameFolderAsFileList(const FileList &files, const QString &file1Path);
