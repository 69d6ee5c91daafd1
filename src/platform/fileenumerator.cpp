// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "fileenumerator.h"

#include "fileentries.h"

#include "filesystem.h"
#include "nativepath.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

using fileentries::forEachEntry;
using fileentries::Kind;
using fileentries::NativeView;

// Appends the sort key of a name to keys: every UTF-16 code unit folded exactly as
// QString::compare(Qt::CaseInsensitive) folds it, then written as bytes whose memcmp order is
// the order of the units (one byte below 0x80, else three bytes led by 0x80 to 0x8F). So one
// memcmp gives the case-insensitive order, without folding again on every comparison.
void appendSortKey(std::string &keys, const QString &name)
{
    const qsizetype n = name.size();
    const QChar *in = name.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = in[i].unicode();
        if (c < 0x80) {
            keys.push_back(char(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
            continue;
        }
        if (QChar::isLowSurrogate(c) && i > 0 && in[i - 1].isHighSurrogate()) {
            // A pair is folded as one code point; its high unit is compared as it is.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(in[i - 1], in[i]));
            c = QChar::requiresSurrogates(folded) ? QChar::lowSurrogate(folded) : char16_t(folded);
        } else {
            c = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
        if (c < 0x80) {
            keys.push_back(char(c));
        } else {
            keys.push_back(char(0x80 + (c >> 12)));
            keys.push_back(char((c >> 6) & 0x3f));
            keys.push_back(char(c & 0x3f));
        }
    }
}

// The sort key of a native name: the key of its text (see appendSortKey), taken straight from
// the characters when they are all ASCII (most names), which fold alike either way.
void appendNameKey(std::string &keys, NativeView native)
{
    const size_t start = keys.size();
    for (const auto c : native) {
        if (std::make_unsigned_t<fs::path::value_type>(c) >= 0x80) {
            keys.resize(start);
            appendSortKey(keys, nameText(native));
            return;
        }
        keys.push_back(char(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
    }
}

// One name to sort: the key's first bytes, where the whole key lies in the shared key buffer,
// and where the name's native characters lie in theirs. Most comparisons are decided by the
// first bytes alone, without a visit to the key buffer, which with a million names lies far
// outside the caches.
struct SortRecord
{
    quint64 head; // the key's first 8 bytes, big-endian, padded with zeros
    quint32 keyStart;
    quint32 keyLength;
    quint32 nativeStart;
    quint32 nativeLength;
};

quint64 keyHead(const char *key, size_t length)
{
    quint64 head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < length ? quint64(static_cast<unsigned char>(key[i])) : 0);
    return head;
}

// Asks for memory that will be read soon, so that many reads from far apart wait together.
inline void prefetch(const void *p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Sorts records by their keys, as less orders them (which must order unequal heads as the
// heads do and may read the key buffer keys): a most-significant-digit radix sort on the
// key bytes, eight at a time held in each record's head, and less for what is left small.
// A comparison sort of a million names was bound by the key buffer's cache misses and grew
// with the logarithm; this reads each record a few times, mostly in order.
//
// Every range worked on holds records whose keys agree in their first `depth` bytes, each
// with the key bytes from depth on in its head (zeros after the end). Where the heads of a
// range differ, the range is split by the highest byte in which they do; where they are all
// equal, the next eight bytes are taken into the heads, until the keys have ended (then the
// keys are equal, and less decides).
template <typename Less>
void sortByKey(std::vector<SortRecord> &records, const std::string &keys, Less less)
{
    constexpr size_t Small = 48; // below this, less sorts the range at once
    struct Range
    {
        size_t begin;
        size_t size;
        size_t depth;
    };
    std::vector<SortRecord> scratch;
    std::vector<Range> work = {{0, records.size(), 0}};
    while (!work.empty()) {
        const Range r = work.back();
        work.pop_back();
        SortRecord *a = records.data() + r.begin;
        if (r.size < Small) {
            std::sort(a, a + r.size, less);
            continue;
        }
        quint64 diff = 0;
        quint32 longest = 0;
        for (size_t i = 0; i < r.size; ++i) {
            diff |= a[i].head ^ a[0].head;
            longest = std::max(longest, a[i].keyLength);
        }
        if (diff == 0) {
            if (longest <= r.depth + 8) { // equal keys
                std::sort(a, a + r.size, less);
                continue;
            }
            // The next eight bytes; with many names they lie far apart, so ask ahead.
            const size_t depth = r.depth + 8;
            constexpr size_t Ahead = 16;
            for (size_t i = 0; i < r.size; ++i) {
                if (i + Ahead < r.size)
                    prefetch(keys.data() + a[i + Ahead].keyStart + depth);
                SortRecord &x = a[i];
                const size_t left = x.keyLength > depth ? x.keyLength - depth : 0;
                x.head =
                    keyHead(keys.data() + x.keyStart + std::min<size_t>(depth, x.keyLength), left);
            }
            work.push_back({r.begin, r.size, depth});
            continue;
        }
        int shift = 56;
        while (((diff >> shift) & 0xff) == 0)
            shift -= 8;
        std::array<size_t, 257> start{};
        for (size_t i = 0; i < r.size; ++i)
            ++start[((a[i].head >> shift) & 0xff) + 1];
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        scratch.resize(std::max(scratch.size(), r.size));
        std::array<size_t, 256> next;
        std::copy(start.begin(), start.end() - 1, next.begin());
        for (size_t i = 0; i < r.size; ++i)
            scratch[next[(a[i].head >> shift) & 0xff]++] = a[i];
        std::copy(scratch.begin(), scratch.begin() + std::ptrdiff_t(r.size), a);
        for (size_t b = 0; b < 256; ++b) {
            const size_t size = start[b + 1] - start[b];
            if (size > 1)
                work.push_back({r.begin + start[b], size, r.depth});
        }
    }
}

// The enumerator's order of two names, given with their sort keys (see appendNameKey).
bool keyedBefore(std::string_view keyA, NativeView a, std::string_view keyB, NativeView b)
{
    const int c = std::memcmp(keyA.data(), keyB.data(), std::min(keyA.size(), keyB.size()));
    if (c != 0)
        return c < 0;
    if (keyA.size() != keyB.size())
        return keyA.size() < keyB.size();
    // Equal keys are rare (names that differ in letter case only): decode them again.
    if (const int exact = QString::compare(nameText(a), nameText(b), Qt::CaseSensitive); exact != 0)
        return exact < 0;
    return a < b;
}

} // namespace

bool listedBefore(const fs::path &a, const fs::path &b)
{
    std::string keyA, keyB;
    appendNameKey(keyA, a.native());
    appendNameKey(keyB, b.native());
    return keyedBefore(keyA, a.native(), keyB, b.native());
}

std::vector<int> rowsInLater(const std::vector<fs::path> &earlier,
                             const std::vector<fs::path> &later)
{
    std::vector<int> rows(earlier.size(), -1);
    size_t i = 0, j = 0;
    // Both in the enumerator's order: a name of one that is not the other's next is either
    // gone from the later listing or new in it, and the order tells which. Where many went
    // or came in a row, the key of the side that stays is made once.
    std::string keyEarlier, keyLater;
    size_t keyedEarlier = size_t(-1), keyedLater = size_t(-1);
    auto keyOf = [](std::string &key, size_t &keyed, size_t at, const fs::path &name) {
        if (keyed != at) {
            key.clear();
            appendNameKey(key, name.native());
            keyed = at;
        }
    };
    while (i < earlier.size() && j < later.size()) {
        if (earlier[i].native() == later[j].native()) {
            rows[i++] = int(j++);
            continue;
        }
        keyOf(keyEarlier, keyedEarlier, i, earlier[i]);
        keyOf(keyLater, keyedLater, j, later[j]);
        if (keyedBefore(keyEarlier, earlier[i].native(), keyLater, later[j].native()))
            ++i;
        else
            ++j;
    }
    return rows;
}

struct FolderReadShare::State
{
    fs::path::string_type key;
    std::mutex mutex;
    std::condition_variable told;
    bool done = false;
    bool read = false; // done with the sub-folders below, not dropped unused
    int error = 0;
    std::vector<fs::path::string_type> folders;
};

namespace {

using ShareState = FolderReadShare::State;

// The announced reads by folder.
struct Shares
{
    std::mutex mutex;
    std::map<fs::path::string_type, std::weak_ptr<ShareState>> byFolder;
};

Shares &shares()
{
    static Shares s;
    return s;
}

fs::path::string_type shareKey(const fs::path &folder)
{
    fs::path p = folder.lexically_normal();
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p.native();
}

void tell(ShareState &state, bool read, int error, std::vector<fs::path::string_type> folders)
{
    {
        const std::lock_guard<std::mutex> hold(state.mutex);
        if (state.done)
            return;
        state.done = true;
        state.read = read;
        state.error = error;
        state.folders = std::move(folders);
    }
    state.told.notify_all();
    Shares &all = shares();
    const std::lock_guard<std::mutex> hold(all.mutex);
    const auto it = all.byFolder.find(state.key);
    if (it != all.byFolder.end() && it->second.lock().get() == &state)
        all.byFolder.erase(it);
}

} // namespace

std::shared_ptr<FolderReadShare> FolderReadShare::announce(const fs::path &folder)
{
    auto state = std::make_shared<State>();
    state->key = shareKey(folder);
    {
        Shares &all = shares();
        const std::lock_guard<std::mutex> hold(all.mutex);
        all.byFolder[state->key] = state;
    }
    return std::shared_ptr<FolderReadShare>(new FolderReadShare(std::move(state)));
}

FolderReadShare::FolderReadShare(std::shared_ptr<State> state) : m_state(std::move(state)) {}

FolderReadShare::~FolderReadShare()
{
    tell(*m_state, false, 0, {});
}

FolderListing listFiles(const fs::path &folder, FolderReadShare *share)
{
    FolderListing listing;
    // The names' native characters and their keys, each one after the other in reading
    // order: two buffers instead of a million small strings.
    fs::path::string_type natives;
    std::string keys;
    std::vector<SortRecord> records;
    std::vector<fs::path::string_type> folders;
    const int err =
        forEachEntry(folder, share ? Kind::Both : Kind::File, [&](NativeView native, Kind kind) {
            if (kind == Kind::Folder) {
                folders.emplace_back(native);
                return;
            }
            const size_t nativeStart = natives.size();
            natives.append(native);
            const size_t keyStart = keys.size();
            appendNameKey(keys, native);
            const size_t keyLength = keys.size() - keyStart;
            records.push_back({keyHead(keys.data() + keyStart, keyLength), quint32(keyStart),
                               quint32(keyLength), quint32(nativeStart), quint32(native.size())});
        });
    if (share)
        tell(*share->m_state, true, err, std::move(folders));
    if (err != 0) {
        listing.error = errorText(err);
        return listing;
    }
    auto nativeOf = [&](const SortRecord &r) {
        return NativeView(natives.data() + r.nativeStart, r.nativeLength);
    };

    // Case-insensitive code order; equal keys by exact code order, then by native bytes (two
    // names can decode to the same text when they hold invalid bytes), so the order is total.
    // Heads that differ order as their keys do: the first byte where they differ is either a
    // key byte in both or the zero padding of the shorter key, which is then a prefix of the
    // other.
    const char *keyData = keys.data();
    sortByKey(records, keys, [&](const SortRecord &a, const SortRecord &b) {
        if (a.head != b.head)
            return a.head < b.head;
        return keyedBefore(std::string_view(keyData + a.keyStart, a.keyLength), nativeOf(a),
                           std::string_view(keyData + b.keyStart, b.keyLength), nativeOf(b));
    });

    listing.names.reserve(qsizetype(records.size()));
    listing.natives.reserve(records.size());
    // The names are made in sorted order, so that they lie in memory in the order the lists
    // walk them (regrouping 100,000 rows is bound by cache misses otherwise). In that order
    // the characters are read from all over their buffer: those of a name a little further
    // on are asked for ahead.
    constexpr size_t Ahead = 16;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i + Ahead < records.size())
            prefetch(natives.data() + records[i + Ahead].nativeStart);
        listing.natives.emplace_back(fs::path::string_type(nativeOf(records[i])));
        listing.names.append(nameText(listing.natives.back().native()));
    }
    return listing;
}

FolderListing listSubfolders(const fs::path &folder)
{
    FolderListing listing;
    std::shared_ptr<ShareState> announced;
    {
        Shares &all = shares();
        const std::lock_guard<std::mutex> hold(all.mutex);
        if (const auto it = all.byFolder.find(shareKey(folder)); it != all.byFolder.end())
            announced = it->second.lock();
    }
    if (announced) {
        std::unique_lock<std::mutex> hold(announced->mutex);
        announced->told.wait(hold, [&] { return announced->done; });
        if (announced->read) {
            if (announced->error != 0) {
                listing.error = errorText(announced->error);
                return listing;
            }
            for (const fs::path::string_type &native : announced->folders) {
                listing.natives.emplace_back(native);
                listing.names.append(displayName(listing.natives.back()));
            }
            return listing;
        }
    }
    const int err = forEachEntry(folder, Kind::Folder, [&](NativeView native) {
        listing.natives.emplace_back(fs::path::string_type(native));
        listing.names.append(displayName(listing.natives.back()));
    });
    if (err != 0) {
        listing.names.clear();
        listing.natives.clear();
        listing.error = errorText(err);
    }
    return listing;
}

qint64 countFiles(const fs::path &folder)
{
    qint64 n = 0;
    const int err = forEachEntry(folder, Kind::File, [&](NativeView) { ++n; });
    return err != 0 ? -1 : n;
}

void FileEnumerator::setPath(const fs::path &folder)
{
    m_path = browserForm(folder);
    m_displayPath = displayName(m_path);
    // The old names belong to the old folder.
    m_names.clear();
    m_natives.clear();
    m_error.clear();
}

bool FileEnumerator::refresh()
{
    return refresh(nullptr);
}

bool FileEnumerator::refresh(FolderReadShare *share)
{
    m_names.clear();
    m_natives.clear();
    m_error.clear();
    if (m_path.empty())
        return true;
    FolderListing listing = listFiles(m_path, share);
    if (!listing.error.isEmpty()) {
        m_error = listing.error;
        return false;
    }
    m_names = std::move(listing.names);
    m_natives = std::move(listing.natives);
    return true;
}
