// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <cstddef>
#include <cstdint>

// A 128-bit hash of a file's content (xxHash's XXH3-128): equal for equal bytes, and different
// for different ones but with a chance that does not matter.
struct ContentHash
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const ContentHash &) const = default;
};

// A 64-bit hash of a few bytes in memory (XXH3-64), to keep a digest of what is compared whole.
std::uint64_t digestOf(const void *data, std::size_t size);

// Takes a ContentHash of bytes as they go by, so that a file is hashed in the same read that
// copies it.
class ContentHasher
{
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher &) = delete;
    ContentHasher &operator=(const ContentHasher &) = delete;

    void add(const void *data, std::size_t size);
    // The zeros a hole in a file reads as.
    void addZeros(std::uint64_t count);
    ContentHash result() const;

private:
    void *m_state; // XXH3_state_t, kept out of this header
};
