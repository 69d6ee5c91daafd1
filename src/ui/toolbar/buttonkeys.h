// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QObject>

class QAbstractButton;

// Buttons reached with the keyboard: Tab stops at each (a click leaves the focus where it
// was), and Enter presses the focused one as Space does.
class ButtonKeys : public QObject
{
    Q_OBJECT
public:
    explicit ButtonKeys(QObject *parent = nullptr);

    void take(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
