#include "movebatch.h"

#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <utility>

#include <cerrno>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

QString copyFailed(int err)
{
    switch (err) {
    case EFBIG:
        return QStringLiteral("copy failed: the file is too large for this disk (a FAT32 disk "
                              "takes files of up to 4 GiB)");
    case ENOSPC:
        return QStringLiteral("copy failed: the disk is full");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("copy failed: your share of the disk (quota) is used up");
#endif
    default:
        return QStringLiteral("copy failed: %1").arg(errorText(err));
    }
}

// Why a rename of from to target failed with err: the disk refusing the name gets words of
// its own. ENOENT says so only while from is still there.
QString moveFailed(int err, const fs::path &from, const fs::path &target, bool copying)
{
    if (isNameRefused(err, target) && (err != ENOENT || entryStatus(from).error == 0))
        return nameRefusedText(target.filename(), err);
    return copying ? copyFailed(err) : errorText(err);
}

void addOnce(std::vector<fs::path> &list, const fs::path &p)
{
    if (std::find(list.begin(), list.end(), p) == list.end())
        list.push_back(p);
}

} // namespace

#ifndef _WIN32
EntryStatus entryStatus(const fs::path &p)
{
    EntryStatus status;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
        status.error = errno;
        return status;
    }
    status.folder = S_ISDIR(st.st_mode);
    status.regular = S_ISREG(st.st_mode);
    status.size = std::uint64_t(std::max<off_t>(st.st_size, 0));
    status.volume = std::uint64_t(st.st_dev);
    status.identity = {std::int64_t(st.st_dev),         std::int64_t(st.st_ino),
                       std::int64_t(st.st_mode),        std::int64_t(st.st_size),
                       std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec),
                       std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec)};
    return status;
}

int openVolumeHandle(const fs::path &folder, int &handle)
{
    handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return handle < 0 ? errno : 0;
}

void closeVolumeHandle(int handle)
{
    if (handle >= 0)
        close(handle);
}
#endif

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
        closeVolumeHandle(v.fd);
}

void MoveBatch::add(const fs::path &source, const fs::path &target, std::size_t tag)
{
    auto report = [&](MoveStatus status, const QString &error = {}) {
        m_finished(tag, FileSystem::MoveResult{status, error});
    };

    const EntryStatus st = entryStatus(source);
    if (st.error != 0) {
        if (st.error == ENOENT)
            return report(MoveStatus::SourceMissing);
        return report(MoveStatus::Failed, errorText(st.error));
    }
    // Only files and links are moved; a folder swapped in under a listed name is not.
    if (st.folder)
        return report(MoveStatus::Failed, errorText(EISDIR));

    const int renameErr = m_fs.renameNoReplace(source, target);
    if (renameErr == 0)
        return report(MoveStatus::Moved);
    if (renameErr == EEXIST)
        return report(MoveStatus::TargetExists);
    if (renameErr == ENOENT && entryStatus(source).error == ENOENT)
        return report(MoveStatus::SourceMissing);
    if (renameErr != EXDEV)
        return report(MoveStatus::Failed, moveFailed(renameErr, source, target, false));

    // Across file systems. A target that is there already saves the copy; one that turns up
    // later is caught by the rename in commit(), which never replaces.
    if (entryStatus(target).error == 0)
        return report(MoveStatus::TargetExists);

    fs::path temp;
    int copyErr = EEXIST;
    for (int attempt = 0; attempt < 100 && copyErr == EEXIST; ++attempt) {
        temp = temporaryName(target);
        copyErr = m_fs.copyToNewFile(source, temp);
    }
    if (copyErr != 0) {
        if (copyErr == ENOENT && entryStatus(source).error == ENOENT)
            return report(MoveStatus::SourceMissing);
        return report(MoveStatus::Failed, copyFailed(copyErr));
    }

    // The last guard before the source can go: a copy of another length is no copy.
    const EntryStatus copy = entryStatus(temp);
    if (copy.error != 0) {
        m_fs.removeFile(temp);
        return report(MoveStatus::Failed, copyFailed(copy.error));
    }
    if (st.regular && copy.size != st.size) {
        m_fs.removeFile(temp);
        if (copy.size < st.size)
            return report(MoveStatus::Failed,
                          QStringLiteral("copy failed: the copy came out short (%1 of %2 bytes)")
                              .arg(copy.size)
                              .arg(st.size));
        return report(MoveStatus::Failed,
                      QStringLiteral("copy failed: the file changed while it was being copied"));
    }

    Pending p;
    p.source = source;
    p.temp = std::move(temp);
    p.target = target;
    p.tag = tag;
    p.sourceId = st.identity;
    if (const int err = volumeFor(p.temp, copy, p.volume); err != 0) {
        m_fs.removeFile(p.temp);
        return report(MoveStatus::Failed, copyFailed(err));
    }
    m_pending.push_back(std::move(p));
    if (st.regular)
        m_pendingBytes += st.size;
    if (m_pending.size() >= m_limits.files || m_pendingBytes >= m_limits.bytes)
        commit();
}

void MoveBatch::commit()
{
    if (m_pending.empty())
        return;
    // Each step only goes on with the entries the one before left in good order.
    flushCopies();
    placeCopies();
    flushNames();
    removeSources();

    std::vector<Pending> done;
    done.swap(m_pending);
    m_pendingBytes = 0;
    for (const Pending &p : done)
        m_finished(p.tag, p.result);
}

void MoveBatch::finish(Pending &p, MoveStatus status, const QString &error)
{
    p.stage = Stage::Done;
    p.result = {status, error};
}

int MoveBatch::volumeFor(const fs::path &temp, const EntryStatus &st, std::size_t &index)
{
    for (index = 0; index < m_volumes.size(); ++index) {
        if (m_volumes[index].device == st.volume)
            return 0;
    }
    int fd = -1;
    if (const int err = openVolumeHandle(folderOf(temp), fd); err != 0)
        return err;
    m_volumes.push_back({st.volume, fd});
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

void MoveBatch::placeCopies()
{
    for (Pending &p : m_pending) {
        if (p.stage != Stage::Copied)
            continue;
        const int err = m_fs.renameNoReplace(p.temp, p.target);
        if (err == 0) {
            p.stage = Stage::Placed;
            continue;
        }
        // Asked before the copy is removed: a refused name leaves the folder and the copy there.
        const QString why = err == EEXIST ? QString() : moveFailed(err, p.temp, p.target, true);
        m_fs.removeFile(p.temp);
        if (err == EEXIST)
            finish(p, MoveStatus::TargetExists);
        else
            finish(p, MoveStatus::Failed, why);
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
        const EntryStatus now = entryStatus(p.source);
        if (now.error != 0) {
            const int err = now.error;
            if (err == ENOENT)
                undo(p, MoveStatus::SourceMissing,
                     QStringLiteral("the source vanished while it was being moved"));
            else
                undo(p, MoveStatus::Failed,
                     QStringLiteral("the source can not be deleted: %1").arg(errorText(err)));
            continue;
        }
        if (now.identity != p.sourceId) {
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
        addOnce(sourceFolders, folderOf(p.source));
    }
    // Best effort: neither a removal that is lost nor a copy taken back that comes again
    // loses a file, it only leaves a duplicate.
    for (const fs::path &folder : undoneFolders)
        m_fs.syncFile(folder);
    for (const fs::path &folder : sourceFolders)
        m_fs.syncFile(folder);
}
