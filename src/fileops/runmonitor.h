// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What a run and the window that shows it share while the run works, possibly on a thread of
// its own: the row in hand, the bytes copied and checked, and the cancel request. Plain
// atomics, so that either side may read or write them at any moment without a lock; the
// window only shows them, so each is read on its own (relaxed).
//
// It also carries the run's heartbeat: the last moment the run made any headway (bytes
// written or read back, a row begun or finished). A disk that stops answering shows as a run
// whose heartbeat stands still; the window then says so and, on Cancel, may leave the run's
// thread to its call (abandon()).
class RunMonitor
{
public:
    enum class Phase
    {
        Moving,   // rows are moved or copied
        Checking, // the waiting copies are read back from their disk
    };

    // How long a run may make no headway before it is told as waiting for its disk, unless
    // set otherwise (FRONDEL_STALL_MS, for tests that stop a disk on purpose).
    static constexpr std::int64_t StallAfterMs = 4000;

    RunMonitor()
    {
        if (const char *ms = std::getenv("FRONDEL_STALL_MS"); ms && *ms)
            m_stallAfterMs.store(std::max<long long>(0, std::atoll(ms)), relaxed);
    }

    // Milliseconds of a steady clock, the heartbeat's.
    static std::int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The run made headway (at atMs).
    void beat(std::int64_t atMs = nowMs()) { m_lastBeatMs.store(atMs, relaxed); }
    std::int64_t lastBeatMs() const { return m_lastBeatMs.load(relaxed); }
    void setStallAfterMs(std::int64_t ms) { m_stallAfterMs.store(ms, relaxed); }
    std::int64_t stallAfterMs() const { return m_stallAfterMs.load(relaxed); }
    // How long the run has been waiting for its disk at nowMs; 0 while it moves (no headway
    // for less than stallAfterMs()).
    std::int64_t stalledMs(std::int64_t atMs = nowMs()) const
    {
        const std::int64_t still = atMs - lastBeatMs();
        return still >= stallAfterMs() ? still : 0;
    }

    // The user asked the run to stop after the file in hand.
    void requestCancel() { m_cancels.fetch_add(1, relaxed); }
    bool cancelRequested() const { return m_cancels.load(relaxed) > 0; }

    // The run's owner no longer waits for it: its thread is stuck in a call to a disk that
    // stopped answering. From now on the run does nothing but return: no further disk work,
    // no journal entry, nothing of the session touched (StoppableFileSystem throws
    // RunAbandoned at each of its calls, and the run at each of its own steps). So what is
    // on disk is what a crash at this moment would have left, settled as such later.
    void abandon()
    {
        m_abandoned.store(true, std::memory_order_seq_cst);
        requestCancel();
    }
    bool abandoned() const { return m_abandoned.load(std::memory_order_seq_cst); }
    // A cancel asked while the disk makes no headway is not waited for: the run is abandoned
    // (true) and its owner goes on without it.
    bool abandonIfCancelledWhileStalled()
    {
        if (!cancelRequested() || stalledMs() == 0)
            return false;
        abandon();
        return true;
    }

    // The moves are over and their account made: what is left is reading the lists back.
    void setMovesEnded() { m_movesEnded.store(true, std::memory_order_release); }
    bool movesEnded() const { return m_movesEnded.load(std::memory_order_acquire); }

    // The number of rows the run has in hand, set once before it begins.
    void setTotal(int total)
    {
        m_total.store(total, std::memory_order_relaxed);
        beat();
    }
    int total() const { return m_total.load(std::memory_order_relaxed); }

    // The row in hand, counted from 1; 0 before the first.
    void setPosition(int row)
    {
        m_position.store(row, std::memory_order_release);
        beat();
    }
    int position() const { return m_position.load(std::memory_order_acquire); }

    // The bytes of the files the run copies to another disk, set once before the first row;
    // 0 for a run whose files all stay on their disk (it is shown by its files).
    void setBytesTotal(std::uint64_t bytes) { m_bytesTotal.store(bytes, relaxed); }
    std::uint64_t bytesTotal() const { return m_bytesTotal.load(relaxed); }
    // Bytes copied so far, added as each chunk is written.
    void addBytesCopied(std::uint64_t bytes)
    {
        m_bytesCopied.fetch_add(bytes, relaxed);
        beat();
    }
    std::uint64_t bytesCopied() const { return m_bytesCopied.load(relaxed); }
    // Bytes of the copies read back from their disk so far, every pass of the check counted,
    // added as each chunk is read: with bytesTotal() what the check has still to read.
    void addBytesReadBack(std::uint64_t bytes)
    {
        m_bytesReadBack.fetch_add(bytes, relaxed);
        beat();
    }
    std::uint64_t bytesReadBack() const { return m_bytesReadBack.load(relaxed); }

    // The check of the waiting copies: a phase of its own after each batch of copies. A
    // cancel asked during the copies lets the check of those made go on; one asked during
    // the check stops it (checkCancelled()).
    Phase phase() const { return m_checking.load(relaxed) ? Phase::Checking : Phase::Moving; }
    // The check (or its next pass, after a copy was taken back) begins: files copies of bytes
    // in all.
    void startCheck(std::size_t files, std::uint64_t bytes)
    {
        if (!m_checking.load(relaxed))
            m_cancelsBeforeCheck.store(m_cancels.load(relaxed), relaxed);
        m_checkFiles.store(files, relaxed);
        m_checkBytes.store(bytes, relaxed);
        m_checkedFiles.store(0, relaxed);
        m_checkedBytes.store(0, relaxed);
        m_checking.store(true, relaxed);
    }
    bool checkCancelled() const
    {
        return m_checking.load(relaxed) &&
               m_cancels.load(relaxed) > m_cancelsBeforeCheck.load(relaxed);
    }
    void setChecked(std::size_t files, std::uint64_t bytes)
    {
        m_checkedFiles.store(files, relaxed);
        m_checkedBytes.store(bytes, relaxed);
        beat();
    }
    void endCheck() { m_checking.store(false, relaxed); }
    std::size_t checkFiles() const { return m_checkFiles.load(relaxed); }
    std::uint64_t checkBytes() const { return m_checkBytes.load(relaxed); }
    std::size_t checkedFiles() const { return m_checkedFiles.load(relaxed); }
    std::uint64_t checkedBytes() const { return m_checkedBytes.load(relaxed); }

private:
    static constexpr std::memory_order relaxed = std::memory_order_relaxed;

    std::atomic<std::int64_t> m_lastBeatMs{nowMs()};
    std::atomic<std::int64_t> m_stallAfterMs{StallAfterMs};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_movesEnded{false};
    std::atomic<int> m_cancels{0};
    std::atomic<int> m_cancelsBeforeCheck{0};
    std::atomic<int> m_total{0};
    std::atomic<int> m_position{0};
    std::atomic<std::uint64_t> m_bytesTotal{0};
    std::atomic<std::uint64_t> m_bytesCopied{0};
    std::atomic<std::uint64_t> m_bytesReadBack{0};
    std::atomic<bool> m_checking{false};
    std::atomic<std::size_t> m_checkFiles{0};
    std::atomic<std::uint64_t> m_checkBytes{0};
    std::atomic<std::size_t> m_checkedFiles{0};
    std::atomic<std::uint64_t> m_checkedBytes{0};
};

// Thrown out of a copy in hand when its run is cancelled; the copy is removed on the way out
// and the source never touched.
struct RunCancelled
{
};

// Thrown through a run whose owner abandoned it (RunMonitor::abandon()), from the first step
// it takes after the call it was stuck in returned; nothing on its way out writes anything.
struct RunAbandoned
{
};
