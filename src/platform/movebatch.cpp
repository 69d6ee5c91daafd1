// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The move batch's algorithm, the same on every platform; the calls that differ are in
// movebatch_posix.cpp and movebatch_win.cpp.
#include "movebatch.h"
#include "movebatchfailure.h"
#include "movebatchplatform.h"
#include "nativepath.h"
#include "volume.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using MoveStatus = FileSystem::MoveStatus;
using Kind = FileIdentity::Kind;

namespace movebatch {

fs::path folderOf(const fs::path &p)
{
    const fs::path parent = p.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

namespace {

constexpr std::string_view TempPrefix = ".frondel-";
constexpr std::string_view TempSuffix = ".part";
constexpr int TempRandomChars = 6;

bool isAsciiAlnum(fs::path::value_type c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <typename Char> bool startsWithAscii(std::basic_string_view<Char> s, std::string_view a)
{
    return s.size() >= a.size() &&
           std::equal(a.begin(), a.end(), s.begin(), [](char x, Char y) { return Char(x) == y; });
}

} // namespace

fs::path temporaryName(const fs::path &target)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name(TempPrefix);
    for (int i = 0; i < TempRandomChars; ++i)
        name += chars[QRandomGenerator::global()->bounded(int(sizeof(chars) - 1))];
    name += TempSuffix;
    return target.parent_path() / fs::path(name);
}

bool isTemporaryName(std::basic_string_view<fs::path::value_type> name)
{
    const std::size_t randomEnd = TempPrefix.size() + TempRandomChars;
    return name.size() == randomEnd + TempSuffix.size() && startsWithAscii(name, TempPrefix) &&
           startsWithAscii(name.substr(randomEnd), TempSuffix) &&
           std::all_of(name.begin() + TempPrefix.size(), name.begin() + randomEnd, isAsciiAlnum);
}

OwnCopies &ownCopies()
{
    static OwnCopies own;
    return own;
}

fs::path guardOf(const fs::path &folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    const fs::path trimmed = absolute.has_filename() ? absolute : absolute.parent_path();
    return trimmed.has_parent_path() ? trimmed.parent_path() : trimmed;
}

} // namespace movebatch

using namespace movebatch;

namespace {

constexpr std::uint64_t FatLargestFile = (std::uint64_t(4) << 30) - 1;

void addOnce(std::vector<fs::path> &list, const fs::path &p)
{
    if (std::find(list.begin(), list.end(), p) == list.end())
        list.push_back(p);
}

bool isThere(const fs::path &p)
{
    FileIdentity id;
    return identityOf(p, id) == 0;
}

std::int64_t nanoseconds(const FileIdentity::Time &t)
{
    return t.seconds * 1'000'000'000 + t.nanoseconds;
}

bool isGone(const fs::path &p)
{
    FileIdentity id;
    return identityOf(p, id) == ENOENT;
}

std::uint64_t digest(std::initializer_list<std::uint64_t> fields)
{
    // An initializer list's elements are one array already.
    return digestOf(fields.begin(), fields.size() * sizeof(std::uint64_t));
}

// Every field of an identity: a source is let go only while it is all as it was.
std::uint64_t wholeDigest(const FileIdentity &id)
{
    return digest({std::uint64_t(id.kind), id.volume, id.file, id.attributes, id.size,
                   std::uint64_t(id.modified.seconds), std::uint64_t(id.modified.nanoseconds),
                   std::uint64_t(id.changed.seconds), std::uint64_t(id.changed.nanoseconds),
                   std::uint64_t(id.created.seconds), std::uint64_t(id.created.nanoseconds)});
}

// What tells a proved copy from the same file written to since, or another put in its place.
std::uint64_t provedDigest(const FileIdentity &id)
{
    return digest({std::uint64_t(id.kind), id.volume, id.file, id.size,
                   std::uint64_t(id.modified.seconds), std::uint64_t(id.modified.nanoseconds),
                   std::uint64_t(id.changed.seconds), std::uint64_t(id.changed.nanoseconds)});
}

} // namespace

QString copyFailed(int err)
{
    switch (err) {
    case EFBIG:
        return QStringLiteral("copy failed: the file is too large for this disk (a FAT32 disk "
                              "takes files of up to 4 GiB)");
    case ENOSPC:
        return QStringLiteral("copy failed: the disk is full");
#ifdef EDQUOT // not reported on Windows
    case EDQUOT:
        return QStringLiteral("copy failed: your share of the disk (quota) is used up");
#endif
    default:
        return QStringLiteral("copy failed: %1").arg(errorText(err));
    }
}

// ENOENT means a refused name only while from is still there.
QString moveFailed(int err, const fs::path &from, const fs::path &target, bool copying)
{
    if (isNameRefused(err, target) && (err != ENOENT || isThere(from)))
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
    for (Pending &p : m_pending) {
        if (p.stage == Stage::Copied) {
            m_fs.removeFile(tempOf(p));
            dequeue(p);
        } else if (p.stage == Stage::Named || p.stage == Stage::Placed) {
            removeCopy(p);
        }
    }
    for (const Volume &v : m_volumes)
        closeFolder(v.handle);
    unlockFolders();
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
    int handle = -1;
    if (openFolder(guard, handle) != 0 || handle < 0)
        return;
    if (lockShared(handle) != 0) {
        closeFolder(handle);
        return;
    }
    m_folderLocks.emplace_back(guard, handle);
    OwnCopies &own = ownCopies();
    const std::lock_guard<std::mutex> hold(own.mutex);
    own.locks.emplace(guard, handle);
}

void MoveBatch::unlockFolders()
{
    OwnCopies &own = ownCopies();
    const std::lock_guard<std::mutex> hold(own.mutex);
    for (const auto &held : m_folderLocks) {
        for (auto [it, end] = own.locks.equal_range(held.first); it != end; ++it) {
            if (it->second == held.second) {
                own.locks.erase(it);
                break;
            }
        }
        closeFolder(held.second);
    }
    m_folderLocks.clear();
}

void MoveBatch::queue(Pending p)
{
    {
        OwnCopies &own = ownCopies();
        const std::lock_guard<std::mutex> hold(own.mutex);
        own.temporaries.insert(tempOf(p).lexically_normal());
    }
    m_pending.push_back(std::move(p));
}

void MoveBatch::dequeue(Pending &p)
{
    OwnCopies &own = ownCopies();
    const std::lock_guard<std::mutex> hold(own.mutex);
    own.temporaries.erase(tempOf(p).lexically_normal());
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

void MoveBatch::add(const HeldFolder &from, const HeldFolder &to, const fs::path &name,
                    const fs::path &targetName, std::size_t tag)
{
    add(FileSystem::Entry{&from, &name}, FileSystem::Entry{&to, &targetName}, tag);
}

void MoveBatch::add(const FileSystem::Entry &sourceEntry, const FileSystem::Entry &targetEntry,
                    std::size_t tag)
{
    // On one file system the rename is the whole move, so it goes first: the entry is then
    // read at its new place, where the system has just found it, which costs half of reading
    // it at the old one.
    if (takenInOtherCase(targetEntry))
        return addChecked(sourceEntry, targetEntry, tag, 0);
    const int renameErr = m_fs.renameNoReplace(sourceEntry, targetEntry);
    if (renameErr != 0)
        return addChecked(sourceEntry, targetEntry, tag, renameErr);

    // Back again, to be moved the careful way: a folder swapped in under a listed name, a
    // link, whose text may have to be made anew for its new folder, and what cannot be read
    // where it went (read where it was, the reason is told).
    FileIdentity there;
    const int err = identityOf(targetEntry, there);
    const bool back =
        err == 0 ? there.kind == Kind::Folder || there.kind == Kind::Link : err != ENOENT;
    if (back && m_fs.renameNoReplace(targetEntry, sourceEntry) == 0)
        return addChecked(sourceEntry, targetEntry, tag, 0);
    // Its old name was taken meanwhile. A folder is no file of the run; a link is, and an undo
    // puts it back where its text leads to its file again.
    if (err == 0 && there.kind == Kind::Folder) {
        const QString place = QDir::toNativeSeparators(displayName(targetEntry.path()));
        return m_finished(
            tag, FileSystem::MoveResult{
                     MoveStatus::Failed,
                     QStringLiteral("a folder was put in the file's place, and it can not go back "
                                    "from %1")
                         .arg(place)});
    }
    if (err != 0) {
        // Moved all the same, as something the journal cannot tell from another file.
        remember(targetEntry);
        return m_finished(tag, FileSystem::MoveResult{MoveStatus::Moved, {}});
    }
    moved(targetEntry, tag, there);
}

void MoveBatch::moved(const FileSystem::Entry &targetEntry, std::size_t tag, const FileIdentity &st)
{
    remember(targetEntry);
    // A rename keeps the file's number on its file system.
    FileSystem::MoveResult result{MoveStatus::Moved, {}, st.kind == Kind::Link};
    result.volume = st.volume;
    result.file = st.file;
    result.born = nanoseconds(st.created);
    result.stamp = st.stamp();
    m_finished(tag, result);
}

void MoveBatch::addChecked(const FileSystem::Entry &sourceEntry,
                           const FileSystem::Entry &targetEntry, std::size_t tag, int renameErr)
{
    auto report = [&](MoveStatus status, const QString &error = {}) {
        m_finished(tag, FileSystem::MoveResult{status, error});
    };

    // The check before the move: still a file or a link, and what it is. Taken relative to
    // the held folder, as the rename is.
    FileIdentity st;
    if (const int err = identityOf(sourceEntry, st); err != 0) {
        if (err == ENOENT)
            return report(MoveStatus::SourceMissing);
        return report(MoveStatus::Failed, errorText(err));
    }
    // Only files and links are moved; a folder swapped in under a listed name is not.
    if (st.kind == Kind::Folder)
        return report(MoveStatus::Failed, errorText(EISDIR));

    // A relative link would lead elsewhere from its new folder: it is made again there with
    // new text, then placed and its source removed like a copy.
    if (st.kind == Kind::Link) {
        const fs::path source = sourceEntry.path();
        const fs::path target = targetEntry.path();
        NativeString text;
        if (const int err = relinkedText(source, target, text); err != 0) {
            FileIdentity now;
            if (err == ENOENT && identityOf(sourceEntry, now) == ENOENT)
                return report(MoveStatus::SourceMissing);
            return report(MoveStatus::Failed, errorText(err));
        }
        if (!text.empty())
            return addRelinked(source, target, tag, st, text);
    }

    if (takenInOtherCase(targetEntry))
        return report(MoveStatus::TargetExists);
    // Renamed here unless a rename tried already failed: its reason still holds.
    if (renameErr == 0) {
        renameErr = m_fs.renameNoReplace(sourceEntry, targetEntry);
        if (renameErr == 0)
            return moved(targetEntry, tag, st);
    }
    if (renameErr == EEXIST)
        return report(MoveStatus::TargetExists);
    FileIdentity now;
    if (renameErr == ENOENT && identityOf(sourceEntry, now) == ENOENT)
        return report(MoveStatus::SourceMissing);
    const fs::path source = sourceEntry.path();
    const fs::path target = targetEntry.path();
    if (renameErr != EXDEV)
        return report(MoveStatus::Failed, moveFailed(renameErr, source, target, false));

    // Across file systems. A target that is there already saves the copy; one that turns up
    // later is caught by the rename in commit(), which never replaces.
    if (isThere(target))
        return report(MoveStatus::TargetExists);
    // Known before a byte is written: FAT32 holds files of up to 4 GiB less one byte, and a
    // FUSE driver would only refuse after writing the first 4 GiB.
    if (st.kind == Kind::File && st.size > FatLargestFile &&
        volumeFormat(folderOf(target)) == VolumeFormat::Fat)
        return report(MoveStatus::Failed, copyFailed(EFBIG));

    lockFolder(folderOf(target));
    fs::path temp;
    ContentHash hash;
    int copyErr = EEXIST;
    for (int attempt = 0; attempt < 100 && copyErr == EEXIST; ++attempt) {
        temp = temporaryName(target);
        copyErr = m_fs.copyToNewFile(source, temp, hash);
    }
    if (copyErr != 0) {
        if (copyErr == ENOENT && isGone(source))
            return report(MoveStatus::SourceMissing);
        return report(MoveStatus::Failed, copyFailed(copyErr));
    }

    // The last guard before the source can go: a copy of another length is no copy.
    FileIdentity copy;
    if (const int err = identityOf(temp, copy); err != 0) {
        m_fs.removeFile(temp);
        return report(MoveStatus::Failed, copyFailed(err));
    }
    if (st.kind == Kind::File && copy.size != st.size) {
        m_fs.removeFile(temp);
        if (copy.size < st.size)
            return report(MoveStatus::Failed,
                          QStringLiteral("copy failed: the copy came out short (%1 of %2 bytes)")
                              .arg(copy.size)
                              .arg(st.size));
        return report(MoveStatus::Failed,
                      QStringLiteral("copy failed: the file changed while it was being copied"));
    }

    wait(source, temp, target, tag, st, copy, hash, attributesLost(source, temp));
}

void MoveBatch::addRelinked(const fs::path &source, const fs::path &target, std::size_t tag,
                            const FileIdentity &st, const NativeString &text)
{
    auto report = [&](MoveStatus status, const QString &error = {}) {
        m_finished(tag, FileSystem::MoveResult{status, error});
    };
    if (isThere(target) || takenInOtherCase(target))
        return report(MoveStatus::TargetExists);
    FileIdentity leadsTo;
    if (const int err = followedIdentityOf(source, leadsTo); err != 0)
        return report(MoveStatus::Failed, errorText(err));

    lockFolder(folderOf(target));
    fs::path temp;
    // The new link must lead to the very file the old one leads to.
    if (const int err = newCheckedLink(m_fs, text, target, st, leadsTo, temp); err == EINVAL)
        return report(MoveStatus::Failed,
                      QStringLiteral("the link would not lead to its file from the new folder"));
    else if (err != 0)
        return report(MoveStatus::Failed, copyFailed(err));
    FileIdentity copy;
    if (const int err = identityOf(temp, copy); err != 0) {
        m_fs.removeFile(temp);
        return report(MoveStatus::Failed, copyFailed(err));
    }
    wait(source, temp, target, tag, st, copy, ContentHash());
}

void MoveBatch::wait(const fs::path &source, const fs::path &temp, const fs::path &target,
                     std::size_t tag, const FileIdentity &st, const FileIdentity &copy,
                     const ContentHash &hash, bool lostAttributes)
{
    Pending p;
    p.tag = tag;
    p.kind = st.kind;
    p.size = st.size;
    p.sourceDigest = wholeDigest(st);
    p.copy = {copy.volume, copy.file, copy.size, copy.created, copy.modified};
    p.hash = hash;
    p.attributesLost = lostAttributes;
    std::size_t volume = 0;
    if (const int err = volumeFor(temp, copy, volume); err != 0) {
        m_fs.removeFile(temp);
        m_finished(tag, FileSystem::MoveResult{MoveStatus::Failed, copyFailed(err)});
        return;
    }
    p.volume = std::uint32_t(volume);
    p.sourceFolder = folderIndex(source.parent_path());
    p.targetFolder = folderIndex(target.parent_path());
    p.names = std::uint32_t(m_names.size());
    const fs::path::string_type name = source.filename().native();
    const fs::path::string_type targetName = target.filename().native();
    const fs::path::string_type tempName = temp.filename().native();
    m_names += name;
    p.nameLength = std::uint16_t(name.size());
    if (targetName != name) {
        m_names += targetName;
        p.targetNameLength = std::uint16_t(targetName.size());
    }
    m_names += tempName;
    p.tempLength = std::uint16_t(tempName.size());
    remember(target);
    queue(std::move(p));
    ++m_unplaced;
    if (st.kind == Kind::File)
        m_pendingBytes += st.size;
    if (m_unplaced >= m_limits.files || m_pendingBytes >= m_limits.bytes)
        placeWaiting();
}

MoveBatch::CaseFolder *MoveBatch::caseFolderOf(const FileSystem::Entry &target, bool make)
{
    // A held folder's name is a bare name, so its folder is the held one, known by its path
    // as text.
    const fs::path::string_type *heldPath =
        target.folder ? &target.folder->path().native() : nullptr;
    if (heldPath) {
        if (m_lastCase && *heldPath == *m_lastCaseKey)
            return m_lastCase;
        if (auto held = m_heldCaseFolders.find(*heldPath); held != m_heldCaseFolders.end()) {
            m_lastCaseKey = &held->first;
            m_lastCase = held->second;
            return m_lastCase;
        }
    }
    // A held folder is its target's folder, without building the whole path; one whose path
    // ends in a separator goes the long way, to get the key its targets' paths give.
    const fs::path folder = heldPath && target.folder->path().has_filename()
                                ? target.folder->path()
                                : folderOf(target.path());
    auto it = m_caseFolders.find(folder.native());
    if (it == m_caseFolders.end()) {
        if (!make)
            return nullptr;
        CaseFolder f;
        f.compare = m_fs.keepsCaseApart(folder);
        std::error_code ec;
        if (f.compare) {
            for (fs::directory_iterator e(folder, ec), end; !ec && e != end; e.increment(ec))
                f.names.insert(displayName(e->path().filename()).toCaseFolded());
        }
        it = m_caseFolders.emplace(folder.native(), std::move(f)).first;
    }
    if (heldPath) {
        m_lastCaseKey = &m_heldCaseFolders.emplace(*heldPath, &it->second).first->first;
        m_lastCase = &it->second;
    }
    return &it->second;
}

bool MoveBatch::takenInOtherCase(const FileSystem::Entry &target)
{
    const CaseFolder *f = caseFolderOf(target, true);
    return f->compare && f->names.count(displayName(target.path().filename()).toCaseFolded()) != 0;
}

bool MoveBatch::takenInOtherCase(const fs::path &target)
{
    return takenInOtherCase(FileSystem::entryOf(target));
}

void MoveBatch::remember(const FileSystem::Entry &target)
{
    if (CaseFolder *f = caseFolderOf(target, false); f && f->compare)
        f->names.insert(displayName(target.path().filename()).toCaseFolded());
}

void MoveBatch::remember(const fs::path &target)
{
    remember(FileSystem::entryOf(target));
}

void MoveBatch::forget(const fs::path &target)
{
    if (CaseFolder *f = caseFolderOf(FileSystem::entryOf(target), false); f && f->compare)
        f->names.erase(displayName(target.filename()).toCaseFolded());
}

void MoveBatch::commit()
{
    commit({});
}

void MoveBatch::commit(const std::function<bool(std::size_t tag)> &keepWaiting)
{
    if (m_pending.empty()) {
        unlockFolders();
        return;
    }
    // Each step only goes on with the entries the one before left in good order.
    placeWaiting();
    if (keepWaiting) {
        for (Pending &p : m_pending)
            p.kept = p.stage == Stage::Placed && keepWaiting(p.tag);
    }
    proveCopies();
    removeSources();

    std::vector<Pending> done;
    done.reserve(m_pending.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        Pending &p = m_pending[i];
        if (!p.kept) {
            done.push_back(std::move(p));
            continue;
        }
        p.kept = false;
        if (kept != i)
            m_pending[kept] = std::move(p);
        ++kept;
    }
    m_pending.erase(m_pending.begin() + std::ptrdiff_t(kept), m_pending.end());
    if (m_pending.empty())
        unlockFolders(); // no copy of this batch is waiting any more
    std::vector<std::pair<std::size_t, FileSystem::MoveResult>> results;
    results.reserve(done.size());
    for (const Pending &p : done) {
        if (!p.withdrawn)
            results.emplace_back(p.tag, resultOf(p));
        else
            m_errors.erase(p.tag);
    }
    done.clear();
    compactNames();
    for (const auto &[tag, result] : results)
        m_finished(tag, result);
}

std::vector<std::size_t> MoveBatch::waitingTags() const
{
    std::vector<std::size_t> tags;
    tags.reserve(m_pending.size());
    for (const Pending &p : m_pending)
        tags.push_back(p.tag);
    return tags;
}

void MoveBatch::placeWaiting()
{
    if (m_unplaced == 0)
        return;
    flushCopies();
    placeCopies();
    flushNames();
    m_unplaced = 0;
    m_pendingBytes = 0;
}

int MoveBatch::volumeFor(const fs::path &temp, const FileIdentity &copy, std::size_t &index)
{
    for (index = 0; index < m_volumes.size(); ++index) {
        if (m_volumes[index].id == copy.volume)
            return 0;
    }
    int handle = -1;
    if (const int err = openFolder(folderOf(temp), handle); err != 0)
        return err;
    m_volumes.push_back({copy.volume, handle});
    index = m_volumes.size() - 1;
    return 0;
}

void MoveBatch::finish(Pending &p, MoveStatus status, const QString &error)
{
    p.stage = Stage::Done;
    p.status = status;
    if (error.isEmpty())
        m_errors.erase(p.tag);
    else
        m_errors[p.tag] = error;
}

FileSystem::MoveResult MoveBatch::resultOf(const Pending &p)
{
    FileSystem::MoveResult result{p.status, {}};
    if (const auto it = m_errors.find(p.tag); it != m_errors.end()) {
        result.error = std::move(it->second);
        m_errors.erase(it);
    }
    if (p.status != MoveStatus::Moved)
        return result;
    result.link = p.kind == Kind::Link;
    result.attributesLost = p.attributesLost;
    result.volume = p.copy.volume;
    result.file = p.copy.file;
    result.born = nanoseconds(p.copy.created);
    if (p.kind == Kind::File) {
        result.stamp.size = std::int64_t(p.copy.size);
        result.stamp.modified = nanoseconds(p.copy.modified);
    }
    // Only a file's copy was read back; a link's hash is that of no bytes.
    result.hashed = p.kind == Kind::File;
    result.hash = p.hash;
    return result;
}

std::uint32_t MoveBatch::folderIndex(const fs::path &folder)
{
    // A run's copies come in long stretches of one source and one target folder.
    for (std::size_t i = m_folders.size(); i-- > 0 && i + 2 >= m_folders.size();) {
        if (m_folders[i].native() == folder.native())
            return std::uint32_t(i);
    }
    const auto [it, made] = m_folderIndex.try_emplace(folder.native(), m_folders.size());
    if (made)
        m_folders.push_back(folder);
    return it->second;
}

namespace {

fs::path joined(const fs::path &folder, fs::path::string_type name)
{
    return folder.empty() ? fs::path(std::move(name)) : folder / fs::path(std::move(name));
}

} // namespace

fs::path MoveBatch::sourceOf(const Pending &p) const
{
    return joined(m_folders[p.sourceFolder], m_names.substr(p.names, p.nameLength));
}

fs::path MoveBatch::targetOf(const Pending &p) const
{
    const std::size_t at = p.names + (p.targetNameLength > 0 ? p.nameLength : 0);
    const std::size_t n = p.targetNameLength > 0 ? p.targetNameLength : p.nameLength;
    return joined(m_folders[p.targetFolder], m_names.substr(at, n));
}

fs::path MoveBatch::tempOf(const Pending &p) const
{
    if (p.tempLength == 0)
        return {};
    return joined(m_folders[p.targetFolder],
                  m_names.substr(p.names + p.nameLength + p.targetNameLength, p.tempLength));
}

void MoveBatch::compactNames()
{
    if (m_pending.empty()) {
        m_names.clear();
        m_names.shrink_to_fit();
        m_folders.clear();
        m_folderIndex.clear();
        return;
    }
    fs::path::string_type kept;
    for (Pending &p : m_pending) {
        const std::size_t n = std::size_t(p.nameLength) + p.targetNameLength + p.tempLength;
        const std::uint32_t at = std::uint32_t(kept.size());
        kept.append(m_names, p.names, n);
        p.names = at;
    }
    m_names = std::move(kept);
}

// The content must be on disk before a real name can lead to it.
void MoveBatch::flushCopies()
{
    for (std::size_t v = 0; v < m_volumes.size(); ++v) {
        auto waiting = [v](const Pending &p) { return p.stage == Stage::Copied && p.volume == v; };
        if (std::none_of(m_pending.begin(), m_pending.end(), waiting))
            continue;
        if (m_fs.syncFileSystem(m_volumes[v].handle) == 0)
            continue;

        // No flush of the whole file system: flush each copy, so that only those that did
        // not reach the disk fail.
        for (Pending &p : m_pending) {
            if (!waiting(p))
                continue;
            if (const int err = m_fs.syncFile(tempOf(p)); err != 0) {
                m_fs.removeFile(tempOf(p));
                dequeue(p);
                forget(targetOf(p));
                finish(p, MoveStatus::Failed, copyFailed(err));
            }
        }
        // A symbolic link lives in its folder.
        flushFolders(Stage::Copied, v, &MoveBatch::tempOf);
    }
}

void MoveBatch::flushFolders(Stage stage, std::size_t v,
                             fs::path (MoveBatch::*entry)(const Pending &) const)
{
    auto in = [&](const Pending &p) { return p.stage == stage && p.volume == v; };
    std::vector<fs::path> folders;
    for (const Pending &p : m_pending) {
        if (in(p))
            addOnce(folders, folderOf((this->*entry)(p)));
    }
    for (const fs::path &folder : folders) {
        const int err = m_fs.syncFile(folder);
        if (err == 0)
            continue;
        for (Pending &p : m_pending) {
            if (in(p) && folderOf((this->*entry)(p)) == folder) {
                m_fs.removeFile((this->*entry)(p));
                if (stage == Stage::Copied)
                    dequeue(p);
                forget(targetOf(p));
                finish(p, MoveStatus::Failed, copyFailed(err));
            }
        }
    }
}

// The flushed copies take their real names, never replacing what is there.
void MoveBatch::placeCopies()
{
    for (Pending &p : m_pending) {
        if (p.stage != Stage::Copied)
            continue;
        const fs::path temp = tempOf(p);
        const fs::path target = targetOf(p);
        const int err = m_fs.renameNoReplace(temp, target);
        dequeue(p);
        if (err == 0) {
            p.stage = Stage::Named;
            p.tempLength = 0; // its place in m_names goes at the next commit
            continue;
        }
        // Asked before the copy is removed: a refused name leaves the folder and the copy there.
        const QString why = err == EEXIST ? QString() : moveFailed(err, temp, target, true);
        m_fs.removeFile(temp);
        if (err == EEXIST) {
            finish(p, MoveStatus::TargetExists);
        } else {
            forget(target); // the name is free again for a later file
            finish(p, MoveStatus::Failed, why);
        }
    }
}

// Without the new names safely on disk no source is given up.
void MoveBatch::flushNames()
{
    for (std::size_t v = 0; v < m_volumes.size(); ++v) {
        auto named = [v](const Pending &p) { return p.stage == Stage::Named && p.volume == v; };
        if (std::none_of(m_pending.begin(), m_pending.end(), named))
            continue;
        if (m_fs.syncFileSystem(m_volumes[v].handle) != 0)
            flushFolders(Stage::Named, v, &MoveBatch::targetOf);
        for (Pending &p : m_pending) {
            if (named(p))
                p.stage = Stage::Placed;
        }
    }
}

// Read after every write of the batch, since a faulty driver can spoil a file that was
// right when it was written by writing later ones. A copy's removal is a write as well, so
// after one the others are read again.
void MoveBatch::proveCopies()
{
    // The disk is asked for a few small copies ahead of the one being read, so that it works
    // while this one is hashed: that halved the time for small pictures. Large ones gain
    // nothing from it and would only crowd each other out of memory.
    constexpr std::size_t AheadFiles = 32;
    constexpr std::uint64_t AheadBytes = std::uint64_t(8) << 20;
    bool stopped = false; // the check was stopped; what is left is read to its end
    bool checked = false;
    std::vector<Pending *> copies;
    std::uint64_t bytes = 0;
    for (bool removed = true; removed;) {
        removed = false;
        copies.clear();
        bytes = 0;
        for (Pending &p : m_pending) {
            if (p.stage == Stage::Placed && !p.kept && p.kind == Kind::File) {
                copies.push_back(&p);
                bytes += p.size;
            }
        }
        std::size_t asked = 0;
        std::uint64_t askedBytes = 0;
        std::uint64_t readBytes = 0;
        checked = checked || !copies.empty();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            if (m_checking && !m_checking(i, copies.size(), readBytes, bytes) && !stopped) {
                stopped = removed = true;
                withdraw(copies, i);
                break;
            }
            readBytes += copies[i]->size;
            if (asked == i) {
                m_fs.prepareReadBack(targetOf(*copies[i]));
                askedBytes += copies[i]->size;
                ++asked;
            }
            while (asked < copies.size() && asked < i + 1 + AheadFiles &&
                   askedBytes + copies[asked]->size <= AheadBytes) {
                m_fs.prepareReadBack(targetOf(*copies[asked]));
                askedBytes += copies[asked]->size;
                ++asked;
            }
            Pending &p = *copies[i];
            const fs::path target = targetOf(p);
            // Taken before the read: whatever happens to the copy from now on shows in it.
            FileIdentity proved;
            int readErr = heldIdentityOf(target, proved);
            p.provedDigest = provedDigest(proved);
            ContentHash onDisk;
            if (readErr == 0)
                readErr = m_fs.readBack(target, onDisk);
            askedBytes -= p.size;
            if (readErr == 0 && onDisk == p.hash)
                continue;
            QString error =
                readErr != 0
                    ? QStringLiteral("the copy could not be read back from the disk (%1); the "
                                     "original was kept")
                          .arg(errorText(readErr))
                    : QStringLiteral("the copy read back from the disk differs from the "
                                     "original; the original was kept");
            if (const int err = removeCopy(p); err != 0)
                error += QStringLiteral("; the copy at the target can not be removed either: %1")
                             .arg(errorText(err));
            else
                forget(target);
            finish(p, MoveStatus::Failed, error);
            removed = true;
        }
    }
    if (m_checking && checked)
        m_checking(copies.size(), copies.size(), bytes, bytes);
}

void MoveBatch::withdraw(const std::vector<Pending *> &copies, std::size_t from)
{
    for (std::size_t i = from; i < copies.size(); ++i) {
        Pending &p = *copies[i];
        if (const int err = removeCopy(p); err != 0) {
            // Both are kept: a duplicate, told.
            finish(p, MoveStatus::Failed,
                   QStringLiteral("the run was cancelled before the copy was checked, and the "
                                  "copy at the target can not be removed: %1; the original was "
                                  "kept")
                       .arg(errorText(err)));
            continue;
        }
        forget(targetOf(p));
        finish(p, MoveStatus::Failed);
        p.withdrawn = true;
    }
}

int MoveBatch::heldIdentityOf(const fs::path &target, FileIdentity &id)
{
    const fs::path name = target.filename();
    return identityOf(FileSystem::Entry{&m_targetFolders.get(folderOf(target)), &name}, id);
}

bool MoveBatch::stillProved(const Pending &p)
{
    FileIdentity now;
    if (heldIdentityOf(targetOf(p), now) != 0)
        return false;
    // A link's copy was never read back: it is still the one the batch made.
    if (p.kind != Kind::File)
        return now.volume == p.copy.volume && now.file == p.copy.file &&
               now.created == p.copy.created && now.size == p.copy.size &&
               now.modified == p.copy.modified;
    return provedDigest(now) == p.provedDigest;
}

int MoveBatch::removeCopy(const Pending &p)
{
    const fs::path target = targetOf(p);
    FileIdentity there;
    if (const int err = identityOf(target, there); err != 0)
        return err == ENOENT ? 0 : err;
    // The number alone is not enough: a file made where the copy was removed may get the
    // copy's number again, but not its time of birth. Written to since, it is still the copy.
    if (there.volume != p.copy.volume || there.file != p.copy.file ||
        there.created != p.copy.created)
        return 0; // another file took the name: the batch's copy is gone already
    return m_fs.removeFile(target);
}

void MoveBatch::removeSources()
{
    std::vector<fs::path> sourceFolders;
    std::vector<fs::path> undoneFolders;
    // The file must stay exactly once: the copy is taken back when the source stays.
    auto undo = [&](Pending &p, MoveStatus status, QString error) {
        if (const int undoErr = removeCopy(p); undoErr != 0) {
            error += QStringLiteral("; the copy at the target can not be removed either: %1")
                         .arg(errorText(undoErr));
            finish(p, MoveStatus::Failed, error);
            return;
        }
        const fs::path target = targetOf(p);
        addOnce(undoneFolders, folderOf(target));
        forget(target);
        finish(p, status, status == MoveStatus::Failed ? error : QString());
    };

    for (Pending &p : m_pending) {
        if (p.stage != Stage::Placed || p.kept)
            continue;
        const fs::path source = sourceOf(p);
        FileIdentity now;
        if (const int err = identityOf(source, now); err != 0) {
            if (err == ENOENT)
                undo(p, MoveStatus::SourceMissing,
                     QStringLiteral("the source vanished while it was being moved"));
            else
                undo(p, MoveStatus::Failed,
                     QStringLiteral("the source can not be deleted: %1").arg(errorText(err)));
            continue;
        }
        if (wholeDigest(now) != p.sourceDigest) {
            undo(p, MoveStatus::Failed,
                 QStringLiteral("the source changed while it was being moved"));
            continue;
        }
        // The copy is someone else's file now: it stays, and so does the original.
        if (!stillProved(p)) {
            finish(p, MoveStatus::Failed,
                   QStringLiteral("the copy changed after it was checked; the original was kept"));
            continue;
        }
        if (const int err = m_fs.removeFile(source); err != 0) {
            undo(p, MoveStatus::Failed,
                 QStringLiteral("the source can not be deleted: %1").arg(errorText(err)));
            continue;
        }
        finish(p, MoveStatus::Moved);
        addOnce(sourceFolders, folderOf(source));
    }
    // Best effort: neither a removal that is lost nor a copy taken back that comes again
    // loses a file, it only leaves a duplicate.
    for (const fs::path &folder : undoneFolders)
        m_fs.syncFile(folder);
    for (const fs::path &folder : sourceFolders)
        m_fs.syncFile(folder);
}
