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
    m_text.start();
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

void RunProgress::showPosition()
{
    if (!m_monitor)
        return;
    const StripText::Now text = m_text.of(*m_monitor);
    const int value = std::min(m_monitor->position(), std::max(m_monitor->total(), 1));
    const Shown now{value, m_monitor->total(), text.cancelling, text.count};
    if (now == m_shown)
        return;
    m_shown = now;
    if (m_prbMove->maximum() != text.maximum)
        m_prbMove->setRange(0, text.maximum);
    m_prbMove->setValue(text.value);
    m_count->setText(text.count);
    const QString name =
        value > 0 && m_fileName && !text.checking ? m_fileName(value - 1) : QString();
    m_cmdCancel->setEnabled(!text.cancelling);
    if (text.cancelling) {
        m_file->setText(text.checking ? QStringLiteral("Cancelling: the copies not checked yet "
                                                       "go again, their originals stay ...")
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
