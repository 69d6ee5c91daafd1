// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runprogress.h"

#include "accounttext.h"
#include "commands.h"
#include "layout.h"
#include "runmonitor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Builds a strip along the canvas's bottom edge and fills it by one of three ways: progress() for
// a run on this thread, showPosition() for a run read through a RunMonitor, showWaiting() for a
// busy bar. Each goes through showStrip(), which acts only while the strip is hidden, so the first
// report docks and raises it and later ones just update it. start() belongs before a run's
// reports, as it clears the paint timer and the position shown last; finished() hides the strip.
// The canvas's resize events are filtered to keep the strip docked.
RunProgress::RunProgress(QWidget *canvas) : QWidget(canvas), m_canvas(canvas)
{
    setObjectName(QStringLiteral("runStrip"));
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(6);

    m_prbMove = new QProgressBar(this);
    m_prbMove->setObjectName(QStringLiteral("prbMove"));
    m_prbMove->setRange(0, 100);
    m_prbMove->setTextVisible(false);
    m_prbMove->hide();
    row->addWidget(m_prbMove, 3);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblRunCount"));
    row->addWidget(m_count);
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("lblRunFile"));
    m_file->setMinimumWidth(40);
    // Ignored keeps a long file name from widening the strip; the label takes the room that the
    // layout has left.
    m_file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_file, 2);

    // Esc reaches the run through its input guard.
    m_cmdCancel = new QPushButton(this);
    Command::of(Command::Id::Cancel).applyTo(m_cmdCancel);
    m_cmdCancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cmdCancel, &QPushButton::clicked, this, &RunProgress::cancelClicked);
    row->addWidget(m_cmdCancel);

    hide();
    canvas->installEventFilter(this);
}

void RunProgress::start()
{
    m_progressPaint.invalidate();
    // The -1 values differ from a new run's position 0, so its first showPosition() is not taken
    // for a repeat.
    m_shown = {};
}

void RunProgress::showStrip(bool cancellable)
{
    if (!isHidden())
        return;
    // Decided only when the strip appears; this also enables Cancel again after a cancelled run.
    m_cmdCancel->setEnabled(cancellable);
    m_cmdCancel->setVisible(cancellable);
    m_count->clear();
    m_file->clear();
    dock();
    m_prbMove->show();
    show();
    raise();
    m_progressPaint.invalidate();
}

void RunProgress::progress(int value, int maximum)
{
    if (m_prbMove->maximum() != maximum)
        m_prbMove->setRange(0, maximum);
    showStrip(false);
    // Such a run never yields to the event loop, so the bar is seen only when it is painted,
    // at most every 40 ms: it takes the value then. QProgressBar::setValue on every row costs
    // more than the moves themselves (it formats the text and asks the style whether to paint).
    if (!m_progressPaint.isValid() || m_progressPaint.elapsed() >= 40 || value == maximum) {
        // setValue() may repaint the bar by itself; with updates off, the one repaint() below
        // draws bar and count together.
        m_prbMove->setUpdatesEnabled(false);
        m_prbMove->setValue(value);
        m_prbMove->setUpdatesEnabled(true);
        m_count->setText(QStringLiteral("%1 of %2").arg(countText(value), countText(maximum)));
        repaint();
        m_progressPaint.start();
    }
}

void RunProgress::showWaiting(const QString &what)
{
    showStrip(false);
    // A range of 0 to 0 makes QProgressBar show its busy animation.
    m_prbMove->setRange(0, 0);
    m_count->setText(what);
    repaint();
}

void RunProgress::finished()
{
    m_prbMove->setUpdatesEnabled(true);
    m_prbMove->hide();
    hide();
}

void RunProgress::showPosition(const RunMonitor &monitor,
                               const std::function<QString(int row)> &fileName)
{
    showStrip(true);
    // At least 1, or an empty run would turn the bar busy: total 0 gives the range 0 to 1 and the
    // text "0 of 0".
    const int maximum = std::max(monitor.total(), 1);
    const int value = std::min(monitor.position(), maximum);
    const Shown now{value, monitor.total(), monitor.cancelRequested()};
    if (now == m_shown)
        return;
    m_shown = now;
    if (m_prbMove->maximum() != maximum)
        m_prbMove->setRange(0, maximum);
    m_prbMove->setValue(value);
    m_count->setText(QStringLiteral("%1 of %2").arg(countText(value), countText(monitor.total())));
    // The position counts rows from 1 and fileName from 0: position 5 names row 4, and position 0
    // has no file yet.
    const QString name = value > 0 && fileName ? fileName(value - 1) : QString();
    if (monitor.cancelRequested()) {
        m_file->setText(QStringLiteral("Cancelling after %1 ...").arg(name));
        m_cmdCancel->setEnabled(false);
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
    return QWidget::eventFilter(watched, event);
}

void RunProgress::dock()
{
    // The 2 pixels are the row's top and bottom margins of 1 each.
    const int h = std::max(Twips::toPixels(255), m_cmdCancel->sizeHint().height() + 2);
    setGeometry(0, m_canvas->height() - h, m_canvas->width(), h);
}
