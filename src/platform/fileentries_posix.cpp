// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "fileentries.h"
#include "fileenumerator.h"
#include "filesystem.h"
#include "nativepath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fileentries::Kind;
using fileentries::NativeView;
using fileentries::Visitor;

namespace {

// Threads besides the caller's that count the sub-folders of a large listing.
constexpr std::size_t MaxCountingHelpers = 3;

// The CPUs this process may run on (one when it is pinned to one), at least one.
std::size_t usableCpus()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return std::size_t(std::max(1, CPU_COUNT(&allowed)));
}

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
int forEachEntry(DirReader &reader, Kind wanted, Visitor visit)
{
    if (reader.error() != 0)
        return reader.error();
    while (const dirent64 *entry = reader.next()) {
        const Kind kind = reader.kind(entry);
        if (kind == wanted || (wanted == Kind::Both && kind != Kind::Skip))
            visit(NativeView(entry->d_name), kind);
    }
    return reader.error();
}

} // namespace

int fileentries::forEachEntry(const fs::path &folder, Kind wanted, Visitor visit)
{
    EntryBuffer buffer;
    DirReader reader(folder, buffer);
    return forEachEntry(reader, wanted, visit);
}

CountedFolders listSubfoldersCounted(const fs::path &folder)
{
    CountedFolders result;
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
    // Each sub-folder is counted by itself: after a large run there are thousands, and the
    // system reads several at once as fast as one, so a few threads share them, taking a
    // stretch of folders at a time.
    const std::vector<fs::path> &natives = result.listing.natives;
    result.counts.assign(natives.size(), 0);
    constexpr std::size_t Stretch = 64;
    std::atomic<std::size_t> nextStretch{0};
    auto countStretches = [&](EntryBuffer &own) {
        for (;;) {
            const std::size_t from = nextStretch.fetch_add(Stretch);
            if (from >= natives.size())
                return;
            const std::size_t to = std::min(natives.size(), from + Stretch);
            for (std::size_t i = from; i < to; ++i) {
                DirReader sub(reader.fd(), natives[i].c_str(), own);
                qint64 n = 0;
                const int subErr = forEachEntry(sub, Kind::File, [&](NativeView) { ++n; });
                result.counts[i] = subErr != 0 ? -1 : n;
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(
        {MaxCountingHelpers, natives.size() / (4 * Stretch), usableCpus() - 1});
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back([&] {
                EntryBuffer own;
                countStretches(own);
            });
        } catch (const std::system_error &) {
            break; // fewer helpers; this thread counts what is left
        }
    }
    countStretches(buffer);
    for (std::thread &t : threads)
        t.join();
    return result;
}
