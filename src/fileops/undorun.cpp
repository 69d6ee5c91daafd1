#include "undorun.h"

#include "filesystem.h"
#include "messagesink.h"
#include "movebatch.h"
#include "runjournal.h"
#include "runmonitor.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

struct UndoRun::State
{
    OrganizeContext &ctx;
    RunJournal &journal;
    OrganizeReport report;
    bool ready = false;
    // What finish() leaves in the journal; the journal itself stays as it is while the
    // moves run, since the window reads its names.
    std::vector<bool> keep;
    std::vector<bool> gone;
};

UndoRun::UndoRun(OrganizeContext &ctx, RunJournal &journal)
    : m_state(std::make_unique<State>(State{ctx, journal, {}, false, {}, {}}))
{
    m_state->report.kind = OrganizeReport::Kind::Undo;
}

UndoRun::~UndoRun() = default;

bool UndoRun::prepare()
{
    State &st = *m_state;
    st.ready = !st.journal.isEmpty();
    st.report.total = st.ready ? int(st.journal.moves().size()) : 0;
    return st.ready;
}

int UndoRun::count() const
{
    return int(m_state->journal.moves().size());
}

const QString &UndoRun::fileName(int row) const
{
    return m_state->journal.moves()[size_t(row)].fileName;
}

void UndoRun::moveFiles(RunMonitor &monitor,
                        const std::function<void(int value, int maximum)> &rowStarted)
{
    State &st = *m_state;
    if (!st.ready)
        return;
    RunJournal &journal = st.journal;
    OrganizeReport &report = st.report;
    const std::vector<RunJournal::Move> &moves = journal.moves();
    const int n = int(moves.size());
    monitor.setTotal(n);

    // Settled moves leave the journal: taken back, or left where they are with a reason.
    std::vector<bool> &keep = st.keep;
    keep.assign(size_t(n), true);
    RunOutcomes outcomes;
    auto &failures = outcomes.failures;
    auto &skips = outcomes.skips;
    MoveBatch batch(st.ctx.fs, [&](std::size_t i, const FileSystem::MoveResult &result) {
        keep[i] = false;
        switch (result.status) {
        case FileSystem::MoveStatus::Moved:
            ++report.moved;
            break;
        case FileSystem::MoveStatus::SourceMissing:
            skips.emplace_back(int(i), SkipReason::SourceGone);
            break;
        case FileSystem::MoveStatus::TargetExists:
            skips.emplace_back(int(i), SkipReason::NameTaken);
            break;
        case FileSystem::MoveStatus::Failed:
            failures.emplace_back(int(i), result.error);
            break;
        }
    });
    // A killed undo leaves its half-made copies in the source folder, where no run looks.
    MoveBatch::removeStaleTemporaries(st.ctx.fs, journal.sourceFolder());
    // As in the run, every move back is taken relative to the two folders, held open.
    const HeldFolder sourceFolder(journal.sourceFolder());
    RecentFolders groupFolders;
    int i = 0;
    for (; i < n; ++i) {
        if (monitor.cancelRequested())
            break;
        monitor.setPosition(i + 1);
        if (rowStarted)
            rowStarted(i + 1, n);
        const RunJournal::Move &m = moves[size_t(i)];
        try {
            const HeldFolder &groupFolder = groupFolders.get(journal.folders()[m.folder].path);
            batch.add(groupFolder, sourceFolder, m.name, size_t(i));
        } catch (const RunCancelled &) {
            break;
        }
    }
    batch.commit();
    report.cancelled = i < n;

    // The folders the run made go again when nothing is left in them; a folder still holding
    // a file (a file of the user's, one not taken back) stays.
    const std::vector<RunJournal::Folder> &folders = journal.folders();
    std::vector<bool> &gone = st.gone;
    gone.assign(folders.size(), false);
    for (std::size_t f = 0; f < folders.size(); ++f) {
        if (!folders[f].created)
            continue;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(folders[f].path, ec)) &&
            fs::remove(folders[f].path, ec)) {
            gone[f] = true;
            ++report.folders;
        }
    }

    std::move(outcomes).addTo(
        report, [&moves](int r) -> const QString & { return moves[size_t(r)].fileName; });
    report.notReached = n - report.moved - report.skipped - report.failed;
}

void UndoRun::readLists()
{
    if (m_state->ready)
        m_lists.read(m_state->ctx);
}

OrganizeReport UndoRun::finish()
{
    State &st = *m_state;
    if (st.ready) {
        if (!st.keep.empty())
            st.journal.keepOnly(st.keep, st.gone);
        m_lists.apply(st.ctx);
        if (st.ctx.observer)
            st.ctx.observer->finished();
    }
    if (st.report.failed > 0)
        st.ctx.messages.showMessage(failureText(st.report), oopsTitle());
    return std::move(st.report);
}

OrganizeReport UndoLastRun(OrganizeContext &ctx, RunJournal &journal)
{
    UndoRun run(ctx, journal);
    return runOnThisThread(run, ctx.observer);
}
