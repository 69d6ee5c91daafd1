// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "stoppablefilesystem.h"

#include "runmonitor.h"

int StoppableFileSystem::copyToNewFile(const std::filesystem::path &source,
                                       const std::filesystem::path &temp, ContentHash &sourceHash)
{
    m_copied = 0; // copyProgress() counts each copy from its start
    return FileSystem::copyToNewFile(source, temp, sourceHash);
}

void StoppableFileSystem::copyProgress(std::uint64_t bytesCopied)
{
    FileSystem::copyProgress(bytesCopied);
    RunMonitor *m = m_monitor.load(std::memory_order_relaxed);
    if (!m)
        return;
    if (bytesCopied > m_copied)
        m->addBytesCopied(bytesCopied - m_copied);
    m_copied = bytesCopied;
    if (m->cancelRequested())
        throw RunCancelled{};
}
