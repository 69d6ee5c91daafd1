// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"

#include <cstdint>
#include <filesystem>

// What tells one state of a directory entry from another, read without following a final
// symbolic link: a file written to, or another one put in its place, after a copy was made
// must not be deleted for that copy. Each platform fills in what it records; what it does not
// record stays zero on both sides of a comparison.
struct FileIdentity
{
    enum class Kind
    {
        File,
        Link,
        Folder,
        Other
    };
    struct Time
    {
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        bool operator==(const Time &) const = default;
    };

    Kind kind = Kind::Other;
    std::uint64_t volume = 0;     // the file system it lies on: device or volume serial number
    std::uint64_t file = 0;       // its number on that file system: inode or file index
    std::uint64_t attributes = 0; // mode bits, or the Windows attributes but "archive"
    std::uint64_t size = 0;
    Time modified; // content last written
    Time changed;  // content or attributes last changed
    Time created;  // where the file system keeps it (statx's birth time, Windows)

    bool operator==(const FileIdentity &) const = default;
    // What FileSystem::stamp() reads of the same entry: its size and modification time when
    // it is a plain file.
    FileSystem::Stamp stamp() const
    {
        FileSystem::Stamp s;
        if (kind == Kind::File) {
            s.size = std::int64_t(size);
            s.modified = modified.seconds * 1'000'000'000 + modified.nanoseconds;
        }
        return s;
    }
    // The same file, whatever happened to it since: one volume, one number.
    bool sameFile(const FileIdentity &other) const
    {
        return volume == other.volume && file == other.file;
    }
};

// The identity of an entry, taken relative to its held folder where there is one; 0 or an
// errno value (ENOENT when nothing is there). Each platform's own (movebatch_posix.cpp,
// movebatch_win.cpp).
int identityOf(const FileSystem::Entry &entry, FileIdentity &id);
inline int identityOf(const std::filesystem::path &p, FileIdentity &id)
{
    return identityOf(FileSystem::entryOf(p), id);
}
