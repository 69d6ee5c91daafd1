// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "drives.h"

#include <QString>

#include <windows.h>

// The drive letters, A: to Z:, each as its root ("C:\"), in letter order.
QStringList mountedDriveRoots()
{
    QStringList roots;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (letters & (DWORD(1) << i))
            roots.append(QChar(u'A' + i) + QStringLiteral(":\\"));
    }
    return roots;
}

bool driveAvailable(const QString &root)
{
    const std::wstring path = QString(root.left(2) + u'\\').toStdWString();
    std::wstring folder = QString(root).replace(u'/', u'\\').toStdWString();
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    const QChar letter = root.isEmpty() ? QChar() : root[0].toUpper();
    if (root.size() < 2 || root[1] != u':' || letter < u'A' || letter > u'Z' ||
        !(GetLogicalDrives() & (DWORD(1) << (letter.unicode() - u'A'))))
        return false;
    const UINT type = GetDriveTypeW(path.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN)
        return false;
    // A drive without a medium (a card reader, an empty DVD drive) has no volume to describe.
    // The error box stays away while the volume is asked.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const bool ready =
        GetVolumeInformationW(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    bool readable = false;
    if (ready) {
        WIN32_FIND_DATAW data;
        const HANDLE h = FindFirstFileW((folder + L'*').c_str(), &data);
        readable = h != INVALID_HANDLE_VALUE || GetLastError() == ERROR_FILE_NOT_FOUND;
        if (h != INVALID_HANDLE_VALUE)
            FindClose(h);
    }
    SetErrorMode(oldMode);
    return readable;
}
