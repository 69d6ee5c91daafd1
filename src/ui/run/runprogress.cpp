// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runprogress.h"

#include "accounttext.h"
#include "layout.h"
#include "runmonitor.h"

#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace {

// How often a run in the background is shown: often enough to look live, far below the cost
// of the moves.
constexpr int ShowEveryMs = 25;

} // namespace

RunProgress::RunProgress(QWidget *canvas, QObject *parent) : QObject(parent), m_canvas(canvas)
{
    m_strip = new QWidget(canvas);
    m_strip->setObjectName(QStringLiteral("runStrip"));
    m_strip->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(6);

    m_prbMove = new QProgressBar(m_strip);
    m_prbMove->setObjectName(QStringLiteral("prbMove"));
    m_prbMove->setRange(0, 100);
    m_prbMove->setTextVisible(false);
    m_prbMove->hide();
    row->addWidget(m_prbMove, 3);

    m_count = new QLabel(m_strip);
    m_count->setObjectName(QStringLiteral("lblRunCount"));
    row->addWidget(m_count);
    m_file = new QLabel(m_strip);
    m_file->setObjectName(QStringLiteral("lblRunFile"));
    m_file->setMinimumWidth(40);
    m_file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_file, 2);

    m_cmdCancel = new QPushButton(QStringLiteral("Cancel"), m_strip);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setToolTip(QStringLiteral("Stop after the file in hand (Esc)"));
    m_cmdCancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cmdCancel, &QPushButton::clicked, this, &RunProgress::requestCancel);
    row->addWidget(m_cmdCancel);

    m_strip->hide();
    canvas->installEventFilter(this);
}

void RunProgress::start()
{
    m_progressPaint.invalidate();
}

void RunProgress::showStrip()
{
    if (!m_strip->isHidden())
        return;
    m_cmdCancel->setEnabled(m_monitor != nullptr);
    m_cmdCancel->setVisible(m_monitor != nullptr);
    m_count->clear();
    m_file->clear();
    dock();
    m_prbMove->show();
    m_strip->show();
    m_strip->raise();
    m_progressPaint.invalidate();
}

void RunProgress::progress(int value, int maximum)
{
    if (m_prbMove->maximum() != maximum)
        m_prbMove->setRange(0, maximum);
    showStrip();
    // Such a run never yields to the event loop, so the bar is seen only when it is painted,
    // at most every 40 ms: it takes the value then. QProgressBar::setValue on every row costs
    // more than the moves themselves (it formats the text and asks the style whether to paint).
    if (!m_progressPaint.isValid() || m_progressPaint.elapsed() >= 40 || value == maximum) {
        m_prbMove->setUpdatesEnabled(false);
        m_prbMove->setValue(value);
        m_prbMove->setUpdatesEnabled(true);
        m_count->setText(QStringLiteral("%1 of %2").arg(countText(value), countText(maximum)));
        m_strip->repaint();
        m_progressPaint.start();
    }
}

void RunProgress::finished()
{
    m_prbMove->setUpdatesEnabled(true);
    m_prbMove->hide();
    m_strip->hide();
}

void RunProgress::runInBackground(RunMonitor &monitor, const std::function<void()> &work,
                                  const std::function<QString(int row)> &fileName)
{
    m_monitor = &monitor;
    m_fileName = fileName;
    m_shown = {};
    m_rate.reset();
    m_runClock.start();
    showStrip();
    showPosition();

    QEventLoop loop;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true);
        QMetaObject::invokeMethod(this, &RunProgress::workDone, Qt::QueuedConnection);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setInterval(ShowEveryMs);
    connect(&timer, &QTimer::timeout, this, &RunProgress::showPosition);
    timer.start();
    // The loop ends when the work does; should something else end it first, the wait for the
    // thread below keeps the run's state alive until it is done.
    while (!done.load())
        loop.exec();
    worker.join();
    timer.stop();
    showPosition();
    m_monitor = nullptr;
    m_fileName = nullptr;
    if (error)
        std::rethrow_exception(error);
}

void RunProgress::requestCancel()
{
    if (!m_monitor)
        return;
    m_monitor->requestCancel();
    showPosition();
}

QString RunProgress::countNow(int &value, int &maximum)
{
    // The bar counts in steps of a thousandth where it shows bytes: an int holds no more.
    constexpr int Steps = 1000;
    auto fraction = [](std::uint64_t done, std::uint64_t all) {
        return all == 0 ? 0 : int(double(std::min(done, all)) * Steps / double(all));
    };
    const RunMonitor &m = *m_monitor;
    if (m.phase() == RunMonitor::Phase::Checking) {
        m_rate.skip(m_runClock.elapsed(), m.bytesCopied());
        const std::uint64_t bytes = m.checkBytes();
        maximum = Steps;
        value = bytes > 0 ? fraction(m.checkedBytes(), bytes)
                          : fraction(m.checkedFiles(), m.checkFiles());
        return QStringLiteral("Checking the copies: %1 of %2 (%3)")
            .arg(countText(int(m.checkedFiles())), countText(int(m.checkFiles())),
                 RunRate::bytesOfText(m.checkedBytes(), bytes));
    }
    maximum = std::max(m.total(), 1);
    value = std::min(m.position(), maximum);
    const std::uint64_t total = m.bytesTotal();
    if (total == 0)
        return QStringLiteral("%1 of %2").arg(countText(value), countText(m.total()));
    const std::uint64_t done = std::min(m.bytesCopied(), total);
    m_rate.sample(m_runClock.elapsed(), done);
    maximum = Steps;
    value = fraction(done, total);
    QString text = RunRate::bytesOfText(done, total);
    if (const std::optional<double> rate = m_rate.rate()) {
        text += QStringLiteral(", ") + RunRate::rateText(*rate);
        if (const std::optional<double> left = m_rate.secondsLeft(total - done))
            text += QStringLiteral(", ") + RunRate::timeLeftText(*left);
    }
    return text;
}

void RunProgress::showPosition()
{
    if (!m_monitor)
        return;
    int value = 0;
    int maximum = 1;
    const QString count = countNow(value, maximum);
    const int row = std::min(m_monitor->position(), std::max(m_monitor->total(), 1));
    const bool checking = m_monitor->phase() == RunMonitor::Phase::Checking;
    // A cancel asked while copies are made lets their check go on: Cancel then stops it.
    const bool cancelling = checking ? m_monitor->checkCancelled() : m_monitor->cancelRequested();
    const Shown now{row, m_monitor->total(), cancelling, count};
    if (now == m_shown)
        return;
    m_shown = now;
    if (m_prbMove->maximum() != maximum)
        m_prbMove->setRange(0, maximum);
    m_prbMove->setValue(value);
    m_count->setText(count);
    const QString name = row > 0 && m_fileName && !checking ? m_fileName(row - 1) : QString();
    m_cmdCancel->setEnabled(!cancelling);
    if (cancelling) {
        m_file->setText(checking ? QStringLiteral("Cancelling: the copies not checked yet go "
                                                  "again, their originals stay ...")
                                 : QStringLiteral("Cancelling after %1 ...").arg(name));
    } else {
        m_file->setText(
            m_file->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(m_file->width(), 40)));
    }
    m_file->setToolTip(name);
}

bool RunProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_canvas && event->type() == QEvent::Resize)
        dock();
    return QObject::eventFilter(watched, event);
}

void RunProgress::dock()
{
    const int h = std::max(Twips::toPixels(255), m_cmdCancel->sizeHint().height() + 2);
    m_strip->setGeometry(0, m_canvas->height() - h, m_canvas->width(), h);
}
