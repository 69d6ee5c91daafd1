// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// The desktop shell of a test: every open and every file operation recorded; a deleting shell
// also removes the files it is handed, as the trash would.

#include "shell.h"

#include <QList>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

// The Shell interface uses the shell's own names, which windows.h makes macros.
#undef ShellExecute
#undef SHFileOperation

namespace testing {

struct ShellCall
{
    QObject *owner = nullptr;
    QString verb;
    std::filesystem::path target;
    QString parameters;
    std::filesystem::path directory;
    int showCmd = 0;
};

class RecordingShell : public Shell
{
public:
    // deleting: the listed files are removed; result: what every file operation returns.
    explicit RecordingShell(bool deleting = false, int result = 0)
        : m_deleting(deleting), m_result(result)
    {}

    bool ShellExecute(QObject *owner, const QString &verb, const std::filesystem::path &target,
                      const QString &parameters, const std::filesystem::path &directory,
                      int showCmd) override
    {
        opens.append({owner, verb, target, parameters, directory, showCmd});
        return openResult;
    }

    int SHFileOperation(const ShellFileOperation &op) override
    {
        requests.push_back(op);
        // The entries up to the first empty one, as the real shell reads the list.
        std::vector<std::filesystem::path> paths;
        std::filesystem::path::string_type entry;
        for (const auto c : op.pFrom) {
            if (c != 0) {
                entry += c;
                continue;
            }
            if (entry.empty())
                break;
            paths.emplace_back(entry);
            entry.clear();
        }
        if (m_deleting) {
            for (const std::filesystem::path &p : paths) {
                std::error_code ec;
                std::filesystem::remove(p, ec);
            }
        }
        deletes.append(paths);
        if (whileDeleting)
            whileDeleting();
        return m_result;
    }

    QString openFailure() const override { return openReason; }

    bool openResult = true; // false: as when no program could be started
    QString openReason;     // what openFailure() says after a failed open
    // Called at the end of every file operation.
    std::function<void()> whileDeleting;

    QList<ShellCall> opens;                            // every open, in order
    std::vector<ShellFileOperation> requests;          // every file operation as handed over
    QList<std::vector<std::filesystem::path>> deletes; // the files each one named

private:
    bool m_deleting;
    int m_result;
};

} // namespace testing
