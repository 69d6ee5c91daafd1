// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The few things every case needs: timing with medians, peak memory, one CPU, child processes.

// Milliseconds of each repetition; setup runs before every repetition and is not timed. One
// extra repetition is run first and dropped when warmUp is set. The heap is settled after the
// setup, so that freeing done there is not paid for in the timed part.
std::vector<double> measure(int reps, bool warmUp, const std::function<void()> &setup,
                            const std::function<void()> &run);

double median(std::vector<double> samples);

// The q-quantile (0 to 1) of the samples, interpolated between the two nearest; 0 when empty.
double quantile(std::vector<double> samples, double q);

// The median of some figures and their interquartile range (the middle half lies in it).
struct Spread
{
    double median = 0;
    double low = 0;        // first quartile
    double high = 0;       // third quartile
    std::size_t count = 0; // figures
};
Spread spreadOf(const std::vector<double> &samples);

// Writes back the dirty data of the file system a path lies on, so that a timed run does not
// share the disk with the write-back of its own setup. The page cache stays as it is.
void flushFileSystem(const std::filesystem::path &p);

// The process's peak resident set so far (VmHWM), in KiB; 0 when it cannot be read.
long peakRssKib();
// The resident set now (VmRSS), in KiB.
long currentRssKib();

// Keeps this process (and whatever it starts) on one CPU, the idlest at the time, so every
// case is single-threaded work on one core whatever the machine has.
void pinToOneCpu();

struct ProcessResult
{
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    std::string output; // standard output, when captured
};

// Runs a program with arguments, no shell in between. Standard output is captured or sent to
// /dev/null; standard error is inherited.
ProcessResult runProcess(const std::vector<std::string> &argv, bool captureOutput);

// Interrupting signals (Ctrl+C, kill, hang-up) are passed on to the running child process
// and remembered instead of ending this one, so that it can still remove its data.
void stopOnSignals();
bool stopRequested();

// Counts lines in a program's output without keeping it (for listings of many names).
long countOutputLines(const std::vector<std::string> &argv, int *exitCode);

// The kind of file system a path lies on ("ext4", "tmpfs", ...), for the notes under the table.
QString fileSystemType(const std::filesystem::path &p);
bool isTmpfs(const std::filesystem::path &p);
// Whether two existing paths lie on different file systems.
bool onDifferentDevices(const std::filesystem::path &a, const std::filesystem::path &b);
