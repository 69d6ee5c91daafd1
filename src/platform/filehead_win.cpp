// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filehead.h"

#include "longpath_win.h"

#include <windows.h>

namespace {

// FILETIME counts 100 ns from 1601; the Unix epoch lies 11644473600 s later.
qint64 msecsOf(const FILETIME &t)
{
    // The halves are joined in 64 bits before dividing, as a tick count does not fit in 32. For
    // example, 116444736000000000 ticks give 11644473600000 ms, which becomes 0, the start of
    // 1970.
    const quint64 ticks = (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return qint64(ticks / 10000) - Q_INT64_C(11644473600000);
}

} // namespace

FileHead::FileHead(const std::filesystem::path &file) : m_file(file)
{
    // With all three share flags, other programs can go on writing, renaming or deleting the file
    // while it is held open here.
    const HANDLE h = CreateFileW(longPath(file).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    m_handle = h == INVALID_HANDLE_VALUE ? -1 : qintptr(h);
}

FileHead::~FileHead()
{
    if (m_handle != -1)
        CloseHandle(HANDLE(m_handle));
}

bool FileHead::isOpen() const
{
    return m_handle != -1;
}

size_t FileHead::read(quint64 offset, unsigned char *out, size_t size)
{
    size_t done = 0;
    while (m_handle != -1 && done < size) {
        // The structure carries the offset for this one read, split into two 32-bit halves:
        // 0x100000010 becomes OffsetHigh 1 and Offset 0x10.
        OVERLAPPED at = {};
        const quint64 from = offset + done;
        at.Offset = DWORD(from & 0xffffffffu);
        at.OffsetHigh = DWORD(from >> 32);
        DWORD n = 0;
        // ReadFile takes a 32-bit count, so a larger request goes in pieces of at most 1 GiB
        // rather than being cut by the cast.
        const DWORD want = DWORD(std::min<size_t>(size - done, 1u << 30));
        if (!ReadFile(HANDLE(m_handle), out + done, want, &n, &at) || n == 0)
            break;
        done += n;
    }
    return done;
}

bool FileHead::modified(qint64 &msecs) const
{
    FILETIME written;
    if (m_handle != -1) {
        if (!GetFileTime(HANDLE(m_handle), nullptr, nullptr, &written))
            return false;
    } else {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(longPath(m_file).c_str(), GetFileExInfoStandard, &data))
            return false;
        written = data.ftLastWriteTime;
    }
    msecs = msecsOf(written);
    return true;
}

bool FileHead::size(quint64 &bytes) const
{
    LARGE_INTEGER n;
    if (m_handle == -1 || !GetFileSizeEx(HANDLE(m_handle), &n))
        return false;
    bytes = quint64(n.QuadPart);
    return true;
}
