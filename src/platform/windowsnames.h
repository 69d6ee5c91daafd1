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
};

// What is wrong with name as one path component on Windows. "." and ".." are never names.
WindowsNameProblem windowsNameProblem(const QString &name);

// The user's message for a name that a disk refuses: "“what?” is not allowed on this disk (a
// name may not contain ?)" and the like. Empty for a name without a problem.
QString windowsNameRefusal(const QString &name);
