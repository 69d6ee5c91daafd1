// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filesystem.h"

#include "movebatch.h"
#include "nativepath.h"
#include "volume.h"
#include "windowsnames.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#error "The file-system primitives are written for POSIX systems only so far."
#endif

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Enough to keep the system calls few, small enough to report progress often.
constexpr size_t CopyChunk = 1 << 20;

// Retries a call that a signal interrupted.
template <typename Call> auto retryOnIntr(Call call)
{
    decltype(call()) r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Closes now; 0 or the errno of close(), which is where some file systems report a
    // failed write.
    int reset()
    {
        int err = 0;
        if (m_fd >= 0 && close(m_fd) != 0)
            err = errno;
        m_fd = -1;
        return err;
    }

private:
    int m_fd;
};

// Unlinks a new file unless told that it is wanted; also when an exception leaves the copy.
class RemoveUnlessKept
{
public:
    explicit RemoveUnlessKept(const fs::path &p) : m_path(p) {}
    ~RemoveUnlessKept()
    {
        if (!m_kept)
            unlink(m_path.c_str());
    }
    RemoveUnlessKept(const RemoveUnlessKept &) = delete;
    RemoveUnlessKept &operator=(const RemoveUnlessKept &) = delete;
    void keep() { m_kept = true; }

private:
    fs::path m_path;
    bool m_kept = false;
};

// Keeping a file's owner, mode, times and extended attributes is best effort: disks that
// have no room for them (FAT, exFAT, FUSE drivers that answer ENOSYS) and a user who may not
// give a file away refuse them in many ways, and the content is what counts. Only a write
// error of the disk itself fails the copy. Takes the result of the call; 0 or EIO.
int keptOrRefused(int result)
{
    return result != 0 && errno == EIO ? EIO : 0;
}

// Copies every extended attribute that in has and out takes (ACLs are among them, as
// system.posix_acl_access); 0 or EIO.
int copyExtendedAttributes(int in, int out)
{
    std::string names;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = flistxattr(in, nullptr, 0);
        if (size <= 0)
            return size < 0 && errno == EIO ? EIO : 0;
        names.resize(size_t(size));
        const ssize_t got = flistxattr(in, names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            break;
        }
        if (errno != ERANGE) // a name was added meanwhile: ask again
            return errno == EIO ? EIO : 0;
        names.clear();
    }
    std::string value;
    for (size_t at = 0; at < names.size();) {
        const char *name = names.c_str() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t size = fgetxattr(in, name, nullptr, 0);
        if (size < 0)
            continue; // not ours to read (trusted.* for an ordinary user)
        value.resize(size_t(size));
        const ssize_t got = fgetxattr(in, name, value.data(), value.size());
        if (got < 0)
            continue;
        if (const int err = keptOrRefused(fsetxattr(out, name, value.data(), size_t(got), 0)))
            return err;
    }
    return 0;
}

// Copies only the data of a file with holes, so that the copy keeps them (a plain copy writes
// the holes out as zeros); the holes are hashed as the zeros they read as. 0, an errno value,
// or -1 when the file system cannot tell data from holes and nothing was written.
int copySparse(int in, int out, off_t size, FileSystem &fsys, ContentHasher &hash)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(CopyChunk);
    std::uint64_t copied = 0;
    off_t pos = 0;
    while (pos < size) {
        const off_t data = lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            return pos == 0 && (errno == EINVAL || errno == ENOTSUP) ? -1 : errno;
        }
        const off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return errno;
        hash.addZeros(std::uint64_t(data - pos));
        for (off_t at = data; at < hole;) {
            const size_t want = size_t(std::min<off_t>(hole - at, off_t(CopyChunk)));
            const ssize_t n = retryOnIntr([&] { return pread(in, buffer.get(), want, at); });
            if (n < 0)
                return errno;
            if (n == 0)
                return 0; // the file shrank; the size check before the move tells
            hash.add(buffer.get(), size_t(n));
            for (ssize_t done = 0; done < n;) {
                const long w = retryOnIntr([&] {
                    return fsys.writeSome(out, buffer.get() + done, size_t(n - done), at + done);
                });
                if (w <= 0)
                    return w < 0 ? errno : ENOSPC;
                done += w;
            }
            at += n;
            copied += std::uint64_t(n);
            fsys.copyProgress(copied);
        }
        pos = hole;
    }
    // A hole at the end is only the file's length.
    hash.addZeros(std::uint64_t(size - std::min(pos, size)));
    return ftruncate(out, size) == 0 ? 0 : errno;
}

// syncfs() reports write errors from Linux 5.8 on; before, it said 0 even when data was lost.
bool syncfsReportsErrors()
{
    static const bool reports = [] {
        struct utsname u;
        int major = 0;
        int minor = 0;
        if (uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2)
            return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}

// The text of a symbolic link; 0 or an errno value. The size from lstat is a hint only.
int readLink(const fs::path &link, size_t sizeHint, std::string &text)
{
    for (size_t size = std::max<size_t>(sizeHint + 1, 256);; size *= 2) {
        text.resize(size);
        const ssize_t n = readlink(link.c_str(), text.data(), size);
        if (n < 0)
            return errno;
        if (size_t(n) < size) {
            text.resize(size_t(n));
            return 0;
        }
        if (size > (1 << 20))
            return ENAMETOOLONG;
    }
}

// A large copy's bytes are handed to the disk as they are written, without waiting for them:
// the disk writes while the copy goes on, and the flush that every copy needs before its
// real name (a file system's sync) finds little left to do. Small files are left to the
// flush, which writes many of them together.
constexpr std::uint64_t WritebackChunk = 8 << 20;

void startWriteback(int fd, std::uint64_t from, std::uint64_t length)
{
#ifdef __linux__
    if (length > 0)
        sync_file_range(fd, off_t(from), off_t(length), SYNC_FILE_RANGE_WRITE); // a hint only
#else
    (void)fd, (void)from, (void)length;
#endif
}

// Waits until the disk has the chunk before the one just handed to it. A copy thus runs at the
// disk's own pace instead of filling the page cache (gigabytes on a large machine) that the
// flush then writes in one call of many seconds on a slow stick: the bytes shown and the time
// left are the disk's, and a disk that stops answering is noticed while copying.
void awaitWriteback(int fd, std::uint64_t from, std::uint64_t length)
{
#ifdef __linux__
    if (length > 0)
        sync_file_range(fd, off_t(from), off_t(length),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
#else
    (void)fd, (void)from, (void)length;
#endif
}

// Copies in to out with read() and write(), hashing the bytes on the way; 0 or an errno value.
// Not copy_file_range: between two file systems the kernel declines to copy (EXDEV) on current
// kernels, and where it does copy, the source would have to be read again for its hash (50 MB
// on one disk: 45 ms for the kernel's copy and a hashing read, 30 ms for this loop). sizeHint is
// the source's size when opened: a small file gets a small buffer (most pictures are far below
// the chunk, and a buffer made and cleared per file cost more than the copy itself). The
// buffer stays small enough for the core's own cache: with 1 MiB, every byte went through
// main memory between the read and the write, and large files copied at two thirds of the
// speed of cp's 128 KiB.
int copyContent(int in, int out, std::uint64_t sizeHint, FileSystem &fsys, ContentHasher &hash)
{
    constexpr std::uint64_t SmallBuffer = 64 << 10;
    constexpr std::uint64_t LargeBuffer = 128 << 10;
    const size_t size = size_t(std::clamp<std::uint64_t>(sizeHint + 1, SmallBuffer, LargeBuffer));
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    std::uint64_t copied = 0;
    std::uint64_t unsent = 0;   // written, and not yet handed to the disk
    std::uint64_t previous = 0; // where the chunk handed to the disk last begins
    for (;;) {
        const ssize_t n = retryOnIntr([&] { return read(in, buffer.get(), size); });
        if (n < 0)
            return errno;
        if (n == 0) {
            if (copied >= WritebackChunk)
                startWriteback(out, copied - unsent, unsent);
            return 0;
        }
        hash.add(buffer.get(), size_t(n));
        for (ssize_t done = 0; done < n;) {
            const long w = retryOnIntr(
                [&] { return fsys.writeSome(out, buffer.get() + done, size_t(n - done), -1); });
            // A write that takes nothing would be asked again forever: the disk has no room.
            if (w <= 0)
                return w < 0 ? errno : ENOSPC;
            done += w;
        }
        copied += std::uint64_t(n);
        unsent += std::uint64_t(n);
        if (unsent >= WritebackChunk) {
            if (copied > unsent)
                awaitWriteback(out, previous, copied - unsent - previous);
            previous = copied - unsent;
            startWriteback(out, copied - unsent, unsent);
            unsent = 0;
        }
        fsys.copyProgress(copied);
    }
}

} // namespace

FileSystem::EntryKind FileSystem::entryKind(const fs::path &p) const
{
    struct stat st;
    if (lstat(p.c_str(), &st) != 0)
        return EntryKind::None;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

int FileSystem::stamp(const fs::path &p, Stamp &out) const
{
    out = Stamp();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0)
        return errno;
    // A link is not followed: it has no stamp of its own.
    if (!S_ISREG(st.st_mode))
        return 0;
    out.size = std::int64_t(st.st_size);
    out.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return 0;
}

bool FileSystem::createFolder(const fs::path &p, QString *error)
{
    if (mkdir(p.c_str(), 0777) == 0)
        return true;
    const int err = errno;
    if (error)
        *error = isNameRefused(err, p) ? nameRefusedText(p.filename(), err) : errorText(err);
    return false;
}

HeldFolder::HeldFolder(fs::path folder) : m_path(std::move(folder))
{
    // O_PATH: a folder one may enter but not read can still be moved into and out of.
    m_fd = retryOnIntr([&] { return open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    m_error = m_fd < 0 ? errno : 0;
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        close(m_fd);
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error)
{}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
    }
    return *this;
}

int FileSystem::Entry::at() const
{
    return relative() ? folder->fd() : AT_FDCWD;
}

int FileSystem::renameNoReplace(const Entry &from, const Entry &to)
{
    const int fromAt = from.at();
    const int toAt = to.at();
    const char *fromName = from.relative() ? from.atName() : nullptr;
    const char *toName = to.relative() ? to.atName() : nullptr;
    // A whole path is built only for an entry whose folder could not be held.
    std::string fromPath, toPath;
    if (!fromName) {
        fromPath = from.path().native();
        fromName = fromPath.c_str();
    }
    if (!toName) {
        toPath = to.path().native();
        toName = toPath.c_str();
    }
    if (renameat2(fromAt, fromName, toAt, toName, RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;

    // The file system cannot rename without replacing. A hard link never replaces either
    // (and links a symbolic link itself, not what it leads to).
    if (linkat(fromAt, fromName, toAt, toName, 0) == 0) {
        if (unlinkat(fromAt, fromName, 0) == 0)
            return 0;
        const int unlinkErr = errno;
        unlinkat(toAt, toName, 0);
        return unlinkErr;
    }
    const int linkErr = errno;
    if (linkErr != EPERM && linkErr != ENOTSUP && linkErr != EMLINK && linkErr != ENOSYS)
        return linkErr; // EEXIST and EXDEV among them

    // No hard links either: check, then rename. The gap between the two is as small as this
    // file system allows.
    struct stat st;
    if (fstatat(toAt, toName, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(fromAt, fromName, toAt, toName) == 0 ? 0 : errno;
}

long FileSystem::writeSome(int fd, const char *data, std::size_t size, std::int64_t at)
{
    return long(at < 0 ? write(fd, data, size) : pwrite(fd, data, size, off_t(at)));
}

int FileSystem::copyToNewFile(const fs::path &source, const fs::path &temp, ContentHash &sourceHash)
{
    ContentHasher hash;
    sourceHash = hash.result();
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return errno;

    if (S_ISLNK(st.st_mode)) {
        // A link is made again as a link; what it leads to is never read or touched.
        std::string target;
        if (const int err = readLink(source, size_t(st.st_size), target); err != 0)
            return err;
        if (symlink(target.c_str(), temp.c_str()) != 0)
            return errno; // EEXIST: the name is taken, nothing of ours is there
        RemoveUnlessKept guard(temp);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW); // best effort
        guard.keep();
        return 0;
    }
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;

    // O_NONBLOCK: should the source have been swapped for a pipe, opening must not hang.
    Fd in(retryOnIntr(
        [&] { return open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (in.get() < 0)
        return errno;
    if (fstat(in.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;

    Fd out(retryOnIntr(
        [&] { return open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
    if (out.get() < 0)
        return errno; // EEXIST: the name is taken, nothing of ours is there
    RemoveUnlessKept guard(temp);

    // Fewer blocks than the length needs: the file has holes.
    int err = -1;
    if (std::uint64_t(st.st_blocks) * 512 < std::uint64_t(std::max<off_t>(st.st_size, 0)))
        err = copySparse(in.get(), out.get(), st.st_size, *this, hash);
    if (err < 0)
        err = copyContent(in.get(), out.get(), std::uint64_t(std::max<off_t>(st.st_size, 0)), *this,
                          hash);
    if (err != 0) {
        // Some drivers (fusefat) refuse the write to a full disk with EPERM.
        struct statvfs space;
        if (err != ENOSPC && fstatvfs(out.get(), &space) == 0 && space.f_bavail == 0)
            return ENOSPC;
        return err;
    }
    // Owner first: changing it clears set-user-ID bits, which the mode then puts back. Only
    // a privileged process may give a file away. Attributes before the mode, since an ACL
    // sets the group bits that the mode then confirms.
    if (const int e = keptOrRefused(fchown(out.get(), st.st_uid, st.st_gid)))
        return e;
    if (const int e = copyExtendedAttributes(in.get(), out.get()))
        return e;
    if (const int e = keptOrRefused(fchmod(out.get(), st.st_mode & 07777)))
        return e;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int e = keptOrRefused(futimens(out.get(), times)))
        return e;
    if (const int err = out.reset(); err != 0)
        return err;
    sourceHash = hash.result();
    guard.keep();
    return 0;
}

void FileSystem::prepareReadBack(const fs::path &p)
{
    Fd fd(retryOnIntr(
        [&] { return open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (fd.get() < 0)
        return; // readBack() tells
    // The pages are clean once flushed, so they go, and the content is asked from the disk
    // (or its driver) again. Where the file system keeps no page cache this does nothing.
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
}

namespace {

// progress, when given, is told each chunk read.
int readAndHash(const fs::path &p, ContentHash &hash, FileSystem *progress = nullptr)
{
    Fd fd(retryOnIntr(
        [&] { return open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (fd.get() < 0)
        return errno;
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        return errno;
    // Reads of 1 MiB: with cp's 128 KiB the disk was asked for too little at a time, and 1 GB
    // read back in 0.8 to 1.7 s instead of 0.35 s.
    const size_t size = size_t(std::clamp<std::uint64_t>(
        std::uint64_t(std::max<off_t>(st.st_size, 0)) + 1, 64 << 10, CopyChunk));
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    ContentHasher hasher;
    for (;;) {
        const ssize_t n = retryOnIntr([&] { return read(fd.get(), buffer.get(), size); });
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        hasher.add(buffer.get(), size_t(n));
        if (progress)
            progress->readProgress(std::uint64_t(n));
    }
    hash = hasher.result();
    return 0;
}

} // namespace

// Once prepareReadBack() dropped the cached pages, a plain read goes to the disk.
int FileSystem::readBack(const fs::path &p, ContentHash &hash)
{
    return readAndHash(p, hash, this);
}

int FileSystem::hashFile(const fs::path &p, ContentHash &hash)
{
    return readAndHash(p, hash);
}

int FileSystem::createLink(const std::string &text, const fs::path &link,
                           const struct timespec &modified)
{
    if (symlink(text.c_str(), link.c_str()) != 0)
        return errno;
    const timespec times[2] = {modified, modified};
    utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW); // best effort
    return 0;
}

int FileSystem::removeFile(const fs::path &p)
{
    return unlink(p.c_str()) == 0 ? 0 : errno;
}

int FileSystem::removeFolder(const fs::path &p)
{
    return rmdir(p.c_str()) == 0 ? 0 : errno;
}

bool folderExists(const fs::path &p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

int FileSystem::syncFileSystem(int fd)
{
    if (!syncfsReportsErrors())
        return ENOTSUP;
    return syncfs(fd) == 0 ? 0 : errno;
}

int FileSystem::syncFile(const fs::path &p)
{
    Fd fd(retryOnIntr(
        [&] { return open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (fd.get() < 0)
        return errno == ELOOP ? 0 : errno;
    // File systems that cannot sync (some folders, some special files) say so with EINVAL;
    // that is no failure of ours.
    if (fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return errno;
    return 0;
}
