// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "undorun.h"

#include "destination.h"
#include "fileidentity.h"
#include "filelist.h"
#include "filesystem.h"
#include "linkrepair.h"
#include "movebatch.h"
#include "nativepath.h"
#include "runjournal.h"
#include "sortingsession.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

bool sameFolder(const RunJournal::Folder &folder)
{
    FileIdentity now;
    return identityOf(folder.path, now) != 0 || mayBeTheSame(folder.proof, now);
}

} // namespace

struct UndoRun::State
{
    // As in the run, every move back is taken relative to the two folders, held open.
    HeldFolder sourceFolder;
    RecentFolders groupFolders;
    // What finish() leaves in the journal: the moves not settled, and which folders are gone.
    std::vector<bool> keep;
    std::vector<bool> gone;
    // Which moves were taken back, and which of those were links.
    std::vector<char> back;
    std::vector<std::size_t> linksBack;
};

UndoRun::UndoRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer)
    : MoveRun(session, fs, observer, OrganizeReport::Kind::Undo), m_state(std::make_unique<State>())
{}

UndoRun::~UndoRun() = default;

int UndoRun::count() const
{
    return int(m_session.journal().moves().size());
}

QString UndoRun::fileName(int row) const
{
    return m_session.journal().moves()[std::size_t(row)].fileName();
}

bool UndoRun::begin()
{
    if (!m_session.history().catchUp())
        return false;
    const RunJournal &journal = m_session.journal();
    // After a restart nothing is listed yet: the file list shows the run's source folder,
    // where the files come back to.
    FileList &files = m_session.files();
    if (files.sourceNativePath().empty())
        files.setSource(displayName(journal.sourceFolder()), journal.sourceFolder());
    return true;
}

void UndoRun::startMoves()
{
    State &st = *m_state;
    // A killed undo leaves its half-made copies in the source folder, where no run looks.
    MoveBatch::removeStaleTemporaries(m_fs, m_session.journal().sourceFolder());
    st.sourceFolder = HeldFolder(m_session.journal().sourceFolder());
    st.keep.assign(std::size_t(count()), true);
    st.back.assign(std::size_t(count()), 0);
    m_session.journal().startUndo();
}

// The bytes of the moves back from group folders on another disk than the source folder, as
// the journal tells their sizes: only those are copies.
std::uint64_t UndoRun::bytesToCopy()
{
    const RunJournal &journal = m_session.journal();
    FileIdentity source;
    if (identityOf(journal.sourceFolder(), source) != 0)
        return 0;
    std::vector<signed char> across(journal.folders().size(), -1); // per folder, when known
    std::uint64_t bytes = 0;
    FileIdentity id;
    for (const RunJournal::Move &m : journal.moves()) {
        signed char &a = across[m.folder];
        if (a < 0)
            a = identityOf(journal.folders()[m.folder].path, id) == 0 && id.volume != source.volume;
        if (a == 0)
            continue;
        if (m.stamp.size >= 0)
            bytes += std::uint64_t(m.stamp.size);
        else if (identityOf(journal.targetOf(m), id) == 0 && id.kind == FileIdentity::Kind::File)
            bytes += id.size;
    }
    return bytes;
}

void UndoRun::announce(int from, int to)
{
    RunJournal &journal = m_session.journal();
    for (int row = from; row < to; ++row)
        journal.inHand(journal.moves()[std::size_t(row)]);
}

void UndoRun::announceAgain(std::size_t row)
{
    RunJournal &journal = m_session.journal();
    journal.inHand(journal.moves()[row]);
}

std::optional<SkipReason> UndoRun::whyNotBack(const RunJournal::Move &m, const fs::path &target)
{
    FileIdentity now;
    if (identityOf(target, now) != 0)
        return std::nullopt; // nothing there: the batch tells it
    const auto sameBytes = [&] {
        if (!m.proof.hashed)
            return false;
        m_fs.prepareReadBack(target);
        ContentHash hash;
        return m_fs.readBack(target, hash) == 0 && hash == m.proof.hash;
    };
    if (!mayBeTheSame(m.proof, now)) {
        // A copy onto a disk whose file numbers are handed out afresh (a FUSE disk such as
        // sshfs numbers a file anew once the kernel has forgotten it) is still the copy the
        // run proved when it has its size, its time and its bytes.
        if (m.stamp.size >= 0 && now.stamp() == m.stamp && sameBytes())
            return std::nullopt;
        return SkipReason::Replaced;
    }
    if (m.stamp.size < 0)
        return std::nullopt;
    if (now.stamp() == m.stamp)
        return std::nullopt;
    // Touched, or copied back by a backup tool: still the same bytes, as the copy was proved.
    if (sameBytes())
        return std::nullopt;
    return SkipReason::Changed;
}

void UndoRun::moveRow(int row, MoveBatch &batch)
{
    State &st = *m_state;
    const RunJournal &journal = m_session.journal();
    const RunJournal::Move &m = journal.moves()[std::size_t(row)];
    // Only the very file the run moved goes back: another one put under its name, or one
    // changed since, stays.
    if (const std::optional<SkipReason> why = whyNotBack(m, journal.targetOf(m))) {
        skip(row, *why);
        settled(std::size_t(row));
        return;
    }
    const HeldFolder &groupFolder = st.groupFolders.get(journal.folders()[m.folder].path);
    batch.add(groupFolder, st.sourceFolder, m.nameThere(), m.name, std::size_t(row));
}

void UndoRun::moved(std::size_t row, const FileSystem::MoveResult &result)
{
    m_state->back[row] = 1;
    if (result.link)
        m_state->linksBack.push_back(row);
}

void UndoRun::settled(std::size_t row)
{
    // Settled moves leave the journal: taken back, or left where they are with a reason.
    m_state->keep[row] = false;
    RunJournal &journal = m_session.journal();
    journal.settled(journal.moves()[row], m_state->back[row] != 0);
}

void UndoRun::endMoves()
{
    repointLinks();
    // The folders the run made go again when nothing is left in them; a folder still holding
    // a file (a file of the user's, one not taken back) stays. Newest first, so that a folder
    // goes before the one it was made in.
    const std::vector<RunJournal::Folder> &folders = m_session.journal().folders();
    std::vector<bool> &gone = m_state->gone;
    gone.assign(folders.size(), false);
    for (std::size_t f = folders.size(); f-- > 0;) {
        // A folder put in the place of the run's own is not the undo's to remove.
        if (folders[f].created && !folders[f].root && sameFolder(folders[f]) &&
            m_fs.removeFolder(folders[f].path) == 0) {
            gone[f] = true;
            ++m_report.folders;
        }
    }
}

// The run pointed its links at the new places of their files; once the files are back, a link
// that went back with them, or one that stays in a group folder, leads nowhere unless it is
// pointed at them again.
void UndoRun::repointLinks()
{
    State &st = *m_state;
    const RunJournal &journal = m_session.journal();
    const std::vector<RunJournal::Move> &moves = journal.moves();
    LinkRepair links(m_fs);
    for (const std::size_t row : st.linksBack)
        links.addLink(journal.sourceOf(moves[row]), journal.folders()[moves[row].folder].path, row,
                      moves[row].linkText());
    // A link not taken back (its name taken at the source, changed, not reached) is still
    // where the run put it.
    fs::path text;
    for (std::size_t row = 0; row < moves.size(); ++row) {
        if (!st.back[row] && m_fs.linkText(journal.targetOf(moves[row]), text) == 0)
            links.addLink(journal.targetOf(moves[row]), {}, row);
    }
    if (!links.hasLinks())
        return;
    std::vector<fs::path> realFolders(journal.folders().size());
    for (std::size_t f = 0; f < realFolders.size(); ++f)
        m_fs.realPath(journal.folders()[f].path, realFolders[f]);
    for (std::size_t row = 0; row < moves.size(); ++row) {
        const fs::path &folder = realFolders[moves[row].folder];
        if (st.back[row] && !folder.empty())
            links.fileMoved(folder / journal.targetOf(moves[row]).filename(),
                            journal.sourceOf(moves[row]));
    }
    for (const std::size_t row : links.repair())
        m_report.lostLinks.append(moves[row].fileName());
}

void UndoRun::settle()
{
    State &st = *m_state;
    RunJournal &journal = m_session.journal();
    const std::vector<RunJournal::Folder> &folders = journal.folders();
    // The root the session made goes too when the undo left it empty; only here, once the
    // lists were read, so that reading them did not meet a root that is gone. Without it the
    // destination is no longer there to sort into.
    for (std::size_t f = 0; f < folders.size() && f < st.gone.size(); ++f) {
        if (folders[f].root && folders[f].created && sameFolder(folders[f]) &&
            m_fs.removeFolder(folders[f].path) == 0) {
            st.gone[f] = true;
            Destination &dest = m_session.dest();
            if (dest.usable() && dest.destRootNative().parent_path() == folders[f].path)
                dest.forgetRoot();
        }
    }
    if (!st.keep.empty())
        journal.keepOnly(st.keep, st.gone);
    m_session.history().journalSettled();
}
