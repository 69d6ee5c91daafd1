// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"

#include <atomic>

class RunMonitor;

// The real file system, with copies that stop midway when the run they belong to is
// cancelled: a large file across file systems need not be copied to its end first. The
// bytes each copy writes are added to the run's monitor as they are written.
class StoppableFileSystem : public FileSystem
{
public:
    // The run whose cancel request stops copies; nullptr for none.
    void setMonitor(RunMonitor *monitor) { m_monitor.store(monitor); }
    RunMonitor *monitor() const { return m_monitor.load(); }

    int copyToNewFile(const std::filesystem::path &source, const std::filesystem::path &temp,
                      ContentHash &sourceHash) override;
    // Throws RunCancelled once the run is cancelled.
    void copyProgress(std::uint64_t bytesCopied) override;

private:
    std::atomic<RunMonitor *> m_monitor{nullptr};
    std::uint64_t m_copied = 0; // of the copy in hand, as told to the monitor
};
