// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// Where the data of a benchmark run lives: a temporary folder on disk, and a folder on a
// second, memory-backed file system for the cross-file-system moves (empty when none); and
// how many files the source folder holds.
struct BenchPaths
{
    std::filesystem::path data;
    std::filesystem::path memory;
    std::size_t files = 100000;
};

// What a case must meet; 0 for a bound that does not apply.
struct Limits
{
    double maxRatio = 0;
    double maxMs = 0;
    double maxPeakMib = 0;
    // Ours may take at most this much longer than the baseline (medians): for a case whose
    // fixed cost makes a ratio say little at a small size.
    double maxExtraMs = 0;
    QString text() const;
};

struct SideResult
{
    bool ran = false;
    QString skipped; // why the side did not run
    QString error;   // the run went wrong: its figures mean nothing
    QString note;    // a further figure worth telling under the table
    std::vector<double> samples;
};

// One side of a case, in this process: ours, or the baseline when ours is false. It fills the
// result's samples with reps repetitions and its note, or says why the side was skipped; a
// failed check() ends the side with its reason.
using CaseSide = void (*)(SideResult &result, bool ours, const BenchPaths &paths, int reps);

// Repetitions per side at the sizes where a case needs another count than its reps; 0: reps.
struct SizedReps
{
    int upToTenThousand = 0;
    int upToHundredThousand = 0;
    int aboveHundredThousand = 0;
};

struct CaseInfo
{
    QString id;
    CaseSide run = nullptr;
    QString title;    // "{files}" stands for the number of files
    QString baseline; // what ours is compared with; empty: an absolute target only
    Limits limits;    // at 100,000 files (see limitsFor)
    Limits atMillion; // at 1,000,000 files and more, when it is not the one above scaled
    // Below 100,000 files, when it is not the one at 100,000.
    Limits belowHundredThousand = {};
    // Per side, in all; a case with a baseline runs at least kMinTurns, whatever it names.
    int reps;
    // The times a case without a baseline is started afresh, each with its share of reps. A
    // case with a baseline takes turns with it after every repetition instead.
    int rounds;
    SizedReps repsAt = {};
    bool gui = false; // needs a QApplication (offscreen)
    // How many files the case works on when that is not the source's count (--files); 0 when
    // it follows --files.
    std::size_t fixedFiles = 0;
    // Runs at every --files size; the others run at one size only.
    bool everySize = false;
    // Bytes a run moves, for its throughput under the table; 0 when not worth telling.
    std::uint64_t bytes = 0;
    // The time divided by the files says something (not so for a latency).
    bool perFile = true;

    QString titleFor(std::size_t files) const;
    // Files the time is divided by for the cost per file.
    std::size_t filesFor(std::size_t sourceFiles) const
    {
        return !perFile ? 0 : fixedFiles ? fixedFiles : sourceFiles;
    }
    // Repetitions per side at a size.
    int repsFor(std::size_t files) const;
    int roundsFor(std::size_t files) const;
};

// On a machine whose speed drifts, ours and the baseline take turns, one repetition each, at
// least this many times: each turn's pair gives a ratio, and the row shows their median and
// spread.
constexpr int kMinTurns = 9;

const std::vector<CaseInfo> &allCases();

// The limits a case must meet with the source at a size. Time and memory bounds are those at
// 100,000 files, scaled with the count above it (the same cost per file), unless the case
// names bounds of its own for a million files.
Limits limitsFor(const CaseInfo &info, std::size_t files);

// "100,000"
QString thousands(std::size_t n);

// Writes the data the cases read (the source folder and the existing destination, and with
// fixedCases the cross-file-system sources); the organize cases make their own copies before
// every repetition. Returns a summary line.
QString prepareData(const BenchPaths &paths, bool fixedCases);

// Runs one side (ours or the baseline) of one case in this process, through its table entry.
SideResult runCase(const CaseInfo &info, bool ours, const BenchPaths &paths, int reps);
