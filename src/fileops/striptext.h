// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runrate.h"

#include <QElapsedTimer>
#include <QString>

class RunMonitor;

// What the run's strip says of a run's state now: its files for a run on one disk; for
// copies to another disk their bytes, with the rate and the time left (the check of the
// copies included) once they mean something; the check of the copies as a phase of its
// own; and, when the run has made no headway for a while, that it waits for its disk. Kept
// apart from the strip, which only shows it.
class StripText
{
public:
    struct Now
    {
        QString count; // "300 of 812", "4.1 of 9.8 GB, 12 MB/s, about 3 min left", ...
        int value = 0; // the bar's
        int maximum = 1;
        bool checking = false;   // the copies are read back: no file is in hand
        bool cancelling = false; // Cancel was asked for this phase already
        bool waiting = false;    // the disk has not answered for a while
    };

    // A run begins: its pace is measured from now.
    void start();
    Now of(const RunMonitor &monitor);

private:
    // The time left of the copies and their check, ", about 3 min left", or nothing.
    QString timeLeft(const RunMonitor &monitor) const;

    RunRate m_rate;     // of the copies
    RunRate m_readRate; // of the check's reading back
    QElapsedTimer m_clock;
};
