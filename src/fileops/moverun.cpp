// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "moverun.h"

#include "accounttext.h"
#include "messagesink.h"
#include "movebatch.h"
#include "organizeobserver.h"
#include "runjournal.h"
#include "runmonitor.h"
#include "sortingsession.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

// How many lines of failures the closing message holds, and how many files of one shared
// reason it names.
constexpr int NamedFailures = 5;
constexpr int NamedPerReason = 3;
// The rows of one batch: before a batch begins, the journal says durably which files it has
// in hand, and after it its moves are recorded; one sync per batch (and one at the end),
// never per file.
constexpr int RowsPerBatch = 4096;
// At most so many copies wait on past the end of their batch for later files of their folder
// (under 200 bytes each in memory, 50 MB in all): a run whose groups are spread through a list
// of millions proves the others at their batch's end, as if no later file went into their
// folder.
constexpr std::size_t MostWaitingOn = 262144;

} // namespace

int OrganizeReport::skippedFor(SkipReason reason) const
{
    return int(std::count_if(skips.begin(), skips.end(),
                             [reason](const SkippedFile &s) { return s.reason == reason; }));
}

std::vector<FailureGroup> failureGroups(const OrganizeReport &report)
{
    std::vector<FailureGroup> groups;
    QHash<QString, std::size_t> byReason;
    for (qsizetype i = 0; i < report.failures.size(); ++i) {
        // A report made by hand may carry the lines alone: each is then a reason of its own.
        const QString reason = report.failureReasons.value(i, report.failures[i]);
        auto it = byReason.constFind(reason);
        if (it == byReason.constEnd()) {
            it = byReason.insert(reason, groups.size());
            groups.push_back({reason, {}, {}});
        }
        FailureGroup &g = groups[*it];
        const QString &line = report.failures[i];
        g.lines.append(line);
        g.names.append(
            line.endsWith(QStringLiteral(": ") + reason) ? line.chopped(reason.size() + 2) : line);
    }
    return groups;
}

QString shortNameList(const QStringList &names)
{
    QString shown = names.mid(0, NamedPerReason).join(QStringLiteral(", "));
    if (names.size() > NamedPerReason)
        shown += QStringLiteral(" and %1 more").arg(names.size() - NamedPerReason);
    return shown;
}

QString failureText(const OrganizeReport &report)
{
    const QString moved = report.kind == OrganizeReport::Kind::Undo ? QStringLiteral("moved back")
                                                                    : QStringLiteral("moved");
    QString text = report.failed == 1
                       ? QStringLiteral("1 file could not be %1:").arg(moved)
                       : QStringLiteral("%1 files could not be %2:").arg(report.failed).arg(moved);
    // One line per reason that several files share, naming a few of them; one line for each
    // other file; and only so many lines.
    int lines = 0;
    qsizetype untold = 0;
    for (const FailureGroup &g : failureGroups(report)) {
        const qsizetype n = g.lines.size();
        if (lines == NamedFailures) {
            untold += n;
            continue;
        }
        ++lines;
        if (n == 1) {
            text += u'\n' + g.lines.front();
            continue;
        }
        text += QStringLiteral("\n%1 files: %2 (%3)").arg(n).arg(g.reason, shortNameList(g.names));
    }
    if (untold > 0)
        text += QStringLiteral("\nand %1 more").arg(untold);
    return text;
}

MoveRun::MoveRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer,
                 OrganizeReport::Kind kind)
    : m_session(session), m_fs(fs), m_observer(observer)
{
    m_report.kind = kind;
}

MoveRun::~MoveRun() = default;

bool MoveRun::prepare()
{
    m_ready = begin();
    m_report.total = m_ready ? count() : 0;
    return m_ready;
}

void MoveRun::moveFiles(RunMonitor &monitor, const RowStarted &rowStarted)
{
    if (!m_ready)
        return;
    m_monitor = &monitor;
    const int n = count();
    monitor.setTotal(n);
    startMoves();
    monitor.setBytesTotal(bytesToCopy());
    MoveBatch batch(m_fs, [this](std::size_t row, const FileSystem::MoveResult &result) {
        record(row, result);
    });
    bool checkStopped = false; // copies were taken back unread
    batch.setChecking(
        [&](std::size_t done, std::size_t files, std::uint64_t doneBytes, std::uint64_t bytes) {
            checkpoint();
            if (done == 0 && files > 0)
                monitor.startCheck(files, bytes);
            monitor.setChecked(done, doneBytes);
            if (done == files) {
                monitor.endCheck();
                return true;
            }
            const bool goOn = !monitor.checkCancelled();
            checkStopped = checkStopped || !goOn;
            return goOn;
        });

    RunJournal &journal = m_session.journal();
    const bool undoing = m_report.kind == OrganizeReport::Kind::Undo;
    bool unrecorded = false;
    int i = 0;
    for (; i < n; ++i) {
        checkpoint();
        if (monitor.cancelRequested())
            break;
        // A journal that can no longer be written stops the run: what moved after would be
        // beyond an undo. An undo goes on: what it takes back needs no undo, and a crash
        // meanwhile costs nothing (every file is whole at one of its two places, and the
        // settling after it checks each), so a full disk does not keep the files from coming
        // back. Its journal is written again at the next batch.
        if (i % RowsPerBatch == 0) {
            if (i > 0) {
                std::size_t waiting = 0;
                batch.commit([&](std::size_t row) {
                    if (waiting == MostWaitingOn || !waitsForLater(row, i))
                        return false;
                    ++waiting;
                    return true;
                });
                journal.batchDone();
                // Still in hand: a crash leaves them whole at both places, to be settled.
                for (const std::size_t row : batch.waitingTags())
                    announceAgain(row);
            }
            announce(i, std::min(n, i + RowsPerBatch));
            checkpoint();
            if (!journal.sync() && !undoing) {
                unrecorded = true;
                m_report.recordError = journal.diskFull()
                                           ? QStringLiteral("the disk holding it is full")
                                           : journal.error().section(u'\n', 1);
                break;
            }
        }
        monitor.setPosition(i + 1);
        if (rowStarted)
            rowStarted(i + 1, n);
        try {
            moveRow(i, batch);
        } catch (const RunCancelled &) {
            // The copy in hand is removed again; its file stays untouched at its source.
            break;
        }
    }
    // The copies of the rows before the one in hand are finished either way (unless the run
    // was abandoned: then nothing is).
    checkpoint();
    batch.commit();
    journal.batchDone();
    // Rows whose name was taken meanwhile, each under its next name, until none is left.
    bool stopped = false;
    while (!m_again.empty() && !stopped) {
        const std::vector<std::size_t> again = std::exchange(m_again, {});
        for (const std::size_t row : again) {
            checkpoint();
            if ((stopped = monitor.cancelRequested()))
                break;
            try {
                moveRow(int(row), batch);
            } catch (const RunCancelled &) {
                stopped = true;
                break;
            }
        }
        checkpoint();
        batch.commit();
        journal.batchDone();
    }
    checkpoint();
    // Ended early by the user's cancel, or stopped by the journal: the account says which.
    const bool early = i < n || stopped;
    m_report.cancelled = early && monitor.cancelRequested() && !unrecorded;
    m_report.stopped = early && !m_report.cancelled;
    endMoves();
    // The account tells a record that stopped the run; a box tells one that failed after.
    if (!journal.sync() && !unrecorded)
        m_report.error = journal.error();
    account();

    m_report.cancelled = m_report.cancelled || checkStopped;
    monitor.setMovesEnded();
}

void MoveRun::checkpoint() const
{
    if (m_monitor && m_monitor->abandoned())
        throw RunAbandoned{};
}

void MoveRun::record(std::size_t row, const FileSystem::MoveResult &result)
{
    // A result that comes back after the run was abandoned is left as a crash would leave it.
    checkpoint();
    if (m_monitor)
        m_monitor->beat();
    switch (result.status) {
    case FileSystem::MoveStatus::Moved:
        ++m_report.moved;
        m_report.attributesLost += result.attributesLost ? 1 : 0;
        moved(row, result);
        break;
    case FileSystem::MoveStatus::SourceMissing:
        skip(int(row), SkipReason::SourceGone);
        break;
    case FileSystem::MoveStatus::TargetExists:
        if (tryAgain(row)) {
            m_again.push_back(row);
            return; // not settled yet
        }
        skip(int(row), nameTaken(row));
        break;
    case FileSystem::MoveStatus::Failed:
        fail(int(row), result.error);
        failed(row);
        return;
    }
    settled(row);
}

void MoveRun::fail(int row, const QString &reason)
{
    m_failures.emplace_back(row, reason);
}

void MoveRun::skip(int row, SkipReason reason)
{
    m_skips.emplace_back(row, reason);
}

void MoveRun::account()
{
    auto byRow = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::stable_sort(m_failures.begin(), m_failures.end(), byRow);
    m_report.failed = int(m_failures.size());
    for (auto &f : m_failures) {
        m_report.failures.append(fileName(f.first) + QStringLiteral(": ") + f.second);
        m_report.failureReasons.append(std::move(f.second));
    }
    m_failures.clear();
    std::stable_sort(m_skips.begin(), m_skips.end(), byRow);
    m_report.skipped = int(m_skips.size());
    for (const auto &s : m_skips)
        m_report.skips.push_back({fileName(s.first), s.second});
    m_skips.clear();
    m_report.notReached =
        count() - m_report.moved - m_report.skipped - m_report.failed - m_report.leftOut;
}

void MoveRun::readLists()
{
    checkpoint();
    if (m_ready)
        m_lists.read(m_session, [this] { checkpoint(); });
}

OrganizeReport MoveRun::finish()
{
    if (m_ready || rebuildsWhenIdle()) {
        settle();
        m_lists.apply(m_session, m_observer);
        if (m_observer)
            m_observer->finished();
    }
    if (!m_report.error.isEmpty())
        m_session.messages().showMessage(m_report.error, oopsTitle());
    if (m_report.failed > 0)
        m_session.messages().showMessage(failureText(m_report), oopsTitle());
    return std::move(m_report);
}

OrganizeReport MoveRun::leftAccount(const RunMonitor &m) const
{
    // Written by the moving thread up to the end of the moves, and no more after them.
    if (m.movesEnded()) {
        OrganizeReport report = m_report;
        report.listsUnread = true;
        return report;
    }
    OrganizeReport report;
    report.kind = m_report.kind;
    report.cancelled = true;
    report.total = m.total();
    const int row = std::clamp(m.position(), 1, std::max(m.total(), 1));
    report.abandoned = abandonedText(report.kind, m.phase() == RunMonitor::Phase::Checking,
                                     m.total() > 0 ? fileName(row - 1) : QString(), row, m.total());
    return report;
}

OrganizeReport runOnThisThread(MoveRun &run, OrganizeObserver *observer)
{
    if (run.prepare()) {
        RunMonitor monitor;
        run.moveFiles(monitor, [observer](int value, int maximum) {
            if (observer)
                observer->progress(value, maximum);
        });
        run.readLists();
    }
    return run.finish();
}
