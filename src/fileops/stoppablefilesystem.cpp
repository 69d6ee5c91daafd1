// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "stoppablefilesystem.h"

#include "runmonitor.h"

void StoppableFileSystem::copyProgress(std::uint64_t bytesCopied)
{
    FileSystem::copyProgress(bytesCopied);
    const RunMonitor *m = m_monitor.load(std::memory_order_relaxed);
    if (m && m->cancelRequested())
        throw RunCancelled{};
}
