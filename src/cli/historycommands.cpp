// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The commands on the runs the state folder remembers (RunHistory).

#include "commandline.h"
#include "commands.h"

#include "accounttext.h"
#include "moverun.h"
#include "nativepath.h"
#include "output.h"
#include "rundriver.h"
#include "runhistory.h"
#include "runjournal.h"
#include "sortingsession.h"
#include "statefolder.h"
#include "stoppablefilesystem.h"

#include <vector>

namespace cli {

namespace {

// The runs as the window's list of runs shows them, with whether each is the one an undo
// takes back next: runs are undone newest first.
struct ListedRun
{
    RunJournal::Summary summary;
    bool next = false;
    int newerPending = 0; // newer runs not yet undone
};

std::vector<ListedRun> listedRuns(const RunHistory &history)
{
    std::vector<ListedRun> out;
    int pending = 0;
    for (RunJournal::Summary &run : history.pastRuns()) {
        ListedRun r{std::move(run)};
        r.next = history.canUndo() && r.summary.left > 0 && pending == 0;
        r.newerPending = pending;
        if (r.summary.left > 0)
            ++pending;
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace

int listRuns(Output &out)
{
    const RunHistory history(out, realFileSystem(), runStateFolder());
    const std::vector<ListedRun> runs = listedRuns(history);
    if (!out.json() && !runs.empty())
        out.line(QStringLiteral("Run\tDate\tSource\tDestination\tFiles moved\tUndone"));
    int number = 0;
    for (const ListedRun &r : runs) {
        const RunJournal::Summary &s = r.summary;
        ++number;
        if (!out.json()) {
            out.line(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                         .arg(QString::number(number),
                              s.started.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                              displayName(s.source), displayName(s.destination), countText(s.moved),
                              undoneText(s)));
            continue;
        }
        out.begin("run");
        out.field("run", std::int64_t(number));
        // With its offset from UTC, so that a script reads the moment without guessing the zone.
        out.field("started",
                  s.started.toOffsetFromUtc(s.started.offsetFromUtc()).toString(Qt::ISODateWithMs));
        out.field("source", displayName(s.source));
        out.field("destination", displayName(s.destination));
        out.field("moved", std::int64_t(s.moved));
        out.field("left", std::int64_t(s.left));
        out.field("finished", s.finished);
        out.field("undoInterrupted", s.undoInterrupted);
        out.field("undoNext", r.next);
        out.end();
    }
    return Done;
}

int undo(int number, Output &out)
{
    SortingSession session(out, realFileSystem(), runStateFolder());
    // The newest run, stopped by a crash or a kill, is settled first as the window's offer
    // "Undo it" settles it (its temporary copies removed, a file left whole at both places
    // kept at its source); it is then the one taken back.
    std::vector<UnfinishedRun> unfinished = session.history().unfinishedRuns();
    // A record that can not be read names no run to take back (the window's offer says so).
    std::erase_if(unfinished, [](const UnfinishedRun &run) {
        return run.kind() == UnfinishedRun::Kind::Unreadable;
    });
    // What settling a stopped run put back is part of the account of its undo.
    OrganizeReport settled;
    if (!unfinished.empty() && number <= 1) {
        out.error(
            QStringLiteral("the run of %1 did not finish; taking back what it moved")
                .arg(unfinished.front().started().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        bool runLeft = false;
        const OrganizeReport putBack = session.history().settleUnfinished(
            unfinished.front(), UnfinishedRun::Choice::Undo, {}, &runLeft);
        // It was stopped before any move was final: every file is whole at its source again,
        // and an older run is not the one to take back.
        if (!runLeft) {
            out.error(QStringLiteral("every file of that run is at its source"));
            printAccount(putBack, out);
            return Done;
        }
        settled = putBack;
    }
    if (number > 0) {
        const std::vector<ListedRun> runs = listedRuns(session.history());
        if (size_t(number) > runs.size()) {
            out.error(QStringLiteral("there is no run %1: 'frondel runs' lists %2")
                          .arg(number)
                          .arg(runs.size()));
            return Usage;
        }
        const ListedRun &r = runs[size_t(number - 1)];
        if (!r.next) {
            // The same words as the Undo button's of the list of runs.
            if (r.summary.left == 0)
                out.error(r.summary.moved == 0 ? QStringLiteral("This run moved no file")
                                               : QStringLiteral("This run is undone"));
            else if (r.newerPending <= 1)
                out.error(QStringLiteral("Runs are undone newest first: undo the newer run first"));
            else
                out.error(QStringLiteral("Runs are undone newest first: undo the %1 newer runs "
                                         "first")
                              .arg(countText(r.newerPending)));
            return NotStarted;
        }
    }
    if (!session.canUndo()) {
        out.error(QStringLiteral("there is no run to undo"));
        return NotStarted;
    }
    StoppableFileSystem fsys;
    const std::unique_ptr<MoveRun> run = session.undoRun(fsys);
    if (!run->prepare()) {
        const OrganizeReport report = run->finish();
        if (out.json())
            printAccount(report, out);
        return NotStarted;
    }
    OrganizeReport report = driveRun(*run, fsys);
    report.addSettled(settled);
    if (out.json())
        printSkipsAndFailures(report, out);
    printAccount(report, out);
    return exitStatus(report, out);
}

} // namespace cli
