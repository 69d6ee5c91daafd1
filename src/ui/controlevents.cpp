// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "controlevents.h"

#include "layout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

ControlEvents::ControlEvents(QObject *parent) : QObject(parent) {}

// Letters and digits pass through unchanged because the toolkit numbers them by their ASCII codes:
// Qt::Key_A is 65 and comes back as 65. Return and the keypad's Enter both become 13, while F6
// gives 0.
int ControlEvents::keyCodeOf(int key)
{
    switch (key) {
    case Qt::Key_Delete:
        return KeyCodes::vbKeyDelete;
    case Qt::Key_F5:
        return KeyCodes::vbKeyF5;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyCodes::vbKeyReturn;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return key;
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return key;
        return 0;
    }
}

// Finds or creates the control's entry. The event filter is installed only with the first one, so
// several on... calls can share a control. Use the reference at once: adding another control may
// move the entries.
ControlEvents::Handlers &ControlEvents::handlersOf(QWidget *control)
{
    if (!m_handlers.contains(control))
        control->installEventFilter(this);
    return m_handlers[control];
}

void ControlEvents::onKeys(QWidget *control, KeyDown keyDown, KeyPress keyPress)
{
    // Both handlers are replaced together, so a call without keyPress also removes one set
    // earlier.
    Handlers &h = handlersOf(control);
    h.keyDown = std::move(keyDown);
    h.keyPress = std::move(keyPress);
}

void ControlEvents::onDblClick(QWidget *target, std::function<void()> dblClick)
{
    handlersOf(target).dblClick = std::move(dblClick);
}

// Give all three handlers or none: the filter tests only down before it calls any of them, and
// calling an empty std::function throws.
void ControlEvents::onMouse(QWidget *control, Mouse down, Mouse move, Mouse up)
{
    Handlers &h = handlersOf(control);
    h.down = std::move(down);
    h.move = std::move(move);
    h.up = std::move(up);
}

void ControlEvents::onResize(QWidget *control, std::function<void()> resized)
{
    handlersOf(control).resized = std::move(resized);
}

bool ControlEvents::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_handlers.constFind(watched);
    if (it == m_handlers.constEnd())
        return QObject::eventFilter(watched, event);
    const Handlers &h = *it;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key an open editor passed on (Enter ending an in-place edit) is not the list's.
        const QWidget *focus = QApplication::focusWidget();
        // The cast holds because only widgets are ever registered. An editor inside the view has
        // the focus while it is open, which is how its keys are recognised; leaving the switch
        // lets the event go on as usual.
        if (focus && focus != watched && static_cast<QWidget *>(watched)->isAncestorOf(focus))
            break;
        const auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // Called for keys without a code too, with 0, so a handler must expect that value.
        if (h.keyDown)
            h.keyDown(keyCodeOf(ke->key()), ke->modifiers());
        if (enter && h.keyPress)
            h.keyPress(KeyCodes::vbKeyReturn);
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (h.dblClick)
            h.dblClick();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // With mouse handlers set, the event ends here and the control never sees it; without them
        // it passes on. A move reports all buttons held down, since button() is empty for a move,
        // while press and release report the one that changed.
        if (h.down) {
            const auto *me = static_cast<QMouseEvent *>(event);
            const double X = me->position().x() * Twips::PerPixel;
            const double Y = me->position().y() * Twips::PerPixel;
            if (event->type() == QEvent::MouseButtonPress)
                h.down(me->button(), me->modifiers(), X, Y);
            else if (event->type() == QEvent::MouseMove)
                h.move(me->buttons(), me->modifiers(), X, Y);
            else
                h.up(me->button(), me->modifiers(), X, Y);
            return true;
        }
        break;
    case QEvent::Resize:
        // The filter runs before the control's own resize handling: the control has its new size,
        // but what it lays out itself may still have the old one.
        if (h.resized)
            h.resized();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
