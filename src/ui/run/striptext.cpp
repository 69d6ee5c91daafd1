// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/striptext.h"

#include "accounttext.h"
#include "runmonitor.h"

#include <algorithm>
#include <optional>

// Turns a run monitor's counters into a bar value, its maximum, a line of text and the cancelling
// state. start() resets the rate and starts the clock that times it, so it comes before the first
// of(). While copies are checked the bar follows the bytes checked, or the files when there are no
// bytes; otherwise it follows the bytes copied, or the row position when no byte total is known.
void StripText::start()
{
    m_rate.reset();
    m_clock.start();
}

StripText::Now StripText::of(const RunMonitor &m)
{
    // The bar counts in steps of a thousandth where it shows bytes: an int holds no more.
    constexpr int Steps = 1000;
    auto fraction = [](std::uint64_t done, std::uint64_t all) {
        // 250 of 2000 gives 125; a count past its total stops at 1000, and a total of 0 gives 0
        // instead of a division by zero.
        return all == 0 ? 0 : int(double(std::min(done, all)) * Steps / double(all));
    };
    Now now;
    if (m.phase() == RunMonitor::Phase::Checking) {
        m_rate.skip(m_clock.elapsed(), m.bytesCopied());
        const std::uint64_t bytes = m.checkBytes();
        now.checking = true;
        // A cancel asked while the copies were made lets their check go on: Cancel stops it.
        now.cancelling = m.checkCancelled();
        now.maximum = Steps;
        now.value = bytes > 0 ? fraction(m.checkedBytes(), bytes)
                              : fraction(m.checkedFiles(), m.checkFiles());
        now.count = QStringLiteral("Checking the copies: %1 of %2 (%3)")
                        .arg(countText(int(m.checkedFiles())), countText(int(m.checkFiles())),
                             RunRate::bytesOfText(m.checkedBytes(), bytes));
        return now;
    }
    now.cancelling = m.cancelRequested();
    now.maximum = std::max(m.total(), 1);
    now.value = std::min(m.position(), now.maximum);
    const std::uint64_t total = m.bytesTotal();
    if (total == 0) {
        now.count = QStringLiteral("%1 of %2").arg(countText(now.value), countText(m.total()));
        return now;
    }
    const std::uint64_t done = std::min(m.bytesCopied(), total);
    // The sample goes in before the rate is read, so the text below reflects this call's bytes.
    m_rate.sample(m_clock.elapsed(), done);
    now.maximum = Steps;
    now.value = fraction(done, total);
    now.count = RunRate::bytesOfText(done, total);
    // Speed and time left are each added only when the rate has a value for them.
    if (const std::optional<double> rate = m_rate.rate()) {
        now.count += QStringLiteral(", ") + RunRate::rateText(*rate);
        if (const std::optional<double> left = m_rate.secondsLeft(total - done))
            now.count += QStringLiteral(", ") + RunRate::timeLeftText(*left);
    }
    return now;
}
