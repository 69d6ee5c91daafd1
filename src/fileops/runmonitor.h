// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a run and the window that shows it share while the run works, possibly on a thread of
// its own: the row in hand, the bytes copied and checked, and the cancel request. Plain
// atomics, so that either side may read or write them at any moment without a lock; the
// window only shows them, so each is read on its own (relaxed).
class RunMonitor
{
public:
    enum class Phase
    {
        Moving,   // rows are moved or copied
        Checking, // the waiting copies are read back from their disk
    };

    // The user asked the run to stop after the file in hand.
    void requestCancel() { m_cancels.fetch_add(1, relaxed); }
    bool cancelRequested() const { return m_cancels.load(relaxed) > 0; }

    // The number of rows the run has in hand, set once before it begins.
    void setTotal(int total) { m_total.store(total, std::memory_order_relaxed); }
    int total() const { return m_total.load(std::memory_order_relaxed); }

    // The row in hand, counted from 1; 0 before the first.
    void setPosition(int row) { m_position.store(row, std::memory_order_release); }
    int position() const { return m_position.load(std::memory_order_acquire); }

    // The bytes of the files the run copies to another disk, set once before the first row;
    // 0 for a run whose files all stay on their disk (it is shown by its files).
    void setBytesTotal(std::uint64_t bytes) { m_bytesTotal.store(bytes, relaxed); }
    std::uint64_t bytesTotal() const { return m_bytesTotal.load(relaxed); }
    // Bytes copied so far, added as each chunk is written.
    void addBytesCopied(std::uint64_t bytes) { m_bytesCopied.fetch_add(bytes, relaxed); }
    std::uint64_t bytesCopied() const { return m_bytesCopied.load(relaxed); }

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
    }
    void endCheck() { m_checking.store(false, relaxed); }
    std::size_t checkFiles() const { return m_checkFiles.load(relaxed); }
    std::uint64_t checkBytes() const { return m_checkBytes.load(relaxed); }
    std::size_t checkedFiles() const { return m_checkedFiles.load(relaxed); }
    std::uint64_t checkedBytes() const { return m_checkedBytes.load(relaxed); }

private:
    static constexpr std::memory_order relaxed = std::memory_order_relaxed;

    std::atomic<int> m_cancels{0};
    std::atomic<int> m_cancelsBeforeCheck{0};
    std::atomic<int> m_total{0};
    std::atomic<int> m_position{0};
    std::atomic<std::uint64_t> m_bytesTotal{0};
    std::atomic<std::uint64_t> m_bytesCopied{0};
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
