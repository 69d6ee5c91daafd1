// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "runrate.h"

#include <algorithm>
#include <cmath>

namespace {

struct Unit
{
    double size;
    const char *name;
};
constexpr Unit Units[] = {{1e12, "TB"}, {1e9, "GB"}, {1e6, "MB"}, {1e3, "KB"}};

// The unit bytes is shown in; nullptr for plain bytes.
const Unit *unitOf(double bytes)
{
    for (const Unit &u : Units) {
        // 999.96 MB would be shown as "1000 MB": it is 1.0 GB.
        if (bytes >= u.size * 0.99995)
            return &u;
    }
    return nullptr;
}

QString number(double value, double inUnitOf)
{
    // One decimal while the number in the unit is small, where it tells something.
    return inUnitOf < 9.95 ? QString::number(value, 'f', 1) : QString::number(std::llround(value));
}

} // namespace

void RunRate::sample(std::int64_t msecs, std::uint64_t bytesDone)
{
    if (m_startMs < 0) {
        // The clock starts with the first bytes: the time before them (the journal, the
        // folders) says nothing of the disk's pace.
        if (bytesDone == 0)
            return;
        m_startMs = m_lastMs = msecs;
        m_lastBytes = bytesDone;
        return;
    }
    const std::int64_t dt = msecs - m_lastMs;
    if (dt <= 0 || bytesDone < m_lastBytes)
        return;
    const double now = double(bytesDone - m_lastBytes) * 1000.0 / double(dt);
    // An average that forgets at the same pace however often it is sampled.
    const double keep = std::exp(-double(dt) / 1000.0 / SmoothingSeconds);
    m_rate = m_hasRate ? keep * m_rate + (1 - keep) * now : now;
    m_hasRate = true;
    m_lastMs = msecs;
    m_lastBytes = bytesDone;
}

void RunRate::skip(std::int64_t msecs, std::uint64_t bytesDone)
{
    if (m_startMs < 0 || msecs < m_lastMs)
        return;
    m_lastMs = msecs;
    m_lastBytes = std::max(m_lastBytes, bytesDone);
}

std::optional<double> RunRate::rate() const
{
    if (!m_hasRate || double(m_lastMs - m_startMs) / 1000.0 < SettleSeconds || m_rate <= 0)
        return std::nullopt;
    return m_rate;
}

std::optional<double> RunRate::secondsLeft(std::uint64_t remaining) const
{
    const std::optional<double> r = rate();
    if (!r)
        return std::nullopt;
    return double(remaining) / *r;
}

std::optional<double> RunRate::secondsLeft(std::optional<double> copyRate,
                                           std::optional<double> readRate, std::uint64_t toCopy,
                                           std::uint64_t toRead)
{
    if (toCopy > 0 && !copyRate)
        return std::nullopt;
    const std::optional<double> reading = readRate ? readRate : copyRate;
    if (toRead > 0 && !reading)
        return std::nullopt;
    return (toCopy > 0 ? double(toCopy) / *copyRate : 0.0) +
           (toRead > 0 ? double(toRead) / *reading : 0.0);
}

QString RunRate::bytesText(std::uint64_t bytes)
{
    const Unit *u = unitOf(double(bytes));
    if (!u)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    const double v = double(bytes) / u->size;
    return number(v, v) + u' ' + QLatin1String(u->name);
}

QString RunRate::bytesOfText(std::uint64_t done, std::uint64_t total)
{
    const Unit *u = unitOf(double(total));
    if (!u)
        return QStringLiteral("%1 of %2 bytes").arg(done).arg(total);
    const double t = double(total) / u->size;
    return QStringLiteral("%1 of %2 %3")
        .arg(number(double(done) / u->size, t), number(t, t), QLatin1String(u->name));
}

QString RunRate::rateText(double bytesPerSecond)
{
    return bytesText(std::uint64_t(std::llround(std::max(bytesPerSecond, 0.0)))) +
           QStringLiteral("/s");
}

QString RunRate::timeLeftText(double seconds)
{
    if (seconds < 10)
        return QStringLiteral("a few seconds left");
    if (seconds < 55) // by fives: a count of single seconds only flickers
        return QStringLiteral("about %1 s left").arg(std::llround(seconds / 5) * 5);
    const long long minutes = std::max(1LL, std::llround(seconds / 60));
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    const long long h = minutes / 60;
    const long long m = minutes % 60;
    if (h >= 10 || m == 0)
        return QStringLiteral("about %1 h left").arg(std::llround(seconds / 3600));
    return QStringLiteral("about %1 h %2 min left").arg(h).arg(m);
}
