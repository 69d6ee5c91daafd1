// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "appendfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Whatever was open is closed first, so a failed open leaves the object closed, with m_handle set
// only once the length is known.
int AppendFile::open(const std::filesystem::path &p, Open how)
{
    close();
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (how == Open::New ? O_CREAT | O_EXCL : 0);
    int fd;
    do
        fd = ::open(p.c_str(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved at once, since the close below may overwrite errno.
        const int err = errno;
        ::close(fd);
        return err;
    }
    m_handle = fd;
    m_end = st.st_size;
    return 0;
}

void AppendFile::close()
{
    if (m_handle != Closed)
        ::close(int(m_handle));
    m_handle = Closed;
}

int AppendFile::write(const char *data, std::size_t size)
{
    if (m_handle == Closed)
        return EBADF;
    const int fd = int(m_handle);
    std::size_t done = 0;
    int err = 0;
    // A short write is no error yet: the rest is written until the system says why not.
    while (done < size) {
        // With m_end at 100 and 30 of 50 bytes taken, the next round asks for 20 bytes at offset
        // 130; pwrite takes the offset itself and leaves the descriptor's own position alone.
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(m_end + std::int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += std::size_t(n);
    }
    if (err != 0) {
        if (done > 0) {
            int cut;
            do
                cut = ::ftruncate(fd, off_t(m_end));
            while (cut != 0 && errno == EINTR);
        }
        return err;
    }
    // Moved only when all the bytes are in, so after a failure the next write starts at the old
    // m_end.
    m_end += std::int64_t(size);
    return 0;
}

std::int64_t AppendFile::size() const
{
    struct stat st;
    if (m_handle == Closed || ::fstat(int(m_handle), &st) != 0)
        return -1;
    return st.st_size;
}
