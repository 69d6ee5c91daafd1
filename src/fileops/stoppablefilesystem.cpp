// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "stoppablefilesystem.h"

#include "runmonitor.h"

#include <QString>

#include <cerrno>
#include <exception>

namespace fs = std::filesystem;
using EntryKind = FileSystem::EntryKind;

// Has three outcomes: false while the run may go on, RunAbandoned thrown once it is abandoned, and
// true in place of the throw while another exception is unwinding the stack. A caller must
// therefore handle true by returning a refusal of its own. Without a monitor nothing is refused.
bool StoppableFileSystem::refused() const
{
    const RunMonitor *m = m_monitor.load(std::memory_order_relaxed);
    if (!m || !m->abandoned())
        return false;
    // Thrown out of a destructor it would end the program.
    if (std::uncaught_exceptions() > 0)
        return true;
    throw RunAbandoned{};
}

// Asks refused() on both sides of the call: before it, so that an abandoned run starts nothing
// more on the disk, and after it, because the call may have hung while the run was given up. A
// rename that succeeds in that time is answered with RunAbandoned or the refusal, not with its own
// result. The result type is that of refusal, to which the call's result is converted.
template <class Call, class Result>
Result StoppableFileSystem::guarded(Call call, Result refusal) const
{
    if (refused())
        return refusal;
    Result result = call();
    // The call came back after its run was abandoned: what it did is what a crash at this
    // moment would have left; nothing is built on it.
    if (refused())
        return refusal;
    return result;
}

EntryKind StoppableFileSystem::entryKind(const fs::path &p) const
{
    return guarded([&] { return FileSystem::entryKind(p); }, EntryKind::None);
}

bool StoppableFileSystem::createFolder(const fs::path &p, QString *error)
{
    // Set before the call, because a refusal can return false without createFolder having run, and
    // the caller would then have no reason to show.
    if (error)
        *error = QStringLiteral("the run was stopped");
    return guarded([&] { return FileSystem::createFolder(p, error); }, false);
}

bool StoppableFileSystem::usesWindowsNames(const fs::path &folder) const
{
    return guarded([&] { return FileSystem::usesWindowsNames(folder); }, false);
}

bool StoppableFileSystem::ignoresCase(const fs::path &folder) const
{
    return guarded([&] { return FileSystem::ignoresCase(folder); }, false);
}

bool StoppableFileSystem::keepsCaseApart(const fs::path &folder) const
{
    return guarded([&] { return FileSystem::keepsCaseApart(folder); }, false);
}

int StoppableFileSystem::renameNoReplace(const Entry &from, const Entry &to)
{
    // The refusal is an errno value other than 0, so cleanup code running during an unwind does
    // not take a step that was never tried for one that worked.
    return guarded([&] { return FileSystem::renameNoReplace(from, to); }, ECANCELED);
}

int StoppableFileSystem::copyToNewFile(const fs::path &source, const fs::path &temp,
                                       ContentHash &sourceHash)
{
    // Left at the 500 of an earlier copy, it would make a first report of 200 look like no
    // progress, and those bytes would be missing from the monitor's count.
    m_copied = 0; // copyProgress() counts each copy from its start
    return guarded([&] { return FileSystem::copyToNewFile(source, temp, sourceHash); }, ECANCELED);
}

void StoppableFileSystem::prepareReadBack(const fs::path &p)
{
    // The 0 is there because guarded() needs a result to return; nobody reads it.
    guarded(
        [&] {
            FileSystem::prepareReadBack(p);
            return 0;
        },
        0);
}

int StoppableFileSystem::readBack(const fs::path &p, ContentHash &hash)
{
    return guarded([&] { return FileSystem::readBack(p, hash); }, ECANCELED);
}

int StoppableFileSystem::hashFile(const fs::path &p, ContentHash &hash)
{
    return guarded([&] { return FileSystem::hashFile(p, hash); }, ECANCELED);
}

int StoppableFileSystem::createLink(const std::string &text, const fs::path &link,
                                    const struct timespec &modified)
{
    return guarded([&] { return FileSystem::createLink(text, link, modified); }, ECANCELED);
}

int StoppableFileSystem::removeFile(const fs::path &p)
{
    return guarded([&] { return FileSystem::removeFile(p); }, ECANCELED);
}

int StoppableFileSystem::stamp(const fs::path &p, Stamp &out) const
{
    return guarded([&] { return FileSystem::stamp(p, out); }, ECANCELED);
}

int StoppableFileSystem::removeFolder(const fs::path &p)
{
    return guarded([&] { return FileSystem::removeFolder(p); }, ECANCELED);
}

int StoppableFileSystem::linkText(const fs::path &link, fs::path &text) const
{
    return guarded([&] { return FileSystem::linkText(link, text); }, ECANCELED);
}

int StoppableFileSystem::realPath(const fs::path &p, fs::path &real) const
{
    return guarded([&] { return FileSystem::realPath(p, real); }, ECANCELED);
}

int StoppableFileSystem::syncFileSystem(int fd)
{
    return guarded([&] { return FileSystem::syncFileSystem(fd); }, ECANCELED);
}

int StoppableFileSystem::syncFile(const fs::path &p)
{
    return guarded([&] { return FileSystem::syncFile(p); }, ECANCELED);
}

// bytesCopied is the total of the current copy, while the monitor is given the difference: reports
// of 100 and 250 add 100 and then 150. Throwing from here is what breaks off a copy midway,
// without waiting for guarded() to look again after it.
void StoppableFileSystem::copyProgress(std::uint64_t bytesCopied)
{
    FileSystem::copyProgress(bytesCopied);
    RunMonitor *m = m_monitor.load(std::memory_order_relaxed);
    if (!m)
        return;
    // The values are unsigned, so a total lower than the last would wrap to a huge difference. It
    // adds nothing and becomes the new base: after 250, reports of 50 and 80 add 0 and 30.
    if (bytesCopied > m_copied)
        m->addBytesCopied(bytesCopied - m_copied);
    m_copied = bytesCopied;
    // An abandoned run takes no step of a cancelled one (the batch's commit, the journal).
    if (m->abandoned() && std::uncaught_exceptions() == 0)
        throw RunAbandoned{};
    if (m->cancelRequested())
        throw RunCancelled{};
}

// Unlike copyProgress(), it passes bytesRead on as it comes, as an amount to add and not a running
// total. It throws nothing itself, so a cancel does not break off the reading here.
void StoppableFileSystem::readProgress(std::uint64_t bytesRead)
{
    FileSystem::readProgress(bytesRead);
    if (RunMonitor *m = m_monitor.load(std::memory_order_relaxed))
        m->addBytesReadBack(bytesRead);
}
