// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "rundriver.h"

#include "accounttext.h"
#include "commandline.h"
#include "moverun.h"
#include "output.h"
#include "runmonitor.h"
#include "stoppablefilesystem.h"
#include "terminal.h"

#include <memory>

namespace cli {

namespace {

const char *kindName(OrganizeReport::Kind kind)
{
    switch (kind) {
    case OrganizeReport::Kind::Undo:
        return "undo";
    case OrganizeReport::Kind::KeepBoth:
        return "keep both";
    case OrganizeReport::Kind::Kept:
        return "kept";
    case OrganizeReport::Kind::Organize:
        break;
    }
    return "organize";
}

} // namespace

OrganizeReport driveRun(MoveRun &run, StoppableFileSystem &fs,
                        std::vector<std::uint64_t> bytesBefore)
{
    RunMonitor monitor;
    {
        const CancelOnSignal cancel(monitor);
        fs.setMonitor(&monitor);
        std::unique_ptr<ProgressLine> progress;
        if (stderrIsTerminal())
            progress = std::make_unique<ProgressLine>(std::move(bytesBefore));
        run.moveFiles(monitor, [&progress](int value, int maximum) {
            if (progress)
                progress->row(value, maximum);
        });
        run.readLists();
        fs.setMonitor(nullptr);
    }
    return run.finish();
}

void printAccount(const OrganizeReport &report, Output &out)
{
    if (!out.json()) {
        const QString summary = accountSummary(report);
        if (!summary.isEmpty())
            out.line(summary);
        for (const QString &line : accountDetails(report))
            out.line(line);
        return;
    }
    out.begin("account");
    out.field("kind", QString::fromLatin1(kindName(report.kind)));
    out.field("total", std::int64_t(report.total));
    out.field("moved", std::int64_t(report.moved));
    out.field("folders", std::int64_t(report.folders));
    out.field("skipped", std::int64_t(report.skipped));
    out.field("failed", std::int64_t(report.failed));
    out.field("notReached", std::int64_t(report.notReached));
    out.field("cancelled", report.cancelled);
    out.field("attributesLost", std::int64_t(report.attributesLost));
    if (!report.error.isEmpty())
        out.field("error", report.error);
    out.field("text", accountSummary(report));
    out.end();
}

void printSkipsAndFailures(const OrganizeReport &report, Output &out)
{
    for (const SkippedFile &s : report.skips) {
        out.begin("file");
        out.field("file", s.fileName);
        out.field("result", QStringLiteral("skipped"));
        out.field("reason", skipReasonText(s.reason, report.kind));
        out.end();
    }
    for (qsizetype i = 0; i < report.failures.size(); ++i) {
        const QString &reason = report.failureReasons.value(i);
        out.begin("file");
        out.field("file", report.failures[i].chopped(reason.size() + 2));
        out.field("result", QStringLiteral("failed"));
        out.field("reason", reason);
        out.end();
    }
}

int statusOf(const OrganizeReport &report)
{
    if (report.refused)
        return NotStarted;
    const bool whole = !report.cancelled && report.skipped == 0 && report.failed == 0 &&
                       report.notReached == 0 && report.error.isEmpty();
    return whole ? Done : Incomplete;
}

} // namespace cli
