// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "runjournal.h"

#include "fileidentity.h"
#include "journalfile.h"
#include "nativepath.h"

#include <QDateTime>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

// The record types of a journal file.
constexpr char Start = 'S';
constexpr char FolderMade = 'F';
constexpr char FolderGone = 'f';
constexpr char Moved = 'M';
constexpr char Settled = 'T';
constexpr char Finished = 'E';
constexpr char Undone = 'D';
// A run's file has no move number yet, so this record names it by folder and name; an undo's
// MoveInHand can use the number.
constexpr char FileInHand = 'H';
constexpr char MoveInHand = 'h';
constexpr char BatchDone = 'K';
constexpr char UndoStarted = 'U';
constexpr char UndoEnded = 'V';

// The tags of the optional fields that may follow a Moved or a FolderMade record, so that
// journals without them still read.
constexpr std::uint8_t Identity = 'I'; // volume, number and birth, 24 bytes
constexpr std::uint8_t Hash = '#';     // the proved copy's content hash, 16 bytes
// A Moved record's name in the folder when it differs from the source's ("name (2).jpg").
constexpr std::uint8_t TargetName = 'N';
// A Moved record's link text as it was at the source.
constexpr std::uint8_t LinkText = 'T';
// A FileInHand record's stamp of the file before its move: size and modification time.
constexpr std::uint8_t Before = 'P';
// A Settled record's mark of a move left where it was rather than taken back.
constexpr std::uint8_t LeftBehind = 'L';
// A Finished record's mark of a run that a crash stopped and that was kept later.
constexpr std::uint8_t AfterCrash = 'C';

// Writes only what is known: an empty proof adds no bytes, and readProof() then leaves the
// defaults in place.
void writeProof(JournalFile::Writer &out, const RunJournal::Proof &proof)
{
    if (proof.known())
        out.u8(Identity).u64(proof.volume).u64(proof.file).i64(proof.born);
    if (proof.hashed)
        out.u8(Hash).u64(proof.hash.low).u64(proof.hash.high);
}

// Reads the optional fields up to the end of the record, or up to a tag it does not know;
// a Moved record's target name and link text too when move is given.
void readProof(JournalFile::Reader &in, RunJournal::Proof &proof, RunJournal::Move *move = nullptr,
               FileSystem::Stamp *before = nullptr, fs::path *linkText = nullptr)
{
    if (move)
        linkText = &move->linkText;
    while (in.ok() && !in.atEnd()) {
        const std::uint8_t tag = in.u8();
        if (tag == Identity) {
            proof.volume = in.u64();
            proof.file = in.u64();
            proof.born = in.i64();
        } else if (tag == Hash) {
            proof.hash.low = in.u64();
            proof.hash.high = in.u64();
            proof.hashed = in.ok();
        } else if (tag == TargetName && move) {
            move->targetName = in.path();
        } else if (tag == LinkText && linkText) {
            *linkText = in.path();
        } else if (tag == Before && before) {
            before->size = in.i64();
            before->modified = in.i64();
        } else {
            break;
        }
    }
}

} // namespace

MoveProof identityProof(const FileIdentity &id)
{
    MoveProof proof;
    proof.volume = id.volume;
    proof.file = id.file;
#ifndef Q_OS_WIN
    // One count of nanoseconds: 2 seconds and 5 nanoseconds give 2'000'000'005.
    proof.born = id.created.seconds * 1'000'000'000 + id.created.nanoseconds;
#endif
    // Windows: a file's index carries a count of its reuses already, and a creation time can
    // be a copied one (a file's, or, under Wine, its last change).
    return proof;
}

bool mayBeTheSame(const MoveProof &proof, const FileIdentity &now)
{
    if (!proof.known() || now.volume != proof.volume)
        return true;
    const MoveProof there = identityProof(now);
    return now.file == proof.file &&
           (proof.born == 0 || there.born == 0 || there.born == proof.born);
}

bool RunJournal::InHand::mayBe(const FileIdentity &now) const
{
    if (!known)
        return true;
    // A link may be made again with new text for its new folder: its kind tells all there is.
    if (stamp.size < 0)
        return now.kind != FileIdentity::Kind::File;
    return mayBeTheSame(proof, now) && now.stamp() == stamp;
}

MoveProof moveProof(const FileSystem::MoveResult &result)
{
    MoveProof proof;
    // For a link the proof keeps its defaults, so known() and hashed are both false and
    // writeProof() adds no field for it.
    if (!result.link) {
        proof.volume = result.volume;
        proof.file = result.file;
        proof.born = result.born;
        proof.hashed = result.hashed;
        proof.hash = result.hash;
    }
    return proof;
}

// These are defined here and not in the header because the unique_ptr member needs the whole
// JournalFile type to destroy it, and the header only declares that type.
RunJournal::RunJournal() = default;
RunJournal::~RunJournal() = default;
RunJournal::RunJournal(RunJournal &&) noexcept = default;
RunJournal &RunJournal::operator=(RunJournal &&) noexcept = default;

bool RunJournal::start(const fs::path &sourceFolder, std::unique_ptr<JournalFile> file)
{
    m_source = sourceFolder;
    m_folders.clear();
    m_moves.clear();
    // Numbers begin at 0 for each journal, as parse() counts them when it reads one back.
    m_recorded = 0;
    m_error.clear();
    m_file = std::move(file);
    if (!m_file)
        return true;
    write(Start,
          JournalFile::Writer().i64(QDateTime::currentMSecsSinceEpoch()).path(sourceFolder).data());
    // Made durable at once, so that a journal that cannot be written is noticed before the first
    // file moves.
    return sync();
}

bool RunJournal::start(const fs::path &sourceFolder)
{
    return start(sourceFolder, nullptr);
}

const fs::path &RunJournal::filePath() const
{
    // Static, because the function returns a reference that has to outlive the call.
    static const fs::path none;
    return m_file ? m_file->path() : none;
}

bool RunJournal::changedElsewhere() const
{
    return m_file && m_file->grewElsewhere();
}

void RunJournal::write(char type, const QByteArray &payload)
{
    if (m_file)
        m_file->append(type, payload);
}

std::uint32_t RunJournal::addFolder(const fs::path &folder, bool created, bool root,
                                    const Proof &proof)
{
    m_folders.push_back({folder, created, root, proof});
    if (m_file) {
        JournalFile::Writer record;
        // Bit 1 says created and bit 2 root, as parse() tests them: a root the run made gives 3, a
        // group folder that was there before gives 0.
        record.u8(std::uint8_t((created ? 1 : 0) | (root ? 2 : 0))).path(folder);
        writeProof(record, proof);
        write(FolderMade, record.data());
    }
    return std::uint32_t(m_folders.size() - 1);
}

// The entry stays in the list and only loses its created flag, since moves refer to folders by
// index and an erase would shift those behind it. The index has to come from addFolder(); it is
// not checked here.
void RunJournal::forgetFolder(std::uint32_t folder)
{
    m_folders[folder].created = false;
    if (m_file)
        write(FolderGone, JournalFile::Writer().u32(folder).data());
}

void RunJournal::addMove(std::uint32_t folder, const fs::path &name, const QString &fileName,
                         const FileSystem::Stamp &stamp, const Proof &proof,
                         const fs::path &targetName, const fs::path &linkText)
{
    // Compared as text: a path's own comparison splits both into their parts, per file.
    static const fs::path none;
    const fs::path &renamed = targetName.native() == name.native() ? none : targetName;
    // Made in its place: a temporary would cost its paths' copies and frees once more.
    m_moves.emplace_back(folder, name, fileName, stamp, m_recorded++, proof, renamed, linkText);
    if (!m_file)
        return;
    m_file->append(Moved, [&](JournalFile::Writer &record) {
        record.u32(folder).path(name).nameText(fileName, name).i64(stamp.size).i64(stamp.modified);
        writeProof(record, proof);
        // Only a move under another name has the field.
        if (!renamed.empty())
            record.u8(TargetName).path(renamed);
        if (!linkText.empty())
            record.u8(LinkText).path(linkText);
    });
}

void RunJournal::inHand(std::uint32_t folder, const fs::path &name, const FileIdentity *before,
                        const fs::path &linkText)
{
    if (!m_file)
        return;
    m_file->append(FileInHand, [&](JournalFile::Writer &record) {
        record.u32(folder).path(name);
        if (before) {
            const FileSystem::Stamp stamp = before->stamp();
            record.u8(Before).i64(stamp.size).i64(stamp.modified);
            writeProof(record, identityProof(*before));
        }
        if (!linkText.empty())
            record.u8(LinkText).path(linkText);
    });
}

void RunJournal::inHand(const Move &move)
{
    if (m_file)
        write(MoveInHand, JournalFile::Writer().u32(move.record).data());
}

// Has to come after the addMove() or settled() records of the batch: parse() drops what is in hand
// at this record, so a crash after an early one would leave a moved file neither recorded nor in
// hand.
void RunJournal::batchDone()
{
    if (m_file)
        write(BatchDone, {});
}

void RunJournal::startUndo()
{
    if (m_file)
        write(UndoStarted, {});
}

void RunJournal::finishUndo()
{
    if (m_file)
        write(UndoEnded, {});
}

// Removing moves keeps their order but leaves gaps: with 0, 2 and 5 left, a search for 3 stops at
// 5 and gives null. The pointer leads into m_moves and does not survive a change of that list.
const RunJournal::Move *RunJournal::moveNumbered(std::uint32_t record) const
{
    // The moves are kept in the order of their numbers.
    const auto it = std::lower_bound(m_moves.begin(), m_moves.end(), record,
                                     [](const Move &m, std::uint32_t r) { return m.record < r; });
    return it != m_moves.end() && it->record == record ? &*it : nullptr;
}

void RunJournal::settled(const Move &move, bool back)
{
    if (!m_file)
        return;
    JournalFile::Writer record;
    record.u32(move.record);
    if (!back)
        record.u8(LeftBehind);
    write(Settled, record.data());
}

void RunJournal::finishRun(bool afterCrash)
{
    if (!m_file)
        return;
    JournalFile::Writer record;
    record.u32(m_recorded);
    if (afterCrash)
        record.u8(AfterCrash);
    write(Finished, record.data());
}

bool RunJournal::sync()
{
    if (!m_file)
        return m_error.isEmpty();
    QString error;
    int code = 0;
    if (m_file->sync(&error, &code)) {
        m_error.clear();
        m_errorCode = 0;
        return true;
    }
    m_errorCode = code;
    m_error = QStringLiteral("Can not write the record of this run to %1\n%2")
                  .arg(displayName(m_file->path()),
                       code == ENOSPC ? QStringLiteral("the disk holding it is full") : error);
    return false;
}

void RunJournal::keepOnly(const std::vector<bool> &keep, const std::vector<bool> &folderGone)
{
    std::vector<Move> kept;
    for (std::size_t i = 0; i < m_moves.size(); ++i) {
        // A move without a flag is dropped: three moves with the flags {true, false} leave only
        // the first.
        if (i < keep.size() && keep[i])
            kept.push_back(std::move(m_moves[i]));
    }
    m_moves = std::move(kept);
    // Folder indices stay valid: a folder that is gone is only no longer made by the run.
    for (std::size_t f = 0; f < m_folders.size() && f < folderGone.size(); ++f) {
        if (folderGone[f] && m_folders[f].created)
            forgetFolder(std::uint32_t(f));
    }
    finishUndo();
    if (m_moves.empty()) {
        // Written and synced before the file is let go, as neither call writes anything without
        // m_file.
        write(Undone, {});
        sync();
        m_file.reset();
        m_folders.clear();
        m_source.clear();
        return;
    }
    sync();
}

bool RunJournal::parse(const fs::path &file, RunJournal &journal, Summary &summary)
{
    const JournalFile::Contents contents = JournalFile::read(file);
    if (!contents.valid)
        return false;
    summary.damaged = contents.damaged;
    std::set<std::uint32_t> settled;
    std::set<std::uint32_t> leftBehind;
    bool undone = false;
    // Folders are known by their place among the folder records: after a damaged stretch,
    // which may have held one, a later folder's place is not known, and what names it is
    // not trusted (its file might be taken for one in another folder).
    std::size_t trustedFolders = std::size_t(-1);
    auto knownFolder = [&](std::uint32_t f) {
        return f < journal.m_folders.size() && f < trustedFolders;
    };
    for (const JournalFile::Record &record : contents.records) {
        if (record.afterDamage && trustedFolders == std::size_t(-1))
            trustedFolders = journal.m_folders.size();
        JournalFile::Reader in(record.payload);
        switch (record.type) {
        case Start:
            summary.started = QDateTime::fromMSecsSinceEpoch(in.i64());
            journal.m_source = in.path();
            break;
        case FolderMade: {
            const std::uint8_t flags = in.u8();
            const fs::path path = in.path();
            if (!in.ok())
                break;
            Proof proof;
            readProof(in, proof);
            journal.m_folders.push_back({path, (flags & 1) != 0, (flags & 2) != 0, proof});
            if (summary.destination.empty())
                summary.destination = (flags & 2) != 0 ? path : path.parent_path();
            break;
        }
        case FolderGone: {
            const std::uint32_t f = in.u32();
            if (in.ok() && f < journal.m_folders.size())
                journal.m_folders[f].created = false;
            break;
        }
        case Moved: {
            Move m;
            m.folder = in.u32();
            m.name = in.path();
            m.fileName = in.nameText(m.name);
            m.stamp.size = in.i64();
            m.stamp.modified = in.i64();
            readProof(in, m.proof, &m);
            m.record = journal.m_recorded++;
            if (in.ok() && knownFolder(m.folder))
                journal.m_moves.push_back(std::move(m));
            break;
        }
        case Settled: {
            const std::uint32_t r = in.u32();
            settled.insert(r);
            if (!in.atEnd() && in.u8() == LeftBehind)
                leftBehind.insert(r);
            break;
        }
        case Undone:
            undone = true;
            break;
        case Finished:
            journal.m_runFinished = true;
            in.u32();
            if (!in.atEnd() && in.u8() == AfterCrash)
                summary.stoppedByCrash = true;
            break;
        case FileInHand: {
            InHand h;
            h.folder = in.u32();
            h.name = in.path();
            h.stamp.size = -2; // not read
            readProof(in, h.proof, nullptr, &h.stamp, &h.linkText);
            h.known = h.stamp.size != -2;
            if (!h.known)
                h.stamp = {};
            if (in.ok() && knownFolder(h.folder))
                journal.m_inHand.push_back(std::move(h));
            break;
        }
        case MoveInHand:
            if (const std::uint32_t r = in.u32(); in.ok())
                journal.m_movesInHand.push_back(r);
            break;
        case BatchDone:
            journal.m_inHand.clear();
            journal.m_movesInHand.clear();
            break;
        case UndoStarted:
            journal.m_undoInterrupted = true;
            break;
        case UndoEnded:
            journal.m_undoInterrupted = false;
            journal.m_movesInHand.clear();
            break;
        default:
            break;
        }
    }
    summary.source = journal.m_source;
    summary.moved = int(journal.m_moves.size());
    summary.finished = journal.m_runFinished || undone;
    summary.undoInterrupted = journal.m_undoInterrupted && !undone;
    if (undone)
        journal.m_undoInterrupted = false;
    // A file in hand that is recorded as moved after all is no longer in hand; nor is a move
    // in hand that is settled.
    if (!journal.m_inHand.empty()) {
        std::set<std::pair<std::uint32_t, fs::path>> recorded;
        for (const Move &m : journal.m_moves)
            recorded.emplace(m.folder, m.name);
        std::erase_if(journal.m_inHand, [&](const InHand &h) {
            return recorded.count({h.folder, h.name}) != 0;
        });
    }
    std::erase_if(journal.m_movesInHand, [&](std::uint32_t r) { return settled.count(r) != 0; });
    for (const Move &m : journal.m_moves) {
        if (leftBehind.count(m.record) == 0)
            continue;
        if (summary.leftBehind++ == 0)
            summary.leftIn = journal.m_folders[m.folder].path;
    }
    if (undone || journal.m_source.empty())
        journal.m_moves.clear();
    std::erase_if(journal.m_moves, [&](const Move &m) { return settled.count(m.record) != 0; });
    summary.left = int(journal.m_moves.size());
    return true;
}

RunJournal RunJournal::load(FileSystem &fsys, const fs::path &file, bool evenIfEmpty)
{
    RunJournal journal;
    Summary summary;
    const bool parsed = parse(file, journal, summary);
    if (!parsed || (journal.m_moves.empty() && !evenIfEmpty)) {
        journal.m_moves.clear();
        return journal;
    }
    auto out = std::make_unique<JournalFile>();
    QString error;
    if (out->reopen(fsys, file, &error))
        journal.m_file = std::move(out);
    else
        journal.m_error = error;
    return journal;
}

RunJournal::Summary RunJournal::summaryOf(const fs::path &file)
{
    RunJournal journal;
    Summary summary;
    parse(file, journal, summary);
    return summary;
}
