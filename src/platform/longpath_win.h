// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <filesystem>
#include <string>

// Win32 paths for the file-system calls: absolute, with backslashes, and led by "\\?\" so that
// paths over 260 characters work. Such a path is taken as it is, so it is normalised here.
std::wstring longPath(const std::filesystem::path &p);
// The long form of the pattern that finds every entry of a folder (FindFirstFileW): one
// separator before the "*" whether the folder's path ends in one or not.
std::wstring longFolderPattern(const std::filesystem::path &folder);

// An errno value for a Win32 error code, so that both builds report through one set of codes.
// errorText() of the value gives the words Windows has for this very code (errortext_win.cpp).
int errnoFromWin32(unsigned long error);

// The system's own words for a Win32 error, in the user's language; empty when it has none.
QString win32ErrorText(unsigned long error);
