// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "contenthash.h"

#include <xxhash.h>

#include <algorithm>
#include <new>

std::uint64_t digestOf(const void *data, std::size_t size)
{
    return XXH3_64bits(data, size);
}

ContentHasher::ContentHasher() : m_state(XXH3_createState())
{
    // A throw here means the destructor never runs, so it never sees a null state.
    if (!m_state)
        throw std::bad_alloc();
    XXH3_128bits_reset(static_cast<XXH3_state_t *>(m_state));
}

ContentHasher::~ContentHasher()
{
    XXH3_freeState(static_cast<XXH3_state_t *>(m_state));
}

void ContentHasher::add(const void *data, std::size_t size)
{
    XXH3_128bits_update(static_cast<XXH3_state_t *>(m_state), data, size);
}

void ContentHasher::addZeros(std::uint64_t count)
{
    static const char zeros[64 << 10] = {};
    while (count > 0) {
        // The minimum is taken in 64 bits before narrowing to size_t: a count of 150000 goes in as
        // 65536, 65536 and 18928 bytes.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(count, sizeof(zeros)));
        add(zeros, n);
        count -= n;
    }
}

ContentHash ContentHasher::result() const
{
    // Digesting leaves the state as it is, so more bytes can be added after a result.
    const XXH128_hash_t h = XXH3_128bits_digest(static_cast<const XXH3_state_t *>(m_state));
    return {h.low64, h.high64};
}
