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

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace cli {

namespace {

// Gives the word for the account's "kind" field in JSON. Organize breaks out to the last return,
// which also answers for a value outside the enumeration, so a string comes back in every case.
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

// The moving thread does the work while this one wakes, draws and watches for a cancel. It ends in
// one of three ways: leftAccount() for a run left to its thread, the thread's exception thrown
// again here, or finish() once the thread is joined.
OrganizeReport driveRun(MoveRun &run, StoppableFileSystem &fs,
                        std::vector<std::uint64_t> bytesBefore)
{
    // What the moving thread shares with this one; it holds its part to its end, which may
    // come after this command's if the run is left to it.
    struct Shared
    {
        RunMonitor monitor;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        // Written before done is set under the mutex and read only after the join, so it needs no
        // lock of its own.
        std::exception_ptr error;
    };
    const auto shared = std::make_shared<Shared>();
    RunMonitor &monitor = shared->monitor;
    bool left = false;
    {
        const CancelOnSignal cancel(monitor);
        fs.setMonitor(&monitor);
        std::unique_ptr<ProgressLine> progress;
        if (stderrIsTerminal())
            progress = std::make_unique<ProgressLine>(std::move(bytesBefore));
        // The thread owns a share of Shared but only borrows run. After a detach, run must
        // therefore stay alive until the program ends, which exitStatus() sees to.
        std::thread moving([shared, &run] {
#ifndef _WIN32
            // Ctrl+C and SIGTERM go to the thread that answers them, never to this one, which
            // may be stuck in the kernel where no handler runs.
            sigset_t stops;
            sigemptyset(&stops);
            sigaddset(&stops, SIGINT);
            sigaddset(&stops, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &stops, nullptr);
#endif
            // An exception that left the thread's function would call std::terminate. Caught here,
            // it still lets done be set, so the waiting loop ends.
            try {
                run.moveFiles(shared->monitor);
                run.readLists();
            } catch (...) {
                shared->error = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(shared->mutex);
            shared->done = true;
            shared->ended.notify_all();
        });
        std::unique_lock<std::mutex> hold(shared->mutex);
        while (!shared->done) {
            // The wait gives up the mutex, so the thread can set done meanwhile. An early wake-up
            // does no harm: it only redraws sooner.
            shared->ended.wait_for(hold, std::chrono::milliseconds(100));
            if (shared->done)
                break;
            if (progress)
                progress->show(monitor);
            if (monitor.abandonIfCancelledWhileStalled()) {
                left = true;
                break;
            }
        }
        hold.unlock();
        // A join would wait on the stuck thread. The monitor stays set on fs in that case, as the
        // thread may still use it.
        if (left) {
            moving.detach();
        } else {
            moving.join();
            fs.setMonitor(nullptr);
        }
        if (progress && monitor.total() > 0 && !left)
            progress->row(monitor.total(), monitor.total());
    }
    if (left)
        return run.leftAccount(monitor);
    if (shared->error)
        std::rethrow_exception(shared->error);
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
    // The cast picks the overload: a plain int would convert equally well to bool and to
    // std::int64_t.
    out.field("total", std::int64_t(report.total));
    out.field("moved", std::int64_t(report.moved));
    if (report.kind == OrganizeReport::Kind::Undo)
        out.field("copiesDeleted", std::int64_t(report.copiesDeleted));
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
        // A failure's text ends with two separating characters and its reason, which must hold for
        // chopped() to be valid. "a.txt: disk full" with the reason "disk full" loses 9 + 2
        // characters and leaves "a.txt".
        out.field("file", report.failures[i].chopped(reason.size() + 2));
        out.field("result", QStringLiteral("failed"));
        out.field("reason", reason);
        out.end();
    }
}

int exitStatus(const OrganizeReport &report, Output &out)
{
    const int status = statusOf(report);
    if (report.abandoned.isEmpty())
        return status;
    // std::_Exit runs no destructors and need not flush the C streams, so Output's buffer goes to
    // stdout first and then all streams are flushed.
    out.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

int statusOf(const OrganizeReport &report)
{
    if (report.refused)
        return NotStarted;
    // One skipped file among ten gives Incomplete, while a run with nothing to move gives Done.
    // Lost attributes do not change the status.
    const bool whole = !report.cancelled && report.skipped == 0 && report.failed == 0 &&
                       report.notReached == 0 && report.error.isEmpty();
    return whole ? Done : Incomplete;
}

} // namespace cli
