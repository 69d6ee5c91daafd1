// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"

#include <atomic>

class RunMonitor;

// The real file system, with copies that stop midway when the run they belong to is
// cancelled: a large file across file systems need not be copied to its end first. The
// bytes each copy writes, and each read-back reads, are added to the run's monitor as they
// go.
//
// Once the run is abandoned (RunMonitor::abandon()) no call reaches the disk any more: each
// throws RunAbandoned, and a call that was under way when it happened throws it as soon as it
// returns, its result unused. While an exception unwinds the run (the clean-up of a batch's
// copies) the calls do nothing and answer ECANCELED: what is left is a run's temporary copy,
// removed when the folder is next used, as after a crash.
class StoppableFileSystem : public FileSystem
{
public:
    // The run whose cancel request stops copies; nullptr for none.
    void setMonitor(RunMonitor *monitor) { m_monitor.store(monitor); }
    RunMonitor *monitor() const { return m_monitor.load(); }

    EntryKind entryKind(const std::filesystem::path &p) const override;
    bool createFolder(const std::filesystem::path &p, QString *error) override;
    bool usesWindowsNames(const std::filesystem::path &folder) const override;
    bool ignoresCase(const std::filesystem::path &folder) const override;
    bool keepsCaseApart(const std::filesystem::path &folder) const override;
    using FileSystem::renameNoReplace;
    int renameNoReplace(const Entry &from, const Entry &to) override;
    int copyToNewFile(const std::filesystem::path &source, const std::filesystem::path &temp,
                      ContentHash &sourceHash) override;
    void prepareReadBack(const std::filesystem::path &p) override;
    int readBack(const std::filesystem::path &p, ContentHash &hash) override;
    int hashFile(const std::filesystem::path &p, ContentHash &hash) override;
    int createLink(const std::string &text, const std::filesystem::path &link,
                   const struct timespec &modified) override;
    int removeFile(const std::filesystem::path &p) override;
    int stamp(const std::filesystem::path &p, Stamp &out) const override;
    int removeFolder(const std::filesystem::path &p) override;
    int linkText(const std::filesystem::path &link, std::filesystem::path &text) const override;
    int realPath(const std::filesystem::path &p, std::filesystem::path &real) const override;
    int syncFileSystem(int fd) override;
    int syncFile(const std::filesystem::path &p) override;
    // Throws RunCancelled once the run is cancelled.
    void copyProgress(std::uint64_t bytesCopied) override;
    void readProgress(std::uint64_t bytesRead) override;

private:
    // Whether the run was abandoned; throws RunAbandoned then unless an exception unwinds.
    bool refused() const;
    // Runs call for a run not abandoned; refusal is the answer while one unwinds.
    template <class Call, class Result> Result guarded(Call call, Result refusal) const;

    std::atomic<RunMonitor *> m_monitor{nullptr};
    std::uint64_t m_copied = 0; // of the copy in hand, as told to the monitor
};
