// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "unfinishedrun.h"

#include "accounttext.h"
#include "fileidentity.h"
#include "filesystem.h"
#include "journalfile.h"
#include "linkrepair.h"
#include "movebatch.h"
#include "nativepath.h"

#include <QLocale>

namespace fs = std::filesystem;

namespace {

bool isAt(const fs::path &p, FileIdentity &id)
{
    return identityOf(p, id) == 0;
}

// Two links that name one place: a link's copy across file systems was given the text that
// leads from its folder where the original's led, so their texts differ.
bool sameWay(FileSystem &fsys, const fs::path &a, const fs::path &b)
{
    fs::path aText, bText, aFolder, bFolder;
    if (fsys.linkText(a, aText) != 0 || fsys.linkText(b, bText) != 0)
        return false;
    if (!aText.is_absolute() && fsys.realPath(a.parent_path(), aFolder) != 0)
        return false;
    if (!bText.is_absolute() && fsys.realPath(b.parent_path(), bFolder) != 0)
        return false;
    return (aFolder / aText).lexically_normal() == (bFolder / bText).lexically_normal();
}

// Two whole files of the same content, by the hash that proves the copies: a duplicate left
// by a move in hand, not another file that happens to have the name.
bool sameContent(FileSystem &fsys, const fs::path &a, const FileIdentity &aId, const fs::path &b,
                 const FileIdentity &bId)
{
    if (aId.kind == FileIdentity::Kind::Link && bId.kind == aId.kind)
        return sameWay(fsys, a, b);
    if (aId.kind != bId.kind || aId.size != bId.size)
        return false;
    ContentHash ha, hb;
    fsys.prepareReadBack(a);
    fsys.prepareReadBack(b);
    return fsys.readBack(a, ha) == 0 && fsys.readBack(b, hb) == 0 && ha == hb;
}

// Where each file in hand of an unfinished run is, as the run left it.
struct Whereabouts
{
    bool atSource = false;
    bool atTarget = false;
    FileIdentity source;
    FileIdentity target;
};

Whereabouts whereabouts(const fs::path &source, const fs::path &target)
{
    Whereabouts w;
    w.atSource = isAt(source, w.source);
    w.atTarget = isAt(target, w.target);
    return w;
}

// Whether what is at a move's source may be the file an undo moved back there.
bool movedBack(const RunJournal::Move &m, const FileIdentity &now)
{
    return mayBeTheSame(m.proof, now) && (m.stamp.size < 0 || now.stamp() == m.stamp);
}

// The folders the run made that nothing is left in (its copies taken back), newest first so
// that a group folder goes before the root it was made in; a folder put in the place of the
// run's own is not the run's to remove.
int removeEmptyFolders(FileSystem &fsys, RunJournal &journal)
{
    int removed = 0;
    const std::vector<RunJournal::Folder> &folders = journal.folders();
    for (std::size_t f = folders.size(); f-- > 0;) {
        FileIdentity now;
        if (folders[f].created && identityOf(folders[f].path, now) == 0 &&
            mayBeTheSame(folders[f].proof, now) && fsys.removeFolder(folders[f].path) == 0) {
            journal.forgetFolder(std::uint32_t(f));
            ++removed;
        }
    }
    return removed;
}

// What the run would have done at its end: its moved links pointed at the new places of their
// files, which moved in the same run (an undo does the same for the links it takes back).
// Files of the batch in hand that stayed at their sources (stayed) are where links to them
// lead. The names of the links it could not point at their files are returned.
QStringList repointLinks(FileSystem &fsys, const RunJournal &journal,
                         const std::vector<fs::path> &stayed)
{
    fs::path realSource;
    if (fsys.realPath(journal.sourceFolder(), realSource) != 0)
        return {};
    LinkRepair links(fsys);
    for (const fs::path &name : stayed)
        links.fileMoved(realSource / name, realSource / name);
    fs::path text;
    const std::vector<RunJournal::Move> &moves = journal.moves();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const fs::path target = journal.targetOf(moves[i]);
        links.fileMoved(realSource / moves[i].name, target);
        if (fsys.linkText(target, text) == 0)
            links.addLink(target, realSource, i);
    }
    QStringList lost;
    for (const std::size_t tag : links.repair())
        lost << moves[tag].fileName();
    return lost;
}

} // namespace

std::optional<UnfinishedRun> UnfinishedRun::of(FileSystem &fsys, const fs::path &file,
                                               bool heldHere)
{
    const RunJournal::Summary summary = RunJournal::summaryOf(file);
    if (summary.finished && !summary.undoInterrupted)
        return std::nullopt;
    if (!heldHere && JournalFile::inUse(file))
        return std::nullopt;
    if (summary.source.empty()) {
        // Nothing it names can be moved; the user hears of it all the same.
        const JournalFile::Contents contents = JournalFile::read(file);
        UnfinishedRun run;
        run.m_kind = Kind::Unreadable;
        run.m_file = file;
        run.m_unreadable =
            contents.length == 0
                ? QStringLiteral("it is empty, so the run stopped before it moved a file")
            : contents.otherVersion ? QStringLiteral("it was written by another version of Frondel")
            : contents.valid        ? QStringLiteral("the start of the run in it is damaged")
                                    : QStringLiteral("it is not a record of a sorting");
        return run;
    }
    const RunJournal journal = RunJournal::load(fsys, file, true);
    UnfinishedRun run;
    run.m_kind = summary.finished ? Kind::Undo : Kind::Run;
    run.m_file = file;
    run.m_started = summary.started;
    run.m_destination = summary.destination;
    run.m_damaged = summary.damaged;
    if (run.m_kind == Kind::Run) {
        run.m_moved = int(journal.moves().size());
        for (const RunJournal::InHand &h : journal.filesInHand()) {
            const Whereabouts w = whereabouts(journal.sourceFolder() / h.name,
                                              journal.folders()[h.folder].path / h.name);
            run.m_moved += w.atTarget && !w.atSource && h.mayBe(w.target) ? 1 : 0;
            // Whole at both places, as far as their kinds and lengths tell (a link's copy
            // has a text of its own): the content is compared when the run is settled, not to
            // keep the question waiting.
            run.m_copied += w.atTarget && w.atSource && w.target.kind == w.source.kind &&
                                    (w.target.size == w.source.size ||
                                     w.target.kind == FileIdentity::Kind::Link)
                                ? 1
                                : 0;
        }
    } else {
        run.m_moved = summary.moved - summary.left;
        for (const std::uint32_t r : journal.movesInHand()) {
            if (const RunJournal::Move *m = journal.moveNumbered(r)) {
                const Whereabouts w = whereabouts(journal.sourceOf(*m), journal.targetOf(*m));
                run.m_moved += w.atSource && !w.atTarget && movedBack(*m, w.source) ? 1 : 0;
            }
        }
    }
    return run;
}

QString UnfinishedRun::question() const
{
    if (m_kind == Kind::Unreadable)
        return QStringLiteral("The record of a sorting, %1, can not be read: %2. What it moved is "
                              "not known, so neither choice moves a file.")
            .arg(displayName(m_file.filename()), m_unreadable);
    const QString date = QLocale().toString(m_started, QLocale::ShortFormat);
    const QString folder = m_destination.empty()
                               ? QStringLiteral("a folder its record no longer names")
                               : displayName(m_destination);
    // What cannot be read is not guessed at: only the files the record still names are
    // moved by either choice.
    const QString damage =
        m_damaged ? QStringLiteral(" Part of its record is damaged: files it no longer names "
                                   "stay where they are.")
                  : QString();
    const QString files = m_moved == 1 ? QStringLiteral("1 file was")
                                       : QStringLiteral("%1 files were").arg(countText(m_moved));
    if (m_kind == Kind::Run) {
        const QString start =
            QStringLiteral("The sorting of %1 into %2 did not finish: ").arg(date, folder);
        const QString copied = m_copied == 1 ? QStringLiteral("1 file")
                                             : QStringLiteral("%1 files").arg(countText(m_copied));
        // Stopped while its first copies were being written: only half-made ones, if any.
        if (m_copied == 0 && m_moved == 0)
            return start + QStringLiteral("no file was moved or copied whole yet.") + damage;
        if (m_copied == 0)
            return start + QStringLiteral("%1 moved.").arg(files) + damage;
        if (m_moved == 0)
            return start + QStringLiteral("%1 copied, none deleted yet.").arg(copied) + damage;
        return start +
               QStringLiteral("%1 moved, and %2 more copied, not yet deleted.")
                   .arg(files, m_copied == 1 ? QStringLiteral("1") : countText(m_copied)) +
               damage;
    }
    return QStringLiteral("The undo of the sorting of %1 into %2 did not finish: %3 moved back.")
               .arg(date, folder, files) +
           damage;
}

bool UnfinishedRun::settle(FileSystem &fsys, Choice choice, QString *error,
                           RunJournal *settledJournal, OrganizeReport *putBack) const
{
    OrganizeReport back;
    back.kind = OrganizeReport::Kind::Undo;
    // What Keep finished: the moves of the batch in hand, and the links it could not mend.
    OrganizeReport kept;
    kept.kind = OrganizeReport::Kind::Kept;
    if (m_kind == Kind::Unreadable) {
        // Kept byte for byte, for a look later; only its name changes.
        fs::path aside = m_file;
        aside += ".unreadable";
        std::error_code ec;
        fs::rename(m_file, aside, ec);
        if (ec && error)
            *error = QString::fromLocal8Bit(ec.message());
        if (!ec)
            fs::remove(JournalFile::lockOf(m_file), ec);
        return !fs::exists(m_file);
    }
    RunJournal journal = RunJournal::load(fsys, m_file, true);
    // Without a journal to write, the files are put right all the same: nothing here needs
    // the record to be safe, and the moves settled are left out in memory.
    const bool writable = journal.onDisk();
    if (!writable && journal.sourceFolder().empty()) {
        if (error)
            *error = journal.error();
        return false;
    }
    std::vector<bool> keep(journal.moves().size(), true);
    // A run leaves its half-made copies in the group folders, an undo in the source folder.
    MoveBatch::removeStaleTemporaries(fsys, journal.sourceFolder());
    for (const RunJournal::Folder &folder : journal.folders()) {
        if (!folder.root)
            MoveBatch::removeStaleTemporaries(fsys, folder.path);
    }

    if (m_kind == Kind::Run) {
        // A file in hand is moved when it is at its target only, or whole at both places and
        // the copy at the source goes; with Undo the copy at the target goes instead.
        std::vector<fs::path> stayed;
        for (const RunJournal::InHand &h : journal.filesInHand()) {
            const fs::path source = journal.sourceFolder() / h.name;
            const fs::path target = journal.folders()[h.folder].path / h.name;
            const Whereabouts w = whereabouts(source, target);
            if (!w.atTarget) {
                stayed.push_back(h.name);
                continue;
            }
            // A link's text at its source, which its copy across file systems does not keep,
            // is the one its undo gives back.
            const bool link = w.target.kind == FileIdentity::Kind::Link;
            fs::path text = h.linkText;
            if (link && text.empty())
                fsys.linkText(w.atSource ? source : target, text);
            if (w.atSource) {
                if (!sameContent(fsys, source, w.source, target, w.target)) {
                    stayed.push_back(h.name);
                    continue; // another file has the name at the target
                }
                if (choice == Choice::Undo) {
                    back.copiesDeleted += fsys.removeFile(target) == 0 ? 1 : 0;
                    continue;
                }
                if (fsys.removeFile(source) != 0) {
                    stayed.push_back(h.name);
                    continue;
                }
            }
            // Recorded as the file was before its move, so that the undo, now or later, takes
            // back only that file: one put under its name since stays, and is told.
            FileSystem::Stamp stamp = h.stamp;
            RunJournal::Proof proof = h.proof;
            if (!h.known) { // a journal of an older version: the file as it is now
                fsys.stamp(target, stamp);
                proof = identityProof(w.target);
            }
            // A link's number tells nothing (see OrganizeRun::moved).
            journal.addMove(h.folder, h.name, displayName(h.name), stamp,
                            link ? RunJournal::Proof() : proof, {}, text);
            // Its copy finished here: the source deleted now.
            kept.moved += w.atSource ? 1 : 0;
        }
        journal.batchDone();
        if (choice == Choice::Undo)
            back.folders = removeEmptyFolders(fsys, journal);
        else
            kept.lostLinks = repointLinks(fsys, journal, stayed);
        journal.finishRun(true);
    } else {
        // A move of the undo in hand is back when the file is at its source only, or whole at
        // both places: the copy in the group folder goes then, whatever the choice.
        for (const std::uint32_t r : journal.movesInHand()) {
            const RunJournal::Move *m = journal.moveNumbered(r);
            if (!m)
                continue;
            const fs::path source = journal.sourceOf(*m);
            const fs::path target = journal.targetOf(*m);
            const Whereabouts w = whereabouts(source, target);
            // Another file at the source is not the one the undo moved: the move stays in
            // the journal, and the undo that follows tells why it is left.
            if (!w.atSource || (!w.atTarget && !movedBack(*m, w.source)))
                continue;
            if (w.atTarget && (!sameContent(fsys, source, w.source, target, w.target) ||
                               fsys.removeFile(target) != 0))
                continue;
            journal.settled(*m);
            keep[std::size_t(m - journal.moves().data())] = false;
            ++back.moved;
        }
        journal.batchDone();
        if (writable)
            journal.finishUndo();
        else
            journal.keepOnly(keep, {});
    }
    back.total = back.moved;
    kept.total = kept.moved;
    if (putBack)
        *putBack = choice == Choice::Keep && m_kind == Kind::Run ? kept : back;
    const bool written = journal.sync();
    if (!written && error)
        *error = journal.error();
    if (settledJournal)
        *settledJournal = std::move(journal);
    return written;
}
