// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

class Output;
struct GroupingMode;

// The commands of the terminal, each on a SortingSession of its own; each returns its exit
// status (cli::Status).
namespace cli {

struct SortRequest
{
    QString source;      // as given, made absolute here
    QString destination; // the folder the "Frondel" folder goes into
    const GroupingMode *mode = nullptr;
    int length = 0;
    bool dryRun = false;
};

int sort(const SortRequest &request, Output &out);
int listRuns(Output &out);
// run: the number of a run in the list of `runs` (1, the newest), 0 for the one an undo takes
// back next.
int undo(int run, Output &out);

} // namespace cli
