// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"

#include <atomic>

class RunMonitor;

// The real file system, with copies that stop midway when the run they belong to is
// cancelled: a large file across file systems need not be copied to its end first.
class StoppableFileSystem : public FileSystem
{
public:
    // The run whose cancel request stops copies; nullptr for none.
    void setMonitor(const RunMonitor *monitor) { m_monitor.store(monitor); }
    const RunMonitor *monitor() const { return m_monitor.load(); }

    // Throws RunCancelled once the run is cancelled.
    void copyProgress(std::uint64_t bytesCopied) override;

private:
    std::atomic<const RunMonitor *> m_monitor{nullptr};
};
