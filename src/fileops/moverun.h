// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"
#include "listrebuild.h"
#include "runreport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class MoveBatch;
class OrganizeObserver;
class RunMonitor;
class SortingSession;

// The steps every run that moves files takes (an organize run and the undo of one), so that
// a caller drives either the same way, the moves possibly on a thread of their own while the
// window stays live:
//   prepare()   on the thread that owns the session: what the run has in hand;
//   moveFiles() the row loop; touches nothing but the disk, the run's own state, the journal
//               and the monitor, so it may run on any thread while the caller leaves the
//               session alone;
//   readLists() after the moves, on the same terms: both lists read back from the disk into
//               the run's own state (ListRebuild::read); optional;
//   finish()    on the session's thread again: both lists rebuilt from what was read (read now
//               when readLists() did not run), failures told in one message.
// A cancel request stops the moves after the file in hand; every file is then either moved
// or complete at its source. A run abandoned (RunMonitor::abandon()) throws RunAbandoned out
// of moveFiles() or readLists() at its next step, having written nothing more; it is not
// finished, and what it leaves is settled as a crashed run's.
class MoveRun
{
public:
    using RowStarted = std::function<void(int value, int maximum)>;

    virtual ~MoveRun();
    MoveRun(const MoveRun &) = delete;
    MoveRun &operator=(const MoveRun &) = delete;

    // False when the run has nothing to do (after a refusal message, for an organize run):
    // moveFiles() and readLists() then do nothing.
    bool prepare();
    // rowStarted, when given, is called at the start of every row with its number (from 1)
    // and the number of rows, on the thread that moves.
    void moveFiles(RunMonitor &monitor, const RowStarted &rowStarted = {});
    void readLists();
    OrganizeReport finish();

    OrganizeReport::Kind kind() const { return m_report.kind; }
    // The account of a run left to its stuck thread (RunMonitor::abandon()), made on its
    // owner's thread instead of finish(): the moves' own once they ended (the lists were
    // being read back), or where and why the run stopped.
    OrganizeReport leftAccount(const RunMonitor &monitor) const;
    // The rows the run walks, and the file of a row (from 0) as shown; asked until finish().
    virtual int count() const = 0;
    virtual QString fileName(int row) const = 0;

protected:
    MoveRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer,
            OrganizeReport::Kind kind);

    // prepare()'s own part: whether there is anything to move.
    virtual bool begin() = 0;
    // On the moving thread, before the first row and after the last move is final.
    virtual void startMoves() {}
    virtual void endMoves() {}
    // After startMoves(): the bytes of the files the run will copy to another disk, so that
    // its progress is shown by them; 0 when it moves every file within its disk.
    virtual std::uint64_t bytesToCopy() { return 0; }
    // Before the rows from..to (not included) are handed to the batch: the journal is told
    // which files they will move (RunJournal::inHand), and made durable next.
    virtual void announce(int from, int to) { (void)from, (void)to; }
    // Whether a row's copy, placed, waits on at the end of a batch for the files of rows from
    // next on that go into its folder: it is read back after their writes, its source kept
    // meanwhile (and told to the journal as in hand again, announceAgain()).
    virtual bool waitsForLater(std::size_t row, int next)
    {
        (void)row, (void)next;
        return false;
    }
    virtual void announceAgain(std::size_t row) { (void)row; }
    // Hands one row to the batch, or settles it at once (fail(), skip()). May throw
    // RunCancelled out of a copy in hand.
    virtual void moveRow(int row, MoveBatch &batch) = 0;
    // A row's file is at its target: told once per moved file, when its move is final.
    virtual void moved(std::size_t row, const FileSystem::MoveResult &result)
    {
        (void)row, (void)result;
    }
    // Why a row's file was not moved although its source is there: its name is taken at the
    // target. On the moving thread, when the move's result is known.
    virtual SkipReason nameTaken(std::size_t row)
    {
        (void)row;
        return SkipReason::NameTaken;
    }
    // Whether a row whose target name was taken is handed to moveRow() once more (under
    // another name), once the batch has committed the moves before it.
    virtual bool tryAgain(std::size_t row)
    {
        (void)row;
        return false;
    }
    // Every row's outcome as its move became final, before the account is made.
    virtual void settled(std::size_t row) { (void)row; }
    // A row whose move failed (its file still whole where it was): settled too, unless the
    // run keeps it to be tried again.
    virtual void failed(std::size_t row) { settled(row); }
    // finish()'s own part, before the lists are rebuilt.
    virtual void settle() {}
    // Whether finish() rebuilds the lists even when prepare() found nothing to do.
    virtual bool rebuildsWhenIdle() const { return false; }

    void fail(int row, const QString &reason);
    void skip(int row, SkipReason reason);
    // Throws RunAbandoned when the run's owner left it to a disk that stopped answering: a
    // step that follows a call to the disk takes this first, before it touches the session
    // or the journal.
    void checkpoint() const;

    SortingSession &m_session;
    FileSystem &m_fs;
    OrganizeObserver *m_observer = nullptr;
    OrganizeReport m_report;

private:
    // The one rule for what a move's result means for the account.
    void record(std::size_t row, const FileSystem::MoveResult &result);
    // The failures and skips into the report, in row order: a copy's outcome is known only
    // when its batch commits, after rows that were settled at once.
    void account();

    bool m_ready = false;
    RunMonitor *m_monitor = nullptr; // of moveFiles()
    std::vector<std::pair<int, QString>> m_failures;
    std::vector<std::pair<int, SkipReason>> m_skips;
    std::vector<std::size_t> m_again; // rows to try once more (tryAgain())
    ListRebuild m_lists;
};

// Runs every step of a run on the calling thread, each row shown through observer.
OrganizeReport runOnThisThread(MoveRun &run, OrganizeObserver *observer);
