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

} // namespace testing
