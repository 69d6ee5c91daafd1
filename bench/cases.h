#pragma once

#include <QString>

#include <filesystem>
#include <vector>

// Where the data of a benchmark run lives: a temporary folder on disk, and a folder on a
// second, memory-backed file system for the cross-file-system move (empty when none).
struct BenchPaths
{
    std::filesystem::path data;
    std::filesystem::path memory;
};

struct CaseInfo
{
    QString id;
    QString title;
    QString baseline;        // what ours is compared with; empty: an absolute target only
    QString target;          // the target as text
    double maxRatio;         // 0: none
    double maxMs;            // 0: none
    double maxPeakMib;       // 0: none
    int reps;                // per side, in all
    int rounds;              // the sides take turns this many times, each with its share of reps
    bool gui;                // needs a QApplication (offscreen)
};

const std::vector<CaseInfo> &allCases();

struct SideResult
{
    bool ran = false;
    QString skipped; // why the side did not run
    QString error;   // the run went wrong: its figures mean nothing
    QString note;    // a further figure worth telling under the table
    std::vector<double> samples;
};

// Writes the data every case reads (the source folder and the existing destination); the
// organize cases make their own copies before every repetition. Returns a summary line.
QString prepareData(const BenchPaths &paths);

// Runs one side (ours or the baseline) of one case in this process.
SideResult runCase(const CaseInfo &info, bool ours, const BenchPaths &paths, int reps);
