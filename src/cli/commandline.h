// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>
#include <QStringList>

// The program's command line: `frondel [FOLDER]` starts the window (on FOLDER); `frondel sort`,
// `frondel runs` and `frondel undo` work in the terminal on the same session the window uses.
namespace cli {

// The exit statuses.
enum Status
{
    Done = 0,       // everything moved
    Incomplete = 1, // the run ended, but files were skipped or failed, or it was cancelled
    Usage = 2,      // bad usage, or a folder that cannot be read
    NotStarted = 3, // the run could not start: the destination refused, the journal not writable
};

// The arguments as text. On Linux every byte of an argument that is not valid UTF-8 is kept as
// nativepath.h keeps it in a name, so a folder named on the command line is found exactly; on
// Windows the wide command line.
QStringList arguments(int argc, char **argv);

// Whether the arguments are for the terminal (a command, an option, or anything but one
// readable folder, whose reason is then told there) rather than for the window. Needs no
// application object.
bool wantsTerminal(const QStringList &args);
// The folder the window opens on; empty for none.
QString windowFolder(const QStringList &args);

// Runs the command of args (with a QCoreApplication in place); returns the exit status.
int run(const QStringList &args);

} // namespace cli
