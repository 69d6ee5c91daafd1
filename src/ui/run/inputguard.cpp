// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/inputguard.h"

#include "commands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

bool within(const QWidget *outer, const QWidget *w)
{
    return outer && (outer == w || outer->isAncestorOf(w));
}

} // namespace

InputGuard::InputGuard(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

InputGuard::~InputGuard()
{
    qApp->removeEventFilter(this);
}

void InputGuard::allow(QWidget *widget)
{
    m_allowed.append(widget);
}

void InputGuard::allowClose(QWidget *window)
{
    m_closable.append(window);
}

void InputGuard::drain()
{
    // Twice: delivering an event can post another (a window-system event becomes a widget's).
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool InputGuard::allowed(const QWidget *w) const
{
    for (const QPointer<QWidget> &a : m_allowed) {
        if (within(a, w))
            return true;
    }
    // A dialog of the program's own, opened while the guard stands.
    return within(QApplication::activeModalWidget(), w);
}

bool InputGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!isInput(type))
        return QObject::eventFilter(watched, event);
    if (!watched->isWidgetType()) {
        // A window-system window hands its events on to the widget they are for, which is
        // judged then; a shortcut goes straight to an action and is dropped here.
        return type == QEvent::Shortcut;
    }
    const auto *w = static_cast<const QWidget *>(watched);
    if ((m_window && w->window() != m_window) || allowed(w))
        return false;
    if (type == QEvent::Close) {
        for (const QPointer<QWidget> &c : m_closable) {
            if (c == w)
                return false;
        }
        return true;
    }
    // Cancel's key (Esc), with any modifier.
    static const Qt::Key cancelKey = Command::of(Command::Id::Cancel).keySequence()[0].key();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == cancelKey) {
        if (m_escape)
            m_escape();
    }
    return true;
}
