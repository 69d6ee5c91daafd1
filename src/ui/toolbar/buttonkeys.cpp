// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "toolbar/buttonkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

// Turns Return and Enter into a click on each button given to take(), through one event filter the
// buttons share.
ButtonKeys::ButtonKeys(QObject *parent) : QObject(parent) {}

void ButtonKeys::take(QAbstractButton *button)
{
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(this);
}

bool ButtonKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad Enter carries KeypadModifier, so that bit is masked out; a held key clicks only once.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    // This cast relies on take() accepting only buttons.
    auto *button = static_cast<QAbstractButton *>(watched);
    if (button->isEnabled())
        button->click();
    // The key is consumed even when the button is disabled.
    return true;
}
