// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "terminal.h"

#include "accounttext.h"
#include "runmonitor.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

// The run a signal stops; a lock-free atomic, the only kind a signal handler may touch.
std::atomic<RunMonitor *> g_cancelled{nullptr};
static_assert(std::atomic<RunMonitor *>::is_always_lock_free);

void cancelRun()
{
    if (RunMonitor *m = g_cancelled.load())
        m->requestCancel();
}

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleEvent(DWORD event)
{
    (void)event;
    cancelRun();
    return TRUE; // handled: the process goes on to its account
}
#else
void onSignal(int)
{
    cancelRun();
}
struct sigaction g_before[2];
#endif

} // namespace

CancelOnSignal::CancelOnSignal(RunMonitor &monitor)
{
    g_cancelled.store(&monitor);
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // A read or write the signal interrupts goes on: the run stops between files.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_before[0]);
    sigaction(SIGTERM, &sa, &g_before[1]);
#endif
}

CancelOnSignal::~CancelOnSignal()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    sigaction(SIGINT, &g_before[0], nullptr);
    sigaction(SIGTERM, &g_before[1], nullptr);
#endif
    g_cancelled.store(nullptr);
}

bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

QString sizeText(std::uint64_t bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int u = 0;
    while (v >= 1000 && u < 4) {
        v /= 1000;
        ++u;
    }
    if (u == 0)
        return QStringLiteral("%1 B").arg(bytes);
    return QStringLiteral("%1 %2").arg(v, 0, 'f', v < 10 ? 1 : 0).arg(QLatin1String(units[u]));
}

QString durationText(std::int64_t seconds)
{
    const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

ProgressLine::ProgressLine(std::vector<std::uint64_t> bytesBefore)
    : m_bytesBefore(std::move(bytesBefore)), m_start(std::chrono::steady_clock::now())
{
    m_strip.start();
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::row(int value, int maximum)
{
    const auto now = std::chrono::steady_clock::now();
    // A few redraws a second: a terminal that is drawn to for every file slows the run.
    if (m_shown && now - m_lastDrawn < std::chrono::milliseconds(200) && value < maximum)
        return;
    m_lastDrawn = now;
    draw(value - 1, maximum);
}

void ProgressLine::show(const RunMonitor &monitor)
{
    // Sampled at every call, drawn a few times a second: the rates need the samples.
    const StripText::Now now = m_strip.of(monitor);
    const auto when = std::chrono::steady_clock::now();
    if (m_shown && when - m_lastDrawn < std::chrono::milliseconds(200))
        return;
    if (now.waiting || now.checking) {
        m_lastDrawn = when;
        put(now.count);
    } else if (monitor.bytesTotal() > 0 && monitor.position() > 0) {
        m_lastDrawn = when;
        draw(monitor.position() - 1, monitor.total(), now.count);
    } else if (monitor.position() > 0) {
        row(monitor.position(), monitor.total());
    }
}

void ProgressLine::put(const QString &text)
{
    // Carriage return, the line, and the rest of the old one erased.
    const QByteArray bytes = "\r" + text.toUtf8() + "\x1b[K";
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::draw(int done, int maximum, const QString &rest)
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    QString text = QStringLiteral("%1 of %2 files").arg(countText(done), countText(maximum));
    // Copies to another disk: their bytes, rate and time left as the window's strip has them.
    if (!rest.isEmpty()) {
        put(text + QStringLiteral(", ") + rest);
        return;
    }
    const bool sized = m_bytesBefore.size() == size_t(maximum) + 1;
    double fraction = maximum > 0 ? double(done) / maximum : 0;
    if (sized) {
        const std::uint64_t bytes = m_bytesBefore[size_t(done)], total = m_bytesBefore.back();
        text += QStringLiteral(", %1 of %2").arg(sizeText(bytes), sizeText(total));
        if (total > 0)
            fraction = double(bytes) / double(total);
        if (seconds > 0.5)
            text += QStringLiteral(", %1/s").arg(sizeText(std::uint64_t(bytes / seconds)));
    } else if (seconds > 0.5) {
        text += QStringLiteral(", %1 files/s").arg(countText(int(done / seconds)));
    }
    if (seconds > 1 && fraction > 0.01)
        text += QStringLiteral(", %1 left")
                    .arg(durationText(std::int64_t(seconds * (1 - fraction) / fraction + 0.5)));
    put(text);
}

void ProgressLine::clear()
{
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}
