// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "clicases.h"

#include "datagen.h"
#include "fixtures.h"
#include "harness.h"

#include "nativepath.h"
#include "sortingsession.h"
#include "statefolder.h"

#include <memory>

namespace fs = std::filesystem;

namespace {

struct Session
{
    RecordingSink sink;
    SortingSession session;
    explicit Session(fs::path state = {}) : session(sink, realFileSystem(), std::move(state)) {}
};

int frondel(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{FRONDEL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, false).exitCode;
}

// `frondel sort SOURCE DESTINATION` against the same in the engine: a session made, "Source",
// "Destination" and the run, its journal in the state folder as the program's.
std::vector<double> sortRun(const RunData &d, bool ours, int reps)
{
    std::unique_ptr<Session> s;
    int status = -1;
    OrganizeReport report;
    const auto samples = measure(
        reps, false, [&] { d.fresh(); },
        [&] {
            if (ours) {
                status = frondel({"sort", d.source.string(), d.parent.string()});
                return;
            }
            s = std::make_unique<Session>(runStateFolder());
            check(s->session.source(displayName(d.source), d.source), QStringLiteral("source"));
            check(s->session.destination(displayName(d.parent), d.parent),
                  QStringLiteral("destination"));
            report = s->session.organize();
            s.reset();
        });
    if (ours)
        check(status == 0, QStringLiteral("frondel sort exited %1").arg(status));
    else
        check(report.moved == int(d.files), QStringLiteral("moved %1").arg(report.moved));
    d.clean();
    return samples;
}

// `frondel sort --dry-run --json` to /dev/null against "Source" in the engine.
std::vector<double> planRun(const BenchPaths &paths, bool ours, int reps)
{
    const fs::path source = paths.data / "source";
    const fs::path parent = paths.data / "cli-plan-destination";
    fs::create_directories(parent);
    std::unique_ptr<Session> s;
    int status = -1;
    const auto samples = measure(
        reps, true, [&] { s = ours ? nullptr : std::make_unique<Session>(); },
        [&] {
            if (ours)
                status = frondel({"sort", source.string(), parent.string(), "--dry-run", "--json"});
            else
                check(s->session.source(displayName(source), source), QStringLiteral("source"));
        });
    if (ours)
        check(status == 0 && fs::is_empty(parent),
              QStringLiteral("frondel sort --dry-run exited %1").arg(status));
    else
        check(s->session.files().count() == int(paths.files), QStringLiteral("rows"));
    fs::remove_all(parent);
    return samples;
}

void sortSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = sortRun({paths.data / "source", paths.data / "cli-source",
                         paths.data / "cli-destination", paths.files},
                        ours, reps);
}

void planSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = planRun(paths, ours, reps);
}

} // namespace

const std::vector<CaseInfo> &cliCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("cli-sort"), .run = sortSide,
         .title = QStringLiteral("frondel sort, same file system: {files} files, a process of "
                                 "its own"),
         .baseline = QStringLiteral("the engine's run: a session, \"Source\", \"Destination\" and "
                                    "the organize run, journal on disk"),
         .limits = {.maxRatio = 1.05}, .atMillion = {},
         .reps = 7, .rounds = 7},
        {.id = QStringLiteral("cli-plan"), .run = planSide,
         .title = QStringLiteral("frondel sort --dry-run --json > /dev/null: the plan of {files} "
                                 "files"),
         .baseline = QStringLiteral("\"Source\" in the engine: enumerate, sort and group"),
         // The process's start-up, a fixed few tens of milliseconds, is a third of the plan at
         // 100,000 files: there the time it adds is what is judged, the ratio at a million.
         .limits = {.maxExtraMs = 50}, .atMillion = {.maxRatio = 1.5},
         .reps = 9, .rounds = 3, .everySize = true},
    };
    // clang-format on
    return cases;
}
