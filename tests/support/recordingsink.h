// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// The message boxes of a test: every message recorded instead of shown.

#include "messagesink.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testing {

struct Message
{
    QString text;
    QString title;
};

class RecordingSink : public MessageSink
{
public:
    void showMessage(const QString &text, const QString &title) override
    {
        messages.append({text, title});
    }
    // The texts alone, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.text;
        return out;
    }

    QList<Message> messages;
};

} // namespace testing
