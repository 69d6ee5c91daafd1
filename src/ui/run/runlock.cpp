// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runlock.h"

RunLock::RunLock(QWidget *canvas, QWidget *live) : m_focus(canvas->window()->focusWidget())
{
    const QList<QWidget *> controls = canvas->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : controls) {
        if (w == live || w->isWindow() || w->testAttribute(Qt::WA_Disabled))
            continue;
        w->setEnabled(false);
        m_disabled.append(w);
    }
}

RunLock::~RunLock()
{
    for (const QPointer<QWidget> &w : std::as_const(m_disabled)) {
        if (w)
            w->setEnabled(true);
    }
    // A disabled control gives up the focus; the one that had it takes it back.
    if (m_focus && m_focus->isEnabled() && m_focus->isVisible())
        m_focus->setFocus(Qt::OtherFocusReason);
}
