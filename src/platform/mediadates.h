// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "picturedate.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

class FileHead;

// A file's bytes for the date readers: its first bytes from one read, anything further read
// where a block or box points, never the whole file.
class FileBytes
{
public:
    static constexpr size_t HeadSize = 16384;

    explicit FileBytes(FileHead &head);
    const unsigned char *head() const { return m_first; }
    size_t headSize() const { return m_got; }
    // Up to n bytes from offset into out; the count read, short at the end of the file.
    size_t read(quint64 offset, unsigned char *out, size_t n);
    // Up to n bytes from offset: a pointer into the first bytes when they hold them, else
    // into scratch. size gets the count read.
    const unsigned char *view(quint64 offset, size_t n, std::vector<unsigned char> &scratch,
                              size_t &size);
    // The file's length, or 0 when it cannot be had.
    quint64 fileSize();

private:
    FileHead &m_file;
    unsigned char m_first[HeadSize];
    size_t m_got = 0;
    quint64 m_size = 0;
    bool m_sized = false;
};

// The date a file holds, judged by its first bytes; source None when it holds none.
PictureDate embeddedDate(FileBytes &bytes);
