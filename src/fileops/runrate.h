// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The pace of a run that copies to another disk, from the bytes done sampled now and then:
// the rate smoothed over the last few seconds (a disk's write cache makes the first seconds
// far too fast and later ones jumpy), and the time left from it. Neither is told before the
// run has gone on long enough for it to mean something.
class RunRate
{
public:
    // How long the rate is smoothed over, and how long a run goes before it is told.
    static constexpr double SmoothingSeconds = 5.0;
    static constexpr double SettleSeconds = 3.0;

    // bytesDone at msecs since the run began; samples come in order of time.
    void sample(std::int64_t msecs, std::uint64_t bytesDone);
    // The same for a stretch in which the run did other work (the check of its copies): left
    // out of the rate.
    void skip(std::int64_t msecs, std::uint64_t bytesDone);
    void reset() { *this = RunRate(); }

    // Bytes per second, once meaningful.
    std::optional<double> rate() const;
    // Seconds until remaining bytes are done at that rate.
    std::optional<double> secondsLeft(std::uint64_t remaining) const;
    // Seconds until a run's copies and their check are done: toCopy bytes at copyRate, and
    // toRead bytes read back at readRate, or at copyRate while the check's own pace is not
    // known yet. Not told while a rate that is needed is unknown.
    static std::optional<double> secondsLeft(std::optional<double> copyRate,
                                             std::optional<double> readRate, std::uint64_t toCopy,
                                             std::uint64_t toRead);

    // "812 bytes", "4.1 GB", "12 MB" (decimal units; one decimal below 10).
    static QString bytesText(std::uint64_t bytes);
    // "4.1 of 9.8 GB": both in the unit of total.
    static QString bytesOfText(std::uint64_t done, std::uint64_t total);
    // "12 MB/s".
    static QString rateText(double bytesPerSecond);
    // "about 3 min left", rounded as a user reads it.
    static QString timeLeftText(double seconds);

private:
    std::int64_t m_startMs = -1; // the first sample with bytes done
    std::int64_t m_lastMs = 0;
    std::uint64_t m_lastBytes = 0;
    double m_rate = 0;
    bool m_hasRate = false;
};
