// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filehead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Holds one descriptor from construction to destruction and puts its questions to that, so
// content, length and time describe the same file even if its path is renamed or replaced
// meanwhile. Each read names its own offset, so calls do not depend on their order. Only
// modified() can still ask by path, when the open failed.
FileHead::FileHead(const std::filesystem::path &file) : m_file(file)
{
    int fd;
    do
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    m_handle = fd;
}

FileHead::~FileHead()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

bool FileHead::isOpen() const
{
    return m_handle >= 0;
}

size_t FileHead::read(quint64 offset, unsigned char *out, size_t size)
{
    size_t done = 0;
    while (m_handle >= 0 && done < size) {
        const ssize_t n = ::pread(int(m_handle), out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file; an error stops here too, keeping the bytes already read.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

bool FileHead::modified(qint64 &msecs) const
{
    struct stat st;
    if (m_handle >= 0 ? ::fstat(int(m_handle), &st) != 0 : ::stat(m_file.c_str(), &st) != 0)
        return false;
    msecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

bool FileHead::size(quint64 &bytes) const
{
    struct stat st;
    if (m_handle < 0 || ::fstat(int(m_handle), &st) != 0)
        return false;
    bytes = quint64(st.st_size);
    return true;
}
