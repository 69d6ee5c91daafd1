// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// While a run works, every control on the window's canvas but the run's own strip looks
// disabled, as none of them would act; afterwards each gets its state back and the window its
// focus. Controls that were disabled before stay so.
class RunLock
{
public:
    RunLock(QWidget *canvas, QWidget *live);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focus;
};
