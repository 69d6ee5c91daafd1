// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "keepbothrun.h"

#include "filesystem.h"
#include "messagesink.h"
#include "movebatch.h"
#include "nameclash.h"
#include "nativepath.h"
#include "runjournal.h"
#include "sortingsession.h"

#include <set>

namespace fs = std::filesystem;

namespace {

// Numbers a file tries before it fails: far more than any folder holds of one name.
constexpr int LastNumber = 9999;

} // namespace

struct KeepBothRun::State
{
    std::vector<NameClash> files;
    std::vector<int> number;    // per row: the number of the name tried last
    std::vector<fs::path> name; // per row: that name
    HeldFolder sourceFolder;
    RecentFolders groupFolders;
    std::set<fs::path::string_type> receiving;
};

KeepBothRun::KeepBothRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer,
                         std::vector<NameClash> different, std::vector<NameClash> identical)
    : MoveRun(session, fs, observer, OrganizeReport::Kind::KeepBoth),
      m_state(std::make_unique<State>())
{
    m_state->files = std::move(different);
    m_report.identical = std::move(identical);
}

KeepBothRun::~KeepBothRun() = default;

int KeepBothRun::count() const
{
    return int(m_state->files.size());
}

QString KeepBothRun::fileName(int row) const
{
    return m_state->files[std::size_t(row)].fileName;
}

// The moves belong to the run that left the files: its journal must still be the session's.
bool KeepBothRun::begin()
{
    const RunJournal &journal = m_session.journal();
    for (const NameClash &c : m_state->files) {
        if (journal.sourceFolder().empty() || journal.sourceFolder() / c.name != c.source ||
            c.journalFolder >= journal.folders().size() ||
            journal.folders()[c.journalFolder].path != c.folder) {
            m_session.messages().showMessage(
                QStringLiteral("The run that left these files is no longer the last one; "
                               "nothing was moved."),
                oopsTitle());
            return false;
        }
    }
    return !m_state->files.empty();
}

void KeepBothRun::startMoves()
{
    State &st = *m_state;
    st.sourceFolder = HeldFolder(m_session.journal().sourceFolder());
    st.number.assign(st.files.size(), 1);
    st.name.assign(st.files.size(), {});
}

bool KeepBothRun::tryAgain(std::size_t row)
{
    return m_state->number[row] < LastNumber;
}

void KeepBothRun::moveRow(int row, MoveBatch &batch)
{
    State &st = *m_state;
    const NameClash &c = st.files[std::size_t(row)];
    int &n = st.number[std::size_t(row)];
    fs::path &name = st.name[std::size_t(row)];
    // The first number whose name is free now; one taken before the move lands is the
    // batch's to find, and the next number is tried then.
    bool taken = true;
    do {
        name = numberedName(c.name, ++n);
        taken = m_fs.entryKind(c.folder / name) != FileSystem::EntryKind::None;
    } while (taken && n < LastNumber);
    if (taken) {
        fail(row, QStringLiteral("no free name up to \"%1\"").arg(displayName(name)));
        return;
    }
    batch.add(st.sourceFolder, st.groupFolders.get(c.folder), c.name, name, std::size_t(row));
}

void KeepBothRun::moved(std::size_t row, const FileSystem::MoveResult &result)
{
    State &st = *m_state;
    const NameClash &c = st.files[row];
    m_session.journal().addMove(c.journalFolder, c.name, c.fileName, result.stamp,
                                moveProof(result), st.name[row]);
    st.receiving.insert(c.folder.native());
}

void KeepBothRun::endMoves()
{
    m_session.journal().finishRun();
    m_session.history().endJournal();
    m_report.folders = int(m_state->receiving.size());
}
