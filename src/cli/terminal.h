// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "striptext.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class RunMonitor;

// While it lives, Ctrl+C and SIGTERM (on Windows Ctrl+C, Ctrl+Break and closing the console)
// ask monitor's run to stop after the file in hand, as the window's Cancel does; the program
// is not ended by them, so that the journal stays whole and the account is told.
class CancelOnSignal
{
public:
    explicit CancelOnSignal(RunMonitor &monitor);
    ~CancelOnSignal();
    CancelOnSignal(const CancelOnSignal &) = delete;
    CancelOnSignal &operator=(const CancelOnSignal &) = delete;
};

// Whether stderr is a terminal: progress is drawn only there.
bool stderrIsTerminal();

// A run's progress as one line on stderr, redrawn a few times a second: files, bytes (when
// the sizes are known), the rate and the time left.
class ProgressLine
{
public:
    // bytesBefore: for each row, the bytes of the rows before it (and one more entry, the
    // total); empty when the sizes are not known.
    explicit ProgressLine(std::vector<std::uint64_t> bytesBefore = {});
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // The run as its monitor tells it now: the row in hand, the bytes of copies to another
    // disk with the rate and the time left (their check included), the check of the copies,
    // or the wait for a disk that does not answer, in the words of the window's strip.
    void show(const RunMonitor &monitor);
    // At the start of a row: value counts from 1 to maximum.
    void row(int value, int maximum);
    // The line taken away again (before the account is printed).
    void clear();

private:
    void draw(int done, int maximum, const QString &rest = {});
    void put(const QString &text);

    std::vector<std::uint64_t> m_bytesBefore;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDrawn;
    bool m_shown = false;
    StripText m_strip;
};

// "1.5 MB", "12 KB", "800 B": a size in decimal units, as file managers write them.
QString sizeText(std::uint64_t bytes);
// "1:05:09", "4:07", "0:03".
QString durationText(std::int64_t seconds);
