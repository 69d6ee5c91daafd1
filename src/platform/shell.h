// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <filesystem>

class QObject;

// The request of a shell file operation: the operation, the source list (native paths, each
// ended by one NUL, the list ended by an empty entry) and flags.
struct ShellFileOperation
{
    static constexpr unsigned FO_DELETE = 3;
    static constexpr unsigned FOF_ALLOWUNDO = 64;
    static constexpr unsigned FOF_NOCONFIRMATION = 16; // the program asked already

    unsigned wFunc = FO_DELETE;
    std::filesystem::path::string_type pFrom;
    unsigned fFlags = FOF_ALLOWUNDO;
};

// The two desktop-shell operations the program uses. The window supplies the real one; tests
// use a recording fake.
class Shell
{
public:
    static constexpr int SW_SHOWNORMAL = 1;

    virtual ~Shell() = default;

    // Opens a target with its associated program and returns at once. The target is a file
    // or folder (a bare name is taken relative to directory) or an address with a scheme
    // such as "mailto:" or "https:". The result says only whether the request was made.
    virtual bool ShellExecute(QObject *owner, const QString &verb,
                              const std::filesystem::path &target, const QString &parameters,
                              const std::filesystem::path &directory, int showCmd) = 0;
    // Why the last ShellExecute that returned false failed, in a few words to follow "Could
    // not open FILE: "; empty when the shell does not say.
    virtual QString openFailure() const { return {}; }

    // Carries out a file operation (only FO_DELETE to the trash is supported) and returns 0
    // when every listed file was handled, non-zero otherwise (also when the user cancelled).
    virtual int SHFileOperation(const ShellFileOperation &op) = 0;
};
