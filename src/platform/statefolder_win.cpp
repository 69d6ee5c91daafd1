// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "statefolder.h"

#include "handle_win.h"

#include <QString>

std::filesystem::path runStateFolder()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        return {};
    return std::filesystem::path(base.toStdWString()) / L"Frondel";
}

bool FileLock::tryLock(const std::filesystem::path &p)
{
    unlock();
    // Opened without sharing: no other opening, in this process or another, succeeds while
    // the handle is open, and the system closes it when the process ends.
    const HANDLE h = CreateFileW(longPath(p).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    m_handle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

void FileLock::unlock()
{
    if (m_handle != Closed)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = Closed;
}

bool FileLock::isLocked(const std::filesystem::path &p)
{
    Handle h(CreateFileW(longPath(p).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !h.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}
