// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <atomic>

// What a run and the window that shows it share while the run works, possibly on a thread of
// its own: the row in hand and the cancel request. Plain atomics, so that either side may
// read or write them at any moment without a lock.
class RunMonitor
{
public:
    // The user asked the run to stop after the file in hand.
    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }

    // The number of rows the run has in hand, set once before it begins.
    void setTotal(int total) { m_total.store(total, std::memory_order_relaxed); }
    int total() const { return m_total.load(std::memory_order_relaxed); }

    // The row in hand, counted from 1; 0 before the first.
    void setPosition(int row) { m_position.store(row, std::memory_order_release); }
    int position() const { return m_position.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_total{0};
    std::atomic<int> m_position{0};
};

// Thrown out of a copy in hand when its run is cancelled; the copy is removed on the way out
// and the source never touched.
struct RunCancelled
{
};
