// MoveBatch on Windows. The same promise as on POSIX systems (a source is deleted only after
// its copy is flushed and under its real name), made with what Windows offers: no flush of a
// whole volume for a plain user, so each copy is flushed itself; renames written through; no
// folder locks, so a stale copy is removed only when no one holds it open.
#include "movebatch.h"
#include "movebatchfailure.h"

#include "entrystatus.h"
#include "longpath_win.h"
#include "nativepath.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <windows.h>

namespace fs = std::filesystem;
using MoveStatus = FileSystem::MoveStatus;

namespace {

fs::path folderOf(const fs::path &p)
{
    const fs::path parent = p.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

constexpr std::wstring_view TempPrefix = L".frondel-";
constexpr std::wstring_view TempSuffix = L".part";

// A name in the target folder for a copy in progress.
fs::path temporaryName(const fs::path &target)
{
    static const wchar_t chars[] =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring name(TempPrefix);
    for (int i = 0; i < 6; ++i)
        name += chars[QRandomGenerator::global()->bounded(int(std::size(chars) - 1))];
    name += TempSuffix;
    return target.parent_path() / name;
}

bool isTemporaryName(std::wstring_view name)
{
    if (name.size() != TempPrefix.size() + 6 + TempSuffix.size() || !name.starts_with(TempPrefix) ||
        !name.ends_with(TempSuffix))
        return false;
    return std::all_of(name.begin() + TempPrefix.size(), name.end() - TempSuffix.size(),
                       [](wchar_t c) { return std::iswalnum(c) && c < 0x80; });
}

} // namespace

// ENOENT means a refused name only while from is still there.
QString moveFailed(int err, const fs::path &from, const fs::path &target, bool copying)
{
    if (isNameRefused(err, target) && (err != ENOENT || entryStatus(from).error == 0))
        return nameRefusedText(target.filename(), err);
    return copying ? copyFailed(err) : errorText(err);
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
}

void MoveBatch::add(const HeldFolder &from, const HeldFolder &to, const fs::path &name,
                    std::size_t tag)
{
    add(from.path() / name, to.path() / name, tag);
}

void MoveBatch::add(const FileSystem::Entry &source, const FileSystem::Entry &target,
                    std::size_t tag)
{
    add(source.path(), target.path(), tag);
}

void MoveBatch::add(const fs::path &source, const fs::path &target, std::size_t tag)
{
    auto report = [&](MoveStatus status, const QString &error = {}) {
        m_finished(tag, FileSystem::MoveResult{status, error});
    };

    const EntryStatus st = entryStatus(source);
    if (st.error != 0)
        return report(st.error == ENOENT ? MoveStatus::SourceMissing : MoveStatus::Failed,
                      st.error == ENOENT ? QString() : errorText(st.error));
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

    // Across volumes. A target that is there already saves the copy; one that turns up later
    // is caught by the rename in commit(), which never replaces.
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
        return report(MoveStatus::Failed, moveFailed(copyErr, source, target, true));
    }
    // The last guard before the source can go: a copy of another length is no copy.
    const EntryStatus copy = entryStatus(temp);
    if (copy.error != 0 || copy.size != st.size) {
        m_fs.removeFile(temp);
        if (copy.error != 0)
            return report(MoveStatus::Failed, copyFailed(copy.error));
        return report(MoveStatus::Failed,
                      copy.size < st.size
                          ? QStringLiteral("copy failed: the copy came out short (%1 of %2 bytes)")
                                .arg(copy.size)
                                .arg(st.size)
                          : QStringLiteral("copy failed: the file changed while it was being "
                                           "copied"));
    }

    Pending p;
    p.source = source;
    p.temp = std::move(temp);
    p.target = target;
    p.tag = tag;
    p.sourceId.device = std::uint64_t(st.identity[0]);
    p.sourceId.inode = std::uint64_t(st.identity[1]);
    p.sourceId.mode = std::uint64_t(st.identity[2]);
    p.sourceId.size = st.identity[3];
    p.sourceId.modified[0] = st.identity[4];
    p.sourceId.changed[0] = st.identity[5];
    p.sourceId.changed[1] = st.identity[6];
    m_pending.push_back(std::move(p));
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

// The content must be on disk before a real name can lead to it.
void MoveBatch::flushCopies()
{
    for (Pending &p : m_pending) {
        if (p.stage != Stage::Copied)
            continue;
        if (const int err = m_fs.syncFile(p.temp); err != 0) {
            m_fs.removeFile(p.temp);
            finish(p, MoveStatus::Failed, copyFailed(err));
        }
    }
}

// The renames were written through; a folder that cannot vouch for its names gives up the
// moves into it before any source goes.
void MoveBatch::flushNames()
{
    for (Pending &p : m_pending) {
        if (p.stage != Stage::Placed)
            continue;
        if (const int err = m_fs.syncFile(folderOf(p.target)); err != 0) {
            m_fs.removeFile(p.target);
            finish(p, MoveStatus::Failed, copyFailed(err));
        }
    }
}

void MoveBatch::removeSources()
{
    // The file must stay exactly once: the copy is taken back when the source stays.
    auto undo = [&](Pending &p, MoveStatus status, QString error) {
        if (const int undoErr = m_fs.removeFile(p.target); undoErr != 0) {
            error += QStringLiteral("; the copy at the target can not be removed either: %1")
                         .arg(errorText(undoErr));
            finish(p, MoveStatus::Failed, error);
            return;
        }
        finish(p, status, status == MoveStatus::Failed ? error : QString());
    };

    for (Pending &p : m_pending) {
        if (p.stage != Stage::Placed)
            continue;
        const EntryStatus now = entryStatus(p.source);
        if (now.error != 0) {
            if (now.error == ENOENT)
                undo(p, MoveStatus::SourceMissing,
                     QStringLiteral("the source vanished while it was being moved"));
            else
                undo(p, MoveStatus::Failed,
                     QStringLiteral("the source can not be deleted: %1").arg(errorText(now.error)));
            continue;
        }
        const bool same =
            std::uint64_t(now.identity[0]) == p.sourceId.device &&
            std::uint64_t(now.identity[1]) == p.sourceId.inode &&
            std::uint64_t(now.identity[2]) == p.sourceId.mode &&
            now.identity[3] == p.sourceId.size && now.identity[4] == p.sourceId.modified[0] &&
            now.identity[5] == p.sourceId.changed[0] && now.identity[6] == p.sourceId.changed[1];
        if (!same) {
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
    }
}

int MoveBatch::removeStaleTemporaries(FileSystem &fsys, const fs::path &folder)
{
    // Without folder locks: a copy that another running batch still writes is open without
    // leave to delete it, so only copies that no one holds are removed.
    int removed = 0;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(longFolderPattern(folder).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<fs::path> stale;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryName(data.cFileName))
            stale.push_back(folder / data.cFileName);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    for (const fs::path &p : stale) {
        if (fsys.removeFile(p) == 0)
            ++removed;
    }
    return removed;
}

int MoveBatch::pointLinkAt(FileSystem &fsys, const fs::path &link, const fs::path &file)
{
    // Symbolic links need rights on Windows that a user rarely has; they are not remade.
    (void)fsys;
    (void)link;
    (void)file;
    return ENOTSUP;
}
