// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/striproom.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QWidget>

// Keeps the canvas's other direct children clear of the strips by filtering the events of them
// all. When a strip shows, hides, moves or resizes, the relayout callback places the controls
// afresh and fitAll() then trims those that reach into a strip; when a control itself moves or
// resizes, only that one is trimmed. The strips' y() is compared with the canvas's height, so they
// have to be direct children of the canvas.
StripRoom::StripRoom(QWidget *canvas, const QList<QWidget *> &strips,
                     std::function<void()> relayout)
    : QObject(canvas), m_canvas(canvas), m_relayout(std::move(relayout))
{
    for (QWidget *s : strips)
        m_strips.append(s);
    const QList<QWidget *> children = canvas->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        w->installEventFilter(this);
    // A control added later gives way too.
    canvas->installEventFilter(this);
}

bool StripRoom::isStrip(const QObject *o) const
{
    for (const QPointer<QWidget> &s : m_strips) {
        if (s == o)
            return true;
    }
    return false;
}

int StripRoom::limit() const
{
    int top = m_canvas->height();
    for (const QPointer<QWidget> &s : m_strips) {
        if (s && s->isVisibleTo(m_canvas))
            top = std::min(top, s->y());
    }
    return top;
}

void StripRoom::fit(QWidget *control) const
{
    const int bottom = limit();
    const QRect g = control->geometry();
    // Only the height shrinks: a control at top 10 with height 90 gets height 70 under a limit of
    // 80. One that starts at or below the limit is left alone.
    if (g.bottom() >= bottom && g.top() < bottom)
        control->resize(g.width(), bottom - g.top());
}

void StripRoom::fitAll() const
{
    const QList<QWidget *> children = m_canvas->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children) {
        if (!isStrip(w) && !w->isWindow())
            fit(w);
    }
}

bool StripRoom::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_canvas) {
        if (type == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            // ChildAdded can arrive while the child is still being constructed, so only its widget
            // flag is asked.
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }
    if (m_busy || (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move &&
                   type != QEvent::Resize))
        return QObject::eventFilter(watched, event);
    // Relayout and fitting move widgets, which sends the same events back here; the flag stops
    // that recursion and is restored on return.
    const QScopedValueRollback<bool> busy(m_busy, true);
    if (isStrip(watched)) {
        // The controls take their places afresh, then give way to whatever strip shows.
        if (m_relayout)
            m_relayout();
        fitAll();
    } else if (type == QEvent::Move || type == QEvent::Resize) {
        fit(static_cast<QWidget *>(watched));
    }
    return QObject::eventFilter(watched, event);
}
