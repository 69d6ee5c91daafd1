// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "striptext.h"

#include "accounttext.h"
#include "runmonitor.h"

#include <algorithm>
#include <optional>

// Turns a run monitor's counters into the text and bar values of a Now, and keeps the two paces,
// of copying and of reading back, that the time left rests on. start() must come before the first
// of(), which times its samples by the clock started there. Each of() hands the current counters
// to both rates before it builds the text, so timeLeft() reads rates that are up to date. Calling
// of() therefore changes state: it is not a mere query.
void StripText::start()
{
    m_rate.reset();
    m_readRate.reset();
    m_clock.start();
}

QString StripText::timeLeft(const RunMonitor &m) const
{
    const std::uint64_t total = m.bytesTotal();
    // Both counts are capped at the total, or the unsigned subtractions below could wrap to huge
    // values. With 10 GB in all, 4 copied and none read back, 6 GB are left to copy and 10 to
    // read.
    const std::uint64_t copied = std::min(m.bytesCopied(), total);
    const std::uint64_t read = std::min(m.bytesReadBack(), total);
    const std::optional<double> left =
        RunRate::secondsLeft(m_rate.rate(), m_readRate.rate(), total - copied, total - read);
    return left ? QStringLiteral(", ") + RunRate::timeLeftText(*left) : QString();
}

StripText::Now StripText::of(const RunMonitor &m)
{
    // The bar counts in steps of a thousandth where it shows bytes: an int holds no more.
    constexpr int Steps = 1000;
    auto fraction = [](std::uint64_t done, std::uint64_t all) {
        // Zero of zero gives 0 instead of a division by zero, and the cap keeps the result within
        // Steps: 1 of 3 gives 333.
        return all == 0 ? 0 : int(double(std::min(done, all)) * Steps / double(all));
    };
    const bool checking = m.phase() == RunMonitor::Phase::Checking;
    // A stretch without headway is no pace of the disk: each rate takes only its own phase.
    const std::int64_t t = m_clock.elapsed();
    const std::int64_t stalled = m.stalledMs();
    if (checking || stalled > 0)
        m_rate.skip(t, m.bytesCopied());
    else
        m_rate.sample(t, m.bytesCopied());
    if (checking && stalled == 0)
        m_readRate.sample(t, m.bytesReadBack());
    else
        m_readRate.skip(t, m.bytesReadBack());

    Now now;
    now.waiting = stalled > 0;
    const QString waiting = QStringLiteral("waiting for the disk (%1 s)").arg(stalled / 1000);
    if (checking) {
        const std::uint64_t bytes = m.checkBytes();
        now.checking = true;
        // A cancel asked while the copies were made lets their check go on: Cancel stops it.
        now.cancelling = m.checkCancelled();
        now.maximum = Steps;
        // Without a byte count the bar goes by files: 3 of 12 give 250.
        now.value = bytes > 0 ? fraction(m.checkedBytes(), bytes)
                              : fraction(m.checkedFiles(), m.checkFiles());
        now.count = now.waiting ? waiting
                                : QStringLiteral("Checking the copies: %1 of %2 (%3)")
                                          .arg(countText(int(m.checkedFiles())),
                                               countText(int(m.checkFiles())),
                                               RunRate::bytesOfText(m.checkedBytes(), bytes)) +
                                      timeLeft(m);
        return now;
    }
    now.cancelling = m.cancelRequested();
    now.maximum = std::max(m.total(), 1);
    now.value = std::min(m.position(), now.maximum);
    const std::uint64_t total = m.bytesTotal();
    if (total == 0) {
        now.count =
            now.waiting
                ? waiting
                : QStringLiteral("%1 of %2").arg(countText(now.value), countText(m.total()));
        return now;
    }
    const std::uint64_t done = std::min(m.bytesCopied(), total);
    // Replaces the file-based range set above; maximum and value must change together.
    now.maximum = Steps;
    now.value = fraction(done, total);
    if (now.waiting) {
        now.count = waiting;
        return now;
    }
    now.count = RunRate::bytesOfText(done, total);
    // Until there is a copy rate, the bytes stand alone.
    if (const std::optional<double> rate = m_rate.rate())
        now.count += QStringLiteral(", ") + RunRate::rateText(*rate) + timeLeft(m);
    return now;
}
