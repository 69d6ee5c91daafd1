#include "fileenumerator.h"

#include "filesystem.h"
#include "nativepath.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#ifndef _WIN32
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include "longpath_win.h"

#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max below
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using NativeView = std::basic_string_view<fs::path::value_type>;

enum class Kind
{
    Skip,
    File,
    Folder
};

#ifndef _WIN32

// Room for the entries one read of a folder returns; one per listing, reused for every folder
// it reads.
class EntryBuffer
{
public:
    static constexpr size_t Size = 64 * 1024;
    char *data() { return reinterpret_cast<char *>(m_words.get()); }

private:
    std::unique_ptr<std::uint64_t[]> m_words{new std::uint64_t[Size / sizeof(std::uint64_t)]};
};

// Reads a folder's entries straight from the system, many at a time into a buffer, and closes
// it on every way out. A folder is opened by its path or by its name in a folder already open,
// which saves walking the whole path again for each of many sub-folders.
class DirReader
{
public:
    DirReader(const fs::path &folder, EntryBuffer &buffer)
        : DirReader(AT_FDCWD, folder.c_str(), buffer)
    {}
    DirReader(int at, const char *name, EntryBuffer &buffer) : m_buffer(buffer)
    {
        do {
            m_fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            m_error = errno;
    }
    ~DirReader()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    DirReader(const DirReader &) = delete;
    DirReader &operator=(const DirReader &) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }

    // The next entry, or nullptr at the end or on an error (see error()).
    const dirent64 *next()
    {
        if (m_pos >= m_end) {
            if (m_fd < 0 || m_done)
                return nullptr;
            ssize_t n;
            do {
                n = getdents64(m_fd, m_buffer.data(), EntryBuffer::Size);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                if (n < 0)
                    m_error = errno;
                m_done = true;
                return nullptr;
            }
            m_pos = 0;
            m_end = size_t(n);
        }
        const auto *entry = reinterpret_cast<const dirent64 *>(m_buffer.data() + m_pos);
        m_pos += entry->d_reclen;
        return entry;
    }

    // What an entry is. The type comes with the entry on most file systems, so only links
    // (and file systems that give no type) cost a stat.
    Kind kind(const dirent64 *entry) const
    {
        const char *name = entry->d_name;
        if (name[0] == '.')
            return Kind::Skip; // hidden, and "." and ".."
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (fstatat(m_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return Kind::Skip; // gone since it was read
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        }
        switch (type) {
        case DT_REG:
            return Kind::File;
        case DT_DIR:
            return Kind::Folder;
        case DT_LNK:
            // A link to a folder counts as the folder, as the root itself may be one: the user
            // put it there to keep that group elsewhere. Any other link, a dangling one too, is
            // a file that is moved as the link.
            if (fstatat(m_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                return Kind::Folder;
            return Kind::File;
        default:
            return Kind::Skip; // devices, pipes, sockets
        }
    }

private:
    EntryBuffer &m_buffer;
    int m_fd = -1;
    int m_error = 0;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_done = false;
};

// Calls visit(name) for every entry of the wanted kind that reader yields, the name as a view
// of its native characters that lasts for the call; 0 or an errno value.
template <typename Visit> int forEachEntry(DirReader &reader, Kind wanted, Visit visit)
{
    if (reader.error() != 0)
        return reader.error();
    while (const dirent64 *entry = reader.next()) {
        if (reader.kind(entry) == wanted)
            visit(NativeView(entry->d_name));
    }
    return reader.error();
}

template <typename Visit> int forEachEntry(const fs::path &folder, Kind wanted, Visit visit)
{
    EntryBuffer buffer;
    DirReader reader(folder, buffer);
    return forEachEntry(reader, wanted, visit);
}

#else

// What an entry is, told by the attributes that come with it: hidden and system entries are
// never listed. A link to a folder has the folder attribute and counts as the folder, as on
// Linux.
Kind kindOf(const WIN32_FIND_DATAW &data)
{
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..")
        return Kind::Skip;
    const DWORD attributes = data.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE))
        return Kind::Skip;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

// Reads a folder by its long form: a plain path past MAX_PATH would be cut or refused, and
// could name another folder altogether. 0 or an errno value.
template <typename Visit> int forEachEntry(const fs::path &folder, Kind wanted, Visit visit)
{
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileExW(longFolderPattern(folder).c_str(), FindExInfoBasic, &data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A drive's root has no "." and "..": empty, it yields nothing at all.
        if (error == ERROR_FILE_NOT_FOUND && folderExists(folder))
            return 0;
        return errnoFromWin32(error);
    }
    do {
        if (kindOf(data) == wanted)
            visit(NativeView(data.cFileName));
    } while (FindNextFileW(h, &data));
    const DWORD error = GetLastError();
    FindClose(h);
    return error == ERROR_NO_MORE_FILES ? 0 : errnoFromWin32(error);
}

#endif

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

} // namespace

FolderListing listFiles(const fs::path &folder)
{
    FolderListing listing;
    // The names' native characters and their keys, each one after the other in reading
    // order: two buffers instead of a million small strings.
    fs::path::string_type natives;
    std::string keys;
    std::vector<SortRecord> records;
    const int err = forEachEntry(folder, Kind::File, [&](NativeView native) {
        const size_t nativeStart = natives.size();
        natives.append(native);
        const size_t keyStart = keys.size();
        appendNameKey(keys, native);
        const size_t keyLength = keys.size() - keyStart;
        records.push_back({keyHead(keys.data() + keyStart, keyLength), quint32(keyStart),
                           quint32(keyLength), quint32(nativeStart), quint32(native.size())});
    });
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
        const int c = std::memcmp(keyData + a.keyStart, keyData + b.keyStart,
                                  std::min(a.keyLength, b.keyLength));
        if (c != 0)
            return c < 0;
        if (a.keyLength != b.keyLength)
            return a.keyLength < b.keyLength;
        // Equal keys are rare (names that differ in letter case only): decode them again.
        if (const int exact =
                QString::compare(nameText(nativeOf(a)), nameText(nativeOf(b)), Qt::CaseSensitive);
            exact != 0)
            return exact < 0;
        return nativeOf(a) < nativeOf(b);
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

CountedFolders listSubfoldersCounted(const fs::path &folder)
{
    CountedFolders result;
#ifndef _WIN32
    // The folder is read once and every sub-folder opened by its name in it; one buffer
    // serves them all.
    EntryBuffer buffer;
    DirReader reader(folder, buffer);
    const int err = forEachEntry(reader, Kind::Folder, [&](NativeView native) {
        result.listing.natives.emplace_back(fs::path::string_type(native));
        result.listing.names.append(displayName(result.listing.natives.back()));
    });
    if (err != 0) {
        result.listing = {};
        result.listing.error = errorText(err);
        return result;
    }
    result.counts.reserve(result.listing.natives.size());
    for (const fs::path &name : result.listing.natives) {
        DirReader sub(reader.fd(), name.c_str(), buffer);
        qint64 n = 0;
        const int subErr = forEachEntry(sub, Kind::File, [&](NativeView) { ++n; });
        result.counts.push_back(subErr != 0 ? -1 : n);
    }
#else
    result.listing = listSubfolders(folder);
    result.counts.reserve(result.listing.natives.size());
    for (const fs::path &name : result.listing.natives)
        result.counts.push_back(countFiles(folder / name));
#endif
    return result;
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
    m_names.clear();
    m_natives.clear();
    m_error.clear();
    if (m_path.empty())
        return true;
    FolderListing listing = listFiles(m_path);
    if (!listing.error.isEmpty()) {
        m_error = listing.error;
        return false;
    }
    m_names = std::move(listing.names);
    m_natives = std::move(listing.natives);
    return true;
}
