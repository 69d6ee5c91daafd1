// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// Files for the Windows tests, written, read and listed through the long path form, so that
// a test's own look at the disk works past MAX_PATH too.

#include "longpath_win.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

namespace testing {

inline void writeLongFile(const std::filesystem::path &p, const std::string &content)
{
    std::ofstream out(std::filesystem::path(longPath(p)), std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readLongFile(const std::filesystem::path &p)
{
    std::ifstream in(std::filesystem::path(longPath(p)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name in a folder, hidden ones included, sorted.
inline QStringList allNames(const std::filesystem::path &folder)
{
    QStringList names;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(longFolderPattern(folder).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    } while (FindNextFileW(h, &data));
    FindClose(h);
    names.sort();
    return names;
}

// Removes a folder and all in it through the long form. std::filesystem and QTemporaryDir
// take the plain form, which cannot reach past MAX_PATH nor into a folder named "pics.".
inline void removeLongTree(const std::filesystem::path &folder)
{
    for (const QString &name : allNames(folder)) {
        const std::filesystem::path p = folder / name.toStdWString();
        const DWORD attributes = GetFileAttributesW(longPath(p).c_str());
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            removeLongTree(p);
        SetFileAttributesW(longPath(p).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(longPath(p).c_str()))
            RemoveDirectoryW(longPath(p).c_str());
    }
    RemoveDirectoryW(longPath(folder).c_str());
}

} // namespace testing
