#include "fileenumerator.h"

#include "filesystem.h"
#include "nativepath.h"

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

enum class Kind
{
    Skip,
    File,
    Folder
};

#ifndef _WIN32

// Opens a folder for reading; closes it on every way out.
class DirReader
{
public:
    explicit DirReader(const fs::path &folder) : m_dir(opendir(folder.c_str()))
    {
        if (!m_dir)
            m_error = errno;
    }
    ~DirReader()
    {
        if (m_dir)
            closedir(m_dir);
    }
    DirReader(const DirReader &) = delete;
    DirReader &operator=(const DirReader &) = delete;

    int error() const { return m_error; }

    // The next entry, or nullptr at the end or on an error (see error()).
    const dirent *next()
    {
        errno = 0;
        const dirent *entry = readdir(m_dir);
        if (!entry && errno != 0)
            m_error = errno;
        return entry;
    }

    // What an entry is. The type comes with the entry on most file systems, so only links
    // (and file systems that give no type) cost a stat.
    Kind kind(const dirent *entry) const
    {
        const char *name = entry->d_name;
        if (name[0] == '.')
            return Kind::Skip; // hidden, and "." and ".."
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (fstatat(dirfd(m_dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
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
            if (fstatat(dirfd(m_dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                return Kind::Folder;
            return Kind::File;
        default:
            return Kind::Skip; // devices, pipes, sockets
        }
    }

private:
    DIR *m_dir = nullptr;
    int m_error = 0;
};

// Calls visit(name) for every entry of the wanted kind; 0 or an errno value.
template <typename Visit> int forEachEntry(const fs::path &folder, Kind wanted, Visit visit)
{
    DirReader reader(folder);
    if (reader.error() != 0)
        return reader.error();
    while (const dirent *entry = reader.next()) {
        if (reader.kind(entry) == wanted)
            visit(entry->d_name);
    }
    return reader.error();
}

#else

template <typename Visit> int forEachEntry(const fs::path &folder, Kind wanted, Visit visit)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (isHiddenOrSystem(it->path()))
            continue;
        const bool isFolder = it->is_directory(ec);
        if ((wanted == Kind::Folder) == isFolder && (isFolder || !it->is_other(ec)))
            visit(it->path().filename().native());
    }
    return ec.value();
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

// One name to sort: where its key lies in the shared key buffer, and which name it is.
struct SortRecord
{
    quint32 keyStart;
    quint32 keyLength;
    quint32 index;
};

} // namespace

FolderListing listFiles(const fs::path &folder)
{
    FolderListing listing;
    std::vector<fs::path> natives;
    std::string keys;
    std::vector<SortRecord> records;
    const int err = forEachEntry(folder, Kind::File, [&](const fs::path::string_type &native) {
        natives.emplace_back(native);
        // The text is needed here only for the key; it is made again after sorting (below).
        const size_t start = keys.size();
        appendSortKey(keys, displayName(natives.back()));
        records.push_back({quint32(start), quint32(keys.size() - start), quint32(records.size())});
    });
    if (err != 0) {
        listing.error = errorText(err);
        return listing;
    }

    // Case-insensitive code order; equal keys by exact code order, then by native bytes (two
    // names can decode to the same text when they hold invalid bytes), so the order is total.
    const char *keyData = keys.data();
    std::sort(records.begin(), records.end(), [&](const SortRecord &a, const SortRecord &b) {
        const int c = std::memcmp(keyData + a.keyStart, keyData + b.keyStart,
                                  std::min(a.keyLength, b.keyLength));
        if (c != 0)
            return c < 0;
        if (a.keyLength != b.keyLength)
            return a.keyLength < b.keyLength;
        // Equal keys are rare (names that differ in letter case only): decode them again.
        if (const int exact = QString::compare(displayName(natives[a.index]),
                                               displayName(natives[b.index]), Qt::CaseSensitive);
            exact != 0)
            return exact < 0;
        return natives[a.index].native() < natives[b.index].native();
    });

    listing.names.reserve(qsizetype(natives.size()));
    listing.natives.reserve(natives.size());
    // The names are decoded in sorted order, so that they lie in memory in the order the lists
    // walk them (regrouping 100,000 rows is bound by cache misses otherwise), and no copy kept
    // from the reading loop has to be freed from all over the heap.
    for (const SortRecord &r : records) {
        listing.natives.push_back(std::move(natives[r.index]));
        listing.names.append(displayName(listing.natives.back()));
    }
    return listing;
}

FolderListing listSubfolders(const fs::path &folder)
{
    FolderListing listing;
    const int err = forEachEntry(folder, Kind::Folder, [&](const fs::path::string_type &native) {
        listing.natives.emplace_back(native);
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
    const int err = forEachEntry(folder, Kind::File, [&](const fs::path::string_type &) { ++n; });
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
