// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "clashcases.h"

#include "fixtures.h"
#include "harness.h"

#include "filesystem.h"
#include "nativepath.h"
#include "sortingsession.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A picture of a newsgroup series: 64 KiB, 10,000 of them in 100 series of 100.
constexpr std::size_t Files = 10000;
constexpr std::size_t PerGroup = 100;
constexpr std::size_t FileBytes = 64 << 10;

struct ClashData
{
    fs::path pristine; // the source's files, written once
    fs::path copies;   // the group folders' files, written once: Frondel/<group>/<name>
    fs::path source;   // a run's source: links to the pristine files
    fs::path parent;   // a run's destination parent
    std::vector<fs::path> names;
    std::vector<std::string> groups;

    // The destination empty (no name taken) or holding the copies (every name taken).
    void fresh(bool clashing) const
    {
        clean();
        fs::create_directories(source);
        fs::create_directories(parent / "Frondel");
        for (const fs::path &n : names)
            fs::create_hard_link(pristine / n, source / n);
        if (clashing) {
            for (std::size_t i = 0; i < Files; ++i) {
                const fs::path group = parent / "Frondel" / groups[i / PerGroup];
                fs::create_directories(group);
                fs::create_hard_link(copies / groups[i / PerGroup] / names[i], group / names[i]);
            }
        }
        flushFileSystem(source);
    }
    void clean() const
    {
        fs::remove_all(source);
        fs::remove_all(parent);
    }
};

ClashData clashData(const BenchPaths &p)
{
    ClashData d{p.data / "clash-pristine",
                p.data / "clash-copies",
                p.data / "clash-source",
                p.data / "clash-destination",
                {},
                {}};
    for (std::size_t g = 0; g < Files / PerGroup; ++g) {
        // Letters only, so that each series is a group of its own: "seriesab_".
        const std::string group = std::string("series") + char('a' + g / 26) + char('a' + g % 26);
        d.groups.push_back(group + "_");
        for (std::size_t i = 0; i < PerGroup; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%03zu.jpg", group.c_str(), i);
            d.names.emplace_back(name);
        }
    }
    if (fs::exists(d.copies / ".complete"))
        return d;
    fs::remove_all(d.pristine);
    fs::remove_all(d.copies);
    fs::create_directories(d.pristine);
    std::string bytes(FileBytes, '\0');
    for (std::size_t i = 0; i < Files; ++i) {
        for (std::size_t b = 0; b < FileBytes; b += 8)
            std::snprintf(&bytes[b], 8, "%07zu", (i * 7919 + b) % 9999999);
        const fs::path folder = d.copies / d.groups[i / PerGroup];
        fs::create_directories(folder);
        std::FILE *source = std::fopen((d.pristine / d.names[i]).c_str(), "wb");
        check(source && std::fwrite(bytes.data(), 1, bytes.size(), source) == bytes.size(),
              QStringLiteral("writing the pictures"));
        std::fclose(source);
        // Every other one the same picture; the rest of the same size, the last byte not.
        if (i % 2 == 1)
            bytes.back() ^= 1;
        std::FILE *copy = std::fopen((folder / d.names[i]).c_str(), "wb");
        check(copy && std::fwrite(bytes.data(), 1, bytes.size(), copy) == bytes.size(),
              QStringLiteral("writing the copies"));
        std::fclose(copy);
    }
    std::FILE *done = std::fopen((d.copies / ".complete").c_str(), "wb");
    check(done, QStringLiteral("writing the marker"));
    std::fclose(done);
    flushFileSystem(d.copies);
    return d;
}

// Reading and hashing both files of every clash, as the comparison must at least: the
// written-once files, which the runs' folders hold as links.
void readClashingFiles(const ClashData &d)
{
    FileSystem &fsys = realFileSystem();
    for (std::size_t i = 0; i < Files; ++i) {
        ContentHash a, b;
        check(fsys.hashFile(d.pristine / d.names[i], a) == 0 &&
                  fsys.hashFile(d.copies / d.groups[i / PerGroup] / d.names[i], b) == 0,
              QStringLiteral("reading"));
    }
}

// Ours: the run with every name taken. The baseline: the run with none (every file moves),
// then the reading of the clashing files alone; the note gives the two apart.
std::vector<double> clashRun(const ClashData &d, int reps, bool ours, QString *note)
{
    std::unique_ptr<LoadedSession> s;
    OrganizeReport report;
    std::vector<double> runs, reads;
    const auto samples = measure(
        reps, false,
        [&] {
            s.reset();
            d.fresh(ours);
            s = std::make_unique<LoadedSession>(d.source, d.parent);
        },
        [&] {
            QElapsedTimer t;
            t.start();
            report = s->session.organize();
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (ours)
                return;
            t.restart();
            readClashingFiles(d);
            reads.push_back(double(t.nsecsElapsed()) / 1e6);
        });
    if (ours) {
        check(report.moved == 0 && report.identical.size() == Files / 2 &&
                  report.different.size() == Files / 2,
              QStringLiteral("identical %1, different %2")
                  .arg(report.identical.size())
                  .arg(report.different.size()));
        *note = QStringLiteral("%1 files of %2 KiB, all taken: %3 identical, %4 of the same size "
                               "with the last byte different")
                    .arg(thousands(Files))
                    .arg(FileBytes >> 10)
                    .arg(thousands(Files / 2), thousands(Files / 2));
    } else {
        check(report.moved == int(Files), QStringLiteral("moved %1").arg(report.moved));
        *note = QStringLiteral("the run with no name taken %1 ms; reading and hashing the %2 "
                               "clashing files (both of each clash) alone %3 ms")
                    .arg(median(runs), 0, 'f', 1)
                    .arg(thousands(2 * Files))
                    .arg(median(reads), 0, 'f', 1);
    }
    s.reset();
    d.clean();
    return samples;
}

void clashSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = clashRun(clashData(paths), reps, ours, &r.note);
}

} // namespace

const std::vector<CaseInfo> &clashCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("run-clashes"), .run = clashSide,
         .title = QStringLiteral("organize run with 10,000 names taken (half identical copies, "
                                 "half different files of the same size)"),
         .baseline = QStringLiteral("the run with no name taken, plus reading the 20,000 "
                                    "clashing files alone"),
         .limits = {.maxRatio = 1.0}, .atMillion = {},
         .reps = 5, .rounds = 5, .fixedFiles = Files},
    };
    // clang-format on
    return cases;
}
