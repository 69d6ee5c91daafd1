// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "appendfile.h"

#include "longpath_win.h"

#include <algorithm>
#include <cerrno>

#include <windows.h>

namespace {

HANDLE handleOf(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

} // namespace

int AppendFile::open(const std::filesystem::path &p, Open how)
{
    close();
    // Shared for reading and writing, as the toolkit opened it: another window reads the
    // journal, and its undo appends to it; a flush opens it for writing.
    const HANDLE h = CreateFileW(
        longPath(p).c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, how == Open::New ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return errnoFromWin32(GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        const int err = errnoFromWin32(GetLastError());
        CloseHandle(h);
        return err;
    }
    m_handle = reinterpret_cast<std::intptr_t>(h);
    m_end = size.QuadPart;
    return 0;
}

void AppendFile::close()
{
    if (m_handle != Closed)
        CloseHandle(handleOf(m_handle));
    m_handle = Closed;
}

int AppendFile::write(const char *data, std::size_t size)
{
    if (m_handle == Closed)
        return EBADF;
    const HANDLE h = handleOf(m_handle);
    std::size_t done = 0;
    int err = 0;
    while (done < size) {
        const std::uint64_t at = std::uint64_t(m_end) + done;
        OVERLAPPED where{};
        where.Offset = DWORD(at & 0xffffffffu);
        where.OffsetHigh = DWORD(at >> 32);
        const DWORD ask = DWORD(std::min<std::size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, data + done, ask, &n, &where)) {
            // The words are those of this very error: nothing below may set another.
            err = errnoFromWin32(GetLastError());
            break;
        }
        if (n == 0) {
            err = errnoFromWin32(ERROR_DISK_FULL);
            break;
        }
        done += n;
    }
    if (err != 0) {
        if (done > 0) {
            LARGE_INTEGER cut;
            cut.QuadPart = m_end;
            if (SetFilePointerEx(h, cut, nullptr, FILE_BEGIN))
                SetEndOfFile(h);
        }
        return err;
    }
    m_end += std::int64_t(size);
    return 0;
}

std::int64_t AppendFile::size() const
{
    LARGE_INTEGER size;
    if (m_handle == Closed || !GetFileSizeEx(handleOf(m_handle), &size))
        return -1;
    return size.QuadPart;
}
