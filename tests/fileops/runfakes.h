// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// A file system for the run tests that decides, file by file, what happens while a run moves:
// it can force the copy path between folders, cancel the run or hold it at a chosen file.

#include "runmonitor.h"
#include "stoppablefilesystem.h"

#include <QSemaphore>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing {

class ScriptedFileSystem : public StoppableFileSystem
{
public:
    // Every move between two folders takes the copy path, as between two file systems.
    bool crossing = false;
    // The file (counted from 1) during whose move the run is cancelled; 0 for none.
    int cancelAt = 0;
    // The file at which the moving thread waits: it releases arrived and waits for go.
    int pauseAt = 0;
    QSemaphore arrived;
    QSemaphore go;
    RunMonitor *monitor = nullptr;
    // The copy of a file of this name gets one wrong byte as it is written, as from a disk
    // that takes a write and holds something else.
    std::filesystem::path spoilCopyOf;
    // The copy of the file spoilEarlierCopyOf gets one wrong byte, wherever it is then, when
    // the file spoilWhenCopying is copied: a driver that writes a later file of a folder into
    // an earlier one's clusters.
    std::filesystem::path spoilEarlierCopyOf;
    std::filesystem::path spoilWhenCopying;

    // The placed copy of a file of this name is changed by "another program" just after it was
    // read back: rewritten in place with bytes of the same length ("rewritten"), made longer
    // ("appended"), or replaced by another file renamed over it ("replaced").
    std::filesystem::path changeCopyOf;
    std::string copyChange;

    // An errno value that every new symbolic link fails with; 0 for none.
    int refuseLinks = 0;

    int filesBegun() const { return m_begun.load(); }

    int createLink(const std::string &text, const std::filesystem::path &link,
                   const struct timespec &modified) override
    {
        return refuseLinks != 0 ? refuseLinks : FileSystem::createLink(text, link, modified);
    }

    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        // A rename within one folder places a finished copy; every other one is a file's move.
        if (from.path().parent_path() != to.path().parent_path()) {
            const int n = ++m_begun;
            if (n == pauseAt) {
                arrived.release();
                go.acquire();
            }
            if (n == cancelAt && monitor)
                monitor->requestCancel();
            if (crossing)
                return EXDEV;
        }
        return FileSystem::renameNoReplace(from, to);
    }

    int copyToNewFile(const std::filesystem::path &source, const std::filesystem::path &temp,
                      ContentHash &hash) override
    {
        const int err = StoppableFileSystem::copyToNewFile(source, temp, hash);
        if (err == 0 && source.filename() == spoilCopyOf)
            spoil(temp);
        if (err == 0 && source.filename() == spoilEarlierCopyOf)
            m_earlierCopy = temp;
        if (err == 0 && source.filename() == spoilWhenCopying && !m_earlierCopy.empty()) {
            std::error_code ec;
            spoil(std::filesystem::exists(m_earlierCopy, ec)
                      ? m_earlierCopy
                      : m_earlierCopy.parent_path() / spoilEarlierCopyOf);
        }
        return err;
    }

    int readBack(const std::filesystem::path &p, ContentHash &hash) override
    {
        const int err = FileSystem::readBack(p, hash);
        if (err == 0 && !changeCopyOf.empty() && p.filename() == changeCopyOf)
            changeCopy(p);
        return err;
    }

private:
    static void spoil(const std::filesystem::path &p)
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.put('#');
    }
    void changeCopy(const std::filesystem::path &p)
    {
        const auto length = std::filesystem::file_size(p);
        if (copyChange == "rewritten") {
            std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
            f << std::string(length, '*');
        } else if (copyChange == "appended") {
            std::ofstream(p, std::ios::app | std::ios::binary) << "edited";
        } else if (copyChange == "replaced") {
            const std::filesystem::path other = p.parent_path() / "saved-by-another-program";
            std::ofstream(other, std::ios::binary) << std::string(length, '+');
            std::filesystem::rename(other, p);
        }
    }

    std::atomic<int> m_begun{0};
    std::filesystem::path m_earlierCopy;
};

} // namespace testing
