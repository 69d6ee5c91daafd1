// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

// Modal message boxes with one OK button and no icon. The window supplies the real one;
// tests record the messages.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const QString &text, const QString &title) = 0;
};

// The title of every failure message.
inline const QString &oopsTitle()
{
    static const QString t = QStringLiteral("Oops ...");
    return t;
}
