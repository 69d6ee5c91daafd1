// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QtGlobal>

#include <cstddef>
#include <filesystem>

// A file opened for reading from its start: the first bytes where a picture keeps its dates,
// and the file's modification time, with one open and without following the whole file.
class FileHead
{
public:
    explicit FileHead(const std::filesystem::path &file);
    ~FileHead();
    FileHead(const FileHead &) = delete;
    FileHead &operator=(const FileHead &) = delete;

    bool isOpen() const;
    // Reads up to size bytes from offset; the count read, short at the end or on an error.
    size_t read(quint64 offset, unsigned char *out, size_t size);
    // The modification time in milliseconds since 1970 (UTC); false when it cannot be had,
    // not even for a file that would not open.
    bool modified(qint64 &msecs) const;
    // The file's length in bytes; false when it cannot be had (the file did not open).
    bool size(quint64 &bytes) const;

private:
    std::filesystem::path m_file;
    qintptr m_handle = -1;
};
