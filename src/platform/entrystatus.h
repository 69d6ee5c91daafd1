#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

// What a move on Windows needs to know about a directory entry, read without following a final
// symbolic link (filesystem_win.cpp).
struct EntryStatus
{
    int error = 0; // 0, or an errno value: ENOENT when nothing is there
    bool folder = false;
    bool regular = false; // a plain file, not a link
    std::uint64_t size = 0;
    std::uint64_t volume = 0; // the file system the entry lies on
    // What tells one state of a file from another: a file written to or put in its place
    // after a copy was made must not be deleted for that copy.
    std::array<std::int64_t, 8> identity{};
};

EntryStatus entryStatus(const std::filesystem::path &p);
