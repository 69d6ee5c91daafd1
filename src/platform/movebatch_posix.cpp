// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The move batch's calls on POSIX systems: lstat, flock and symbolic links.
#include "movebatch.h"
#include "movebatchplatform.h"

#include <string>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace movebatch;

namespace {

FileIdentity::Time timeOf(const statx_timestamp &t)
{
    return {std::int64_t(t.tv_sec), std::int64_t(t.tv_nsec)};
}

FileIdentity::Kind kindOf(mode_t mode)
{
    return S_ISREG(mode)   ? FileIdentity::Kind::File
           : S_ISLNK(mode) ? FileIdentity::Kind::Link
           : S_ISDIR(mode) ? FileIdentity::Kind::Folder
                           : FileIdentity::Kind::Other;
}

// statx rather than stat for the time of birth, which tells a new file from an old one that
// had the same number.
int identityAt(int at, const char *name, int flags, FileIdentity &id)
{
    struct statx sx;
    if (statx(at, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return errno;
    id = {};
    id.kind = kindOf(mode_t(sx.stx_mode));
    id.volume = std::uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.file = sx.stx_ino;
    id.attributes = sx.stx_mode;
    id.size = sx.stx_size;
    id.modified = timeOf(sx.stx_mtime);
    id.changed = timeOf(sx.stx_ctime);
    if (sx.stx_mask & STATX_BTIME)
        id.created = timeOf(sx.stx_btime);
    return 0;
}

} // namespace

int identityOf(const FileSystem::Entry &e, FileIdentity &id)
{
    if (e.relative())
        return identityAt(e.at(), e.atName(), AT_SYMLINK_NOFOLLOW, id);
    return identityAt(AT_FDCWD, e.path().c_str(), AT_SYMLINK_NOFOLLOW, id);
}

namespace movebatch {

int followedIdentityOf(const fs::path &p, FileIdentity &id)
{
    return identityAt(AT_FDCWD, p.c_str(), 0, id);
}

int openFolder(const fs::path &folder, int &handle)
{
    handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return handle < 0 ? errno : 0;
}

void closeFolder(int handle)
{
    if (handle >= 0)
        close(handle);
}

int lockShared(int handle)
{
    int r;
    do {
        r = flock(handle, LOCK_SH); // a cleaning run holds its lock only briefly
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// Both folders are taken as their real paths, since the system resolves a link's text from the
// folder the link really lies in. Only the leading "." and ".." of the text are resolved here:
// the folders of a real path are real folders, so their parents are plain; whatever follows the
// first name is kept as it is, links along it included.
int relinkedText(const fs::path &source, const fs::path &target, NativeString &text)
{
    text.clear();
    std::error_code ec;
    const fs::path old = fs::read_symlink(source, ec);
    if (ec)
        return ec.value();
    struct stat st;
    if (old.empty() || old.is_absolute() || stat(source.c_str(), &st) != 0)
        return 0;
    fs::path up = fs::canonical(folderOf(source), ec);
    if (ec)
        return ec.value();
    const fs::path there = fs::canonical(folderOf(target), ec);
    if (ec)
        return ec.value();
    if (up == there)
        return 0;

    std::string rest = old.native();
    for (;;) {
        if (rest == "." || rest == "..") {
            if (rest == "..")
                up = up.parent_path();
            rest.clear();
        } else if (rest.starts_with("./")) {
            rest.erase(0, 2);
        } else if (rest.starts_with("../")) {
            up = up.parent_path();
            rest.erase(0, 3);
        } else if (rest.starts_with("/")) {
            rest.erase(0, 1); // a doubled separator after one of the above
        } else {
            break;
        }
    }
    const fs::path way = up.lexically_relative(there);
    if (way.empty()) // no relative way (cannot happen between two absolute paths)
        text = up.native();
    else if (way == ".")
        text = rest.empty() ? std::string(".") : std::string();
    else
        text = way.native();
    if (!rest.empty())
        text += (text.empty() ? "" : "/") + rest;
    if (text == old.native())
        text.clear();
    return 0;
}

int newCheckedLink(FileSystem &fsys, const NativeString &text, const fs::path &besides,
                   const FileIdentity &like, const FileIdentity &wanted, fs::path &temp)
{
    const timespec modified{time_t(like.modified.seconds), long(like.modified.nanoseconds)};
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        temp = temporaryName(besides);
        err = fsys.createLink(text, temp, modified);
    }
    if (err != 0)
        return err;
    FileIdentity now;
    if (followedIdentityOf(temp, now) != 0 || !now.sameFile(wanted)) {
        fsys.removeFile(temp);
        return EINVAL;
    }
    return 0;
}

namespace {

// The names of p's extended attributes, each ended by a NUL; empty when it has none or they
// cannot be listed.
std::string attributeNames(const fs::path &p)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = llistxattr(p.c_str(), nullptr, 0);
        if (size <= 0)
            return {};
        std::string names(size_t(size), '\0');
        const ssize_t got = llistxattr(p.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            return names;
        }
        if (errno != ERANGE) // ERANGE: a name was added meanwhile
            return {};
    }
    return {};
}

} // namespace

bool attributesLost(const fs::path &source, const fs::path &copy)
{
    const std::string names = attributeNames(source);
    if (names.empty())
        return false;
    const std::string kept = attributeNames(copy);
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.starts_with("security.") ||
            lgetxattr(source.c_str(), name.c_str(), nullptr, 0) < 0)
            continue;
        if (kept.find(name + '\0') != 0 && kept.find('\0' + name + '\0') == std::string::npos)
            return true;
    }
    return false;
}

} // namespace movebatch

namespace {

// The leftovers in a folder, this process's own waiting copies left out; call with the lock
// on the folder's guard held and with own.mutex locked.
int removeLeftovers(FileSystem &fsys, const fs::path &folder, const OwnCopies &own)
{
    std::vector<fs::path> stale;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (!isTemporaryName(entry->d_name))
                continue;
            struct stat st;
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
                !own.temporaries.contains((folder / entry->d_name).lexically_normal()))
                stale.push_back(folder / entry->d_name);
        }
        closedir(dir);
    }
    int removed = 0;
    for (const fs::path &p : stale) {
        if (fsys.removeFile(p) == 0)
            ++removed;
    }
    return removed;
}

} // namespace

int MoveBatch::removeStaleTemporaries(FileSystem &fsys, const fs::path &folder)
{
    const fs::path guard = guardOf(folder);
    const int fd = open(guard.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    OwnCopies &own = ownCopies();
    const std::lock_guard<std::mutex> hold(own.mutex);
    // Held by a batch that is copying here: its copies are not stale. Where locks are not
    // offered at all, nothing can be told apart and nothing is removed.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const int removed = removeLeftovers(fsys, folder, own);
        close(fd); // releases the lock
        return removed;
    }
    // Perhaps only by this process's own batches: they lend their locks for the look, and
    // take them again before they copy on.
    const auto [first, end] = own.locks.equal_range(guard);
    if (errno != EWOULDBLOCK || first == end) {
        close(fd);
        return 0;
    }
    for (auto it = first; it != end; ++it)
        flock(it->second, LOCK_UN);
    int removed = 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = removeLeftovers(fsys, folder, own);
    close(fd);
    for (auto it = first; it != end; ++it)
        lockShared(it->second);
    return removed;
}

int MoveBatch::pointLinkAt(FileSystem &fsys, const fs::path &link, const fs::path &file,
                           const fs::path &formerText)
{
    std::error_code ec;
    const fs::path there = fs::canonical(folderOf(link), ec);
    if (ec)
        return ec.value();
    // To file itself: a link to a link stays one.
    const fs::path real = fs::canonical(folderOf(file), ec) / file.filename();
    if (ec)
        return ec.value();
    FileIdentity wanted;
    FileIdentity old;
    if (const int err = followedIdentityOf(real, wanted); err != 0)
        return err;
    if (const int err = identityOf(link, old); err != 0)
        return err;
    if (old.kind != FileIdentity::Kind::Link)
        return EINVAL; // something else took the link's place: leave it
    fs::path temp;
    // The checked link is made beside the old one, so a text leads from there as it would.
    int err = formerText.empty() || formerText.is_absolute()
                  ? EINVAL
                  : newCheckedLink(fsys, formerText.native(), link, old, wanted, temp);
    if (err == EINVAL)
        err =
            newCheckedLink(fsys, real.lexically_relative(there).native(), link, old, wanted, temp);
    if (err != 0)
        return err;
    // Replaces the run's own link, which leads nowhere now.
    if (rename(temp.c_str(), link.c_str()) != 0) {
        err = errno;
        fsys.removeFile(temp);
        return err;
    }
    return 0;
}
