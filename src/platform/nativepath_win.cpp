// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Names on Windows are UTF-16 text already.
#include "nativepath.h"

#include "longpath_win.h"

#include <windows.h>

namespace fs = std::filesystem;

QString nameText(std::basic_string_view<fs::path::value_type> native)
{
    // The length is passed along because a view need not end in a NUL.
    return QString::fromWCharArray(native.data(), qsizetype(native.size()));
}

fs::path nativePath(const QString &display)
{
    return fs::path(display.toStdWString());
}

bool isHiddenOrSystem(const fs::path &entryPath)
{
    const DWORD attributes = GetFileAttributesW(longPath(entryPath).c_str());
    // The failure value has all bits set, so without the first test a path whose attributes cannot
    // be read would count as hidden.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}
