// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "shell.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

// The real shell. Linux: "open" through QDesktopServices, delete through the freedesktop.org
// trash (GIO's g_file_trash, each result verified) after the program's own confirmation
// (none when the request has FOF_NOCONFIRMATION: the caller asked).
// Windows: ShellExecuteW and SHFileOperationW, whose confirmation is the shell's own.
class DesktopShell : public Shell
{
public:
    // Asks the user whether the listed files should go to the trash; true for yes.
    using Confirm = std::function<bool(const std::vector<std::filesystem::path> &files)>;
    // Tells the user about files that could not be trashed (one message for all of them).
    using Report = std::function<void(const QString &text)>;

    // Non-zero results of SHFileOperation.
    static constexpr int ResultSomeFailed = 1;     // some files could not be trashed
    static constexpr int ResultNotSupported = 120; // an operation other than FO_DELETE
    static constexpr int ResultCancelled = 1223;   // the user said no

    DesktopShell(Confirm confirm, Report report);

    bool ShellExecute(QObject *owner, const QString &verb, const std::filesystem::path &target,
                      const QString &parameters, const std::filesystem::path &directory,
                      int showCmd) override;
    int SHFileOperation(const ShellFileOperation &op) override;
    QString openFailure() const override { return m_openFailure; }

private:
    Confirm m_confirm;
    Report m_report;
    QString m_openFailure;
};

// The URL that "open" hands to the desktop: an address with a scheme ("mailto:", "http:",
// "https:", "ftp:", "file:") as it is; otherwise a local file, a relative one taken in
// directory (or the current folder), encoded from its native bytes so that any name opens
// the right file. Empty when there is no target.
QUrl shellOpenUrl(const std::filesystem::path &target, const std::filesystem::path &directory);

// The file: URL of an absolute local path, built from its native characters; each platform's
// own (desktopshell_posix.cpp, desktopshell_win.cpp).
QUrl localFileUrl(const std::filesystem::path &absolute);

// The entries of a NUL-separated source list, up to the first empty entry.
std::vector<std::filesystem::path> splitSourceList(const std::filesystem::path::string_type &list);

#ifndef _WIN32
// Moves one file to the trash, verified; false with a reason when it cannot (the file then
// stays). Windows has no such call here: the shell trashes the whole list itself.
bool moveToTrash(const std::filesystem::path &file, QString *error);
#endif
