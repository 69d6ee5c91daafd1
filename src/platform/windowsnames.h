// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

// The names that Windows refuses for a file or folder, or stores under another name than the
// one asked for. One rule for the Windows build and for disks formatted for Windows (FAT,
// exFAT, NTFS) on Linux, so that a folder made on such a disk opens on the machines it was
// made for.
enum class WindowsNameProblem
{
    None,
    Empty,              // no name at all
    ReservedDevice,     // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without extension
    TrailingDotOrSpace, // Windows drops a final dot or space: "a." would be stored as "a"
    ForbiddenCharacter, // one of < > : " / \ | ? * or a control character
    NothingLeft,        // only dots and spaces: nothing is left once Windows drops them
};

// What is wrong with name as one path component on Windows. "." and ".." are never names.
WindowsNameProblem windowsNameProblem(const QString &name);

// The user's message for a name that a disk refuses: "“what?” is not allowed on this disk (a
// name may not contain ?)" and the like. Empty for a name without a problem.
QString windowsNameRefusal(const QString &name);

// The name Windows stores for a new folder asked for as name: without its trailing dots and
// spaces ("Holiday " is stored as "Holiday", "a." as "a"). Its programs all see that name, so
// a folder for name on such a disk is made and found under it.
QString windowsStoredName(const QString &name);

// What is wrong with a folder for name on a disk that takes Windows names, made under its
// stored name: that name's problem, or NothingLeft when nothing is left of it. A name
// Windows would only trim has none.
WindowsNameProblem windowsFolderNameProblem(const QString &name);

// The user's message for such a folder, naming name as it was asked for; empty for a name
// without a problem.
QString windowsFolderNameRefusal(const QString &name);
