// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runhistory.h"

#include <functional>
#include <vector>

class QWidget;
class SortingSession;
struct OrganizeReport;
class UnfinishedRun;

// At start: each run, or undo of one, that a crash stopped before its end is offered once,
// "Undo it" or "Keep". Either way the session cleans up after it (the work done by worker);
// after "Undo it" the window's undo takes the run back, given the account of what cleaning up
// already put back, or when nothing of the run is left to take back that account is shown;
// after "Keep" of a run, shown is given the account of finishing it.
class CrashOffer
{
public:
    // Asks about every unfinished run of the session (as its history told them, newest first);
    // nothing when there is none.
    static void ask(SortingSession &session, const std::vector<UnfinishedRun> &runs,
                    QWidget *parent, const RunHistory::Worker &worker,
                    const std::function<void(const OrganizeReport &)> &undo,
                    const std::function<void(const OrganizeReport &)> &shown);
};
