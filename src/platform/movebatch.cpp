#include "movebatch.h"
#include "movebatchfailure.h"

#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using MoveStatus = FileSystem::MoveStatus;

namespace {

// The folder a path lies in, "." for a bare name.
fs::path folderOf(const fs::path &p)
{
    const fs::path parent = p.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// A hidden name in the target folder for a copy in progress, so no listing ever shows it.
fs::path temporaryName(const fs::path &target)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".frondel-";
    for (int i = 0; i < 6; ++i)
        name += chars[QRandomGenerator::global()->bounded(int(sizeof(chars) - 1))];
    name += ".part";
    return target.parent_path() / name;
}

// The text a relative symbolic link needs in target's folder to lead where it leads from
// source's folder; empty when the link moves as it is: an absolute one, one that dangles
// (there is nothing to keep leading to), and one whose text fits both folders. 0 or an errno.
//
// Both folders are taken as their real paths, since the system resolves a link's text from the
// folder the link really lies in. Only the leading "." and ".." of the text are resolved here:
// the folders of a real path are real folders, so their parents are plain; whatever follows the
// first name is kept as it is, links along it included.
int relinkedText(const fs::path &source, const fs::path &target, std::string &text)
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

// Makes a link with text at a hidden name beside besides, with the modification time of like,
// and checks that it leads to the file wanted describes. 0, EINVAL when it leads elsewhere
// (nothing is left then), or an errno value.
int newCheckedLink(FileSystem &fsys, const std::string &text, const fs::path &besides,
                   const struct stat &like, const struct stat &wanted, fs::path &temp)
{
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        temp = temporaryName(besides);
        err = fsys.createLink(text, temp, like.st_mtim);
    }
    if (err != 0)
        return err;
    struct stat now;
    if (stat(temp.c_str(), &now) != 0 || now.st_dev != wanted.st_dev ||
        now.st_ino != wanted.st_ino) {
        fsys.removeFile(temp);
        return EINVAL;
    }
    return 0;
}

// The folder whose lock guards the temporary copies in a folder: the one above it, so that a
// run into many group folders of one root holds one lock.
fs::path guardOf(const fs::path &folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    const fs::path trimmed = absolute.has_filename() ? absolute : absolute.parent_path();
    return trimmed.has_parent_path() ? trimmed.parent_path() : trimmed;
}

// Whether a name is one that temporaryName() makes.
bool isTemporaryName(const std::string &name)
{
    constexpr std::string_view prefix = ".frondel-";
    constexpr std::string_view suffix = ".part";
    if (name.size() != prefix.size() + 6 + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

// ENOENT means a refused name only while from is still there.
QString moveFailed(int err, const fs::path &from, const fs::path &target, bool copying)
{
    struct stat st;
    if (isNameRefused(err, target) && (err != ENOENT || lstat(from.c_str(), &st) == 0))
        return nameRefusedText(target.filename(), err);
    return copying ? copyFailed(err) : errorText(err);
}

namespace {

void addOnce(std::vector<fs::path> &list, const fs::path &p)
{
    if (std::find(list.begin(), list.end(), p) == list.end())
        list.push_back(p);
}

} // namespace

MoveBatch::Identity MoveBatch::identityOf(const struct stat &st)
{
    Identity id;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
    id.mode = std::uint64_t(st.st_mode);
    id.size = std::int64_t(st.st_size);
    id.modified[0] = std::int64_t(st.st_mtim.tv_sec);
    id.modified[1] = std::int64_t(st.st_mtim.tv_nsec);
    id.changed[0] = std::int64_t(st.st_ctim.tv_sec);
    id.changed[1] = std::int64_t(st.st_ctim.tv_nsec);
    return id;
}

MoveBatch::MoveBatch(FileSystem &fsys, Finished finished)
    : MoveBatch(fsys, std::move(finished), Limits())
{}

MoveBatch::MoveBatch(FileSystem &fsys, Finished finished, Limits limits)
    : m_fs(fsys), m_finished(std::move(finished)), m_limits(limits)
{}

MoveBatch::~MoveBatch()
{
    for (const Pending &p : m_pending) {
        if (p.stage == Stage::Copied)
            m_fs.removeFile(p.temp);
    }
    for (const Volume &v : m_volumes)
        close(v.fd);
    unlockFolders();
}

int MoveBatch::removeStaleTemporaries(FileSystem &fsys, const fs::path &folder)
{
    const int fd = open(guardOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Held by a batch that is copying here: its copies are not stale. Where locks are not
    // offered at all, nothing can be told apart and nothing is removed.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;
    }
    std::vector<fs::path> stale;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (!isTemporaryName(entry->d_name))
                continue;
            struct stat st;
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                stale.push_back(folder / entry->d_name);
        }
        closedir(dir);
    }
    int removed = 0;
    for (const fs::path &p : stale) {
        if (fsys.removeFile(p) == 0)
            ++removed;
    }
    close(fd); // releases the lock
    return removed;
}

int MoveBatch::pointLinkAt(FileSystem &fsys, const fs::path &link, const fs::path &file)
{
    std::error_code ec;
    const fs::path there = fs::canonical(folderOf(link), ec);
    if (ec)
        return ec.value();
    const fs::path real = fs::canonical(file, ec);
    if (ec)
        return ec.value();
    struct stat wanted;
    struct stat old;
    if (stat(real.c_str(), &wanted) != 0)
        return errno;
    if (lstat(link.c_str(), &old) != 0)
        return errno;
    if (!S_ISLNK(old.st_mode))
        return EINVAL; // something else took the link's place: leave it
    fs::path temp;
    int err =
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

void MoveBatch::lockFolder(const fs::path &folder)
{
    const fs::path guard = guardOf(folder);
    for (const auto &held : m_folderLocks) {
        if (held.first == guard)
            return;
    }
    // Best effort: without the lock a cleaning run elsewhere could take a copy away, which
    // fails that one move and loses nothing.
    const int fd = open(guard.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    int r;
    do {
        r = flock(fd, LOCK_SH); // a cleaning run holds its lock only briefly
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return;
    }
    m_folderLocks.emplace_back(guard, fd);
}

void MoveBatch::unlockFolders()
{
    for (const auto &held : m_folderLocks)
        close(held.second);
    m_folderLocks.clear();
}

void MoveBatch::add(const fs::path &source, const fs::path &target, std::size_t tag)
{
    add(FileSystem::entryOf(source), FileSystem::entryOf(target), tag);
}

void MoveBatch::add(const HeldFolder &from, const HeldFolder &to, const fs::path &name,
                    std::size_t tag)
{
    add(FileSystem::Entry{&from, &name}, FileSystem::Entry{&to, &name}, tag);
}

namespace {

// lstat of an entry, relative to its folder when that is held.
int statEntry(const FileSystem::Entry &e, struct stat &st)
{
    if (e.relative())
        return fstatat(e.at(), e.atName(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    return lstat(e.path().c_str(), &st) == 0 ? 0 : errno;
}

} // namespace

void MoveBatch::add(const FileSystem::Entry &sourceEntry, const FileSystem::Entry &targetEntry,
                    std::size_t tag)
{
    auto report = [&](MoveStatus status, const QString &error = {}) {
        m_finished(tag, FileSystem::MoveResult{status, error});
    };

    // The check before the move: still a file or a link, and what it is. Taken relative to
    // the held folder, as the rename is.
    struct stat st;
    if (const int err = statEntry(sourceEntry, st); err != 0) {
        if (err == ENOENT)
            return report(MoveStatus::SourceMissing);
        return report(MoveStatus::Failed, errorText(err));
    }
    // Only files and links are moved; a folder swapped in under a listed name is not.
    if (S_ISDIR(st.st_mode))
        return report(MoveStatus::Failed, errorText(EISDIR));

    // A relative link would lead elsewhere from its new folder: it is made again there with
    // new text, then placed and its source removed like a copy.
    if (S_ISLNK(st.st_mode)) {
        const fs::path source = sourceEntry.path();
        const fs::path target = targetEntry.path();
        std::string text;
        if (const int err = relinkedText(source, target, text); err != 0) {
            if (err == ENOENT && statEntry(sourceEntry, st) == ENOENT)
                return report(MoveStatus::SourceMissing);
            return report(MoveStatus::Failed, errorText(err));
        }
        if (!text.empty())
            return addRelinked(source, target, tag, st, text);
    }

    const int renameErr = m_fs.renameNoReplace(sourceEntry, targetEntry);
    if (renameErr == 0)
        return m_finished(tag, FileSystem::MoveResult{MoveStatus::Moved, {}, S_ISLNK(st.st_mode)});
    if (renameErr == EEXIST)
        return report(MoveStatus::TargetExists);
    struct stat now;
    if (renameErr == ENOENT && statEntry(sourceEntry, now) == ENOENT)
        return report(MoveStatus::SourceMissing);
    const fs::path source = sourceEntry.path();
    const fs::path target = targetEntry.path();
    if (renameErr != EXDEV)
        return report(MoveStatus::Failed, moveFailed(renameErr, source, target, false));

    // Across file systems. A target that is there already saves the copy; one that turns up
    // later is caught by the rename in commit(), which never replaces.
    if (lstat(target.c_str(), &now) == 0)
        return report(MoveStatus::TargetExists);

    lockFolder(folderOf(target));
    fs::path temp;
    int copyErr = EEXIST;
    for (int attempt = 0; attempt < 100 && copyErr == EEXIST; ++attempt) {
        temp = temporaryName(target);
        copyErr = m_fs.copyToNewFile(source, temp);
    }
    if (copyErr != 0) {
        if (copyErr == ENOENT && lstat(source.c_str(), &now) != 0 && errno == ENOENT)
            return report(MoveStatus::SourceMissing);
        return report(MoveStatus::Failed, copyFailed(copyErr));
    }

    // The last guard before the source can go: a copy of another length is no copy.
    struct stat copy;
    if (lstat(temp.c_str(), &copy) != 0) {
        const int err = errno;
        m_fs.removeFile(temp);
        return report(MoveStatus::Failed, copyFailed(err));
    }
    if (S_ISREG(st.st_mode) && copy.st_size != st.st_size) {
        m_fs.removeFile(temp);
        if (copy.st_size < st.st_size)
            return report(MoveStatus::Failed,
                          QStringLiteral("copy failed: the copy came out short (%1 of %2 bytes)")
                              .arg(copy.st_size)
                              .arg(st.st_size));
        return report(MoveStatus::Failed,
                      QStringLiteral("copy failed: the file changed while it was being copied"));
    }

    wait(source, temp, target, tag, st, copy);
}

void MoveBatch::addRelinked(const fs::path &source, const fs::path &target, std::size_t tag,
                            const struct stat &st, const std::string &text)
{
    auto report = [&](MoveStatus status, const QString &error = {}) {
        m_finished(tag, FileSystem::MoveResult{status, error});
    };
    struct stat now;
    if (lstat(target.c_str(), &now) == 0)
        return report(MoveStatus::TargetExists);
    struct stat leadsTo;
    if (stat(source.c_str(), &leadsTo) != 0)
        return report(MoveStatus::Failed, errorText(errno));

    lockFolder(folderOf(target));
    fs::path temp;
    // The new link must lead to the very file the old one leads to.
    if (const int err = newCheckedLink(m_fs, text, target, st, leadsTo, temp); err == EINVAL)
        return report(MoveStatus::Failed,
                      QStringLiteral("the link would not lead to its file from the new folder"));
    else if (err != 0)
        return report(MoveStatus::Failed, copyFailed(err));
    struct stat copy;
    if (lstat(temp.c_str(), &copy) != 0) {
        const int lstatErr = errno;
        m_fs.removeFile(temp);
        return report(MoveStatus::Failed, copyFailed(lstatErr));
    }
    wait(source, temp, target, tag, st, copy);
}

void MoveBatch::wait(const fs::path &source, const fs::path &temp, const fs::path &target,
                     std::size_t tag, const struct stat &st, const struct stat &copy)
{
    Pending p;
    p.source = source;
    p.temp = temp;
    p.target = target;
    p.tag = tag;
    p.sourceId = identityOf(st);
    if (const int err = volumeFor(p.temp, copy, p.volume); err != 0) {
        m_fs.removeFile(p.temp);
        m_finished(tag, FileSystem::MoveResult{MoveStatus::Failed, copyFailed(err)});
        return;
    }
    m_pending.push_back(std::move(p));
    if (S_ISREG(st.st_mode))
        m_pendingBytes += std::uint64_t(st.st_size);
    if (m_pending.size() >= m_limits.files || m_pendingBytes >= m_limits.bytes)
        commit();
}

void MoveBatch::commit()
{
    if (m_pending.empty()) {
        unlockFolders();
        return;
    }
    // Each step only goes on with the entries the one before left in good order.
    flushCopies();
    placeCopies();
    flushNames();
    removeSources();
    unlockFolders(); // no copy of this batch is waiting any more

    std::vector<Pending> done;
    done.swap(m_pending);
    m_pendingBytes = 0;
    for (const Pending &p : done)
        m_finished(p.tag, p.result);
}

int MoveBatch::volumeFor(const fs::path &temp, const struct stat &st, std::size_t &index)
{
    for (index = 0; index < m_volumes.size(); ++index) {
        if (m_volumes[index].device == std::uint64_t(st.st_dev))
            return 0;
    }
    const int fd = open(folderOf(temp).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_volumes.push_back({std::uint64_t(st.st_dev), fd});
    index = m_volumes.size() - 1;
    return 0;
}

// The content must be on disk before a real name can lead to it.
void MoveBatch::flushCopies()
{
    for (std::size_t v = 0; v < m_volumes.size(); ++v) {
        auto waiting = [v](const Pending &p) { return p.stage == Stage::Copied && p.volume == v; };
        if (std::none_of(m_pending.begin(), m_pending.end(), waiting))
            continue;
        if (m_fs.syncFileSystem(m_volumes[v].fd) == 0)
            continue;

        // No flush of the whole file system: flush each copy, so that only those that did
        // not reach the disk fail.
        std::vector<fs::path> folders;
        for (Pending &p : m_pending) {
            if (!waiting(p))
                continue;
            if (const int err = m_fs.syncFile(p.temp); err != 0) {
                m_fs.removeFile(p.temp);
                finish(p, MoveStatus::Failed, copyFailed(err));
                continue;
            }
            addOnce(folders, folderOf(p.temp));
        }
        // A symbolic link lives in its folder.
        for (const fs::path &folder : folders) {
            const int err = m_fs.syncFile(folder);
            if (err == 0)
                continue;
            for (Pending &p : m_pending) {
                if (waiting(p) && folderOf(p.temp) == folder) {
                    m_fs.removeFile(p.temp);
                    finish(p, MoveStatus::Failed, copyFailed(err));
                }
            }
        }
    }
}

// Without the new names safely on disk no source is given up.
void MoveBatch::flushNames()
{
    for (std::size_t v = 0; v < m_volumes.size(); ++v) {
        auto placed = [v](const Pending &p) { return p.stage == Stage::Placed && p.volume == v; };
        if (std::none_of(m_pending.begin(), m_pending.end(), placed))
            continue;
        if (m_fs.syncFileSystem(m_volumes[v].fd) == 0)
            continue;

        std::vector<fs::path> folders;
        for (const Pending &p : m_pending) {
            if (placed(p))
                addOnce(folders, folderOf(p.target));
        }
        for (const fs::path &folder : folders) {
            const int err = m_fs.syncFile(folder);
            if (err == 0)
                continue;
            for (Pending &p : m_pending) {
                if (placed(p) && folderOf(p.target) == folder) {
                    m_fs.removeFile(p.target);
                    finish(p, MoveStatus::Failed, copyFailed(err));
                }
            }
        }
    }
}

void MoveBatch::removeSources()
{
    std::vector<fs::path> sourceFolders;
    std::vector<fs::path> undoneFolders;
    // The file must stay exactly once: the copy is taken back when the source stays.
    auto undo = [&](Pending &p, MoveStatus status, QString error) {
        if (const int undoErr = m_fs.removeFile(p.target); undoErr != 0) {
            error += QStringLiteral("; the copy at the target can not be removed either: %1")
                         .arg(errorText(undoErr));
            finish(p, MoveStatus::Failed, error);
            return;
        }
        addOnce(undoneFolders, folderOf(p.target));
        finish(p, status, status == MoveStatus::Failed ? error : QString());
    };

    for (Pending &p : m_pending) {
        if (p.stage != Stage::Placed)
            continue;
        struct stat now;
        if (lstat(p.source.c_str(), &now) != 0) {
            const int err = errno;
            if (err == ENOENT)
                undo(p, MoveStatus::SourceMissing,
                     QStringLiteral("the source vanished while it was being moved"));
            else
                undo(p, MoveStatus::Failed,
                     QStringLiteral("the source can not be deleted: %1").arg(errorText(err)));
            continue;
        }
        if (identityOf(now) != p.sourceId) {
            undo(p, MoveStatus::Failed,
                 QStringLiteral("the source changed while it was being moved"));
            continue;
        }
        if (const int err = m_fs.removeFile(p.source); err != 0) {
            undo(p, MoveStatus::Failed,
                 QStringLiteral("the source can not be deleted: %1").arg(errorText(err)));
            continue;
        }
        finish(p, MoveStatus::Moved);
        p.result.link = S_ISLNK(mode_t(p.sourceId.mode));
        addOnce(sourceFolders, folderOf(p.source));
    }
    // Best effort: neither a removal that is lost nor a copy taken back that comes again
    // loses a file, it only leaves a duplicate.
    for (const fs::path &folder : undoneFolders)
        m_fs.syncFile(folder);
    for (const fs::path &folder : sourceFolders)
        m_fs.syncFile(folder);
}
