#include "runprogress.h"

#include "layout.h"

#include <QEvent>
#include <QProgressBar>

RunProgress::RunProgress(QWidget *canvas, QObject *parent) : QObject(parent), m_canvas(canvas)
{
    m_prbMove = new QProgressBar(canvas);
    m_prbMove->setObjectName(QStringLiteral("prbMove"));
    m_prbMove->setRange(0, 100);
    m_prbMove->setTextVisible(false);
    m_prbMove->hide();
    canvas->installEventFilter(this);
}

void RunProgress::start()
{
    // Without a valid timer the next progress() call paints at once instead of waiting out the 40
    // ms.
    m_progressPaint.invalidate();
}

void RunProgress::progress(int value, int maximum)
{
    if (m_prbMove->maximum() != maximum)
        m_prbMove->setRange(0, maximum);
    if (m_prbMove->isHidden()) {
        dock();
        m_prbMove->show();
        m_progressPaint.invalidate();
    }
    // The run never yields to the event loop, so the bar is seen only when it is painted, at
    // most every 40 ms: it takes the value then. QProgressBar::setValue on every row costs
    // more than the moves themselves (it formats the text and asks the style whether to paint).
    if (!m_progressPaint.isValid() || m_progressPaint.elapsed() >= 40 || value == maximum) {
        m_prbMove->setUpdatesEnabled(false);
        m_prbMove->setValue(value);
        m_prbMove->setUpdatesEnabled(true);
        m_prbMove->repaint();
        m_progressPaint.start();
    }
}

void RunProgress::finished()
{
    m_prbMove->setUpdatesEnabled(true);
    m_prbMove->hide();
}

bool RunProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_canvas && event->type() == QEvent::Resize)
        dock();
    return QObject::eventFilter(watched, event);
}

void RunProgress::dock()
{
    const int h = std::max(1, Twips::toPixels(255));
    m_prbMove->setGeometry(0, m_canvas->height() - h, m_canvas->width(), h);
}
