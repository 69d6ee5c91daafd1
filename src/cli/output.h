// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "messagesink.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// What a command writes: its lines on stdout, as text or as JSON lines, and its messages on
// stderr. The window's message boxes become lines on stderr here.
//
// A name is text in which every byte of a name that is not valid UTF-8 stands as a code of its
// own (see nativepath.h). Text output writes such a name back as its very bytes; a JSON
// string cannot hold them, so it shows each as U+FFFD and the object carries the exact bytes
// beside it, in hex, under the key with "Hex" appended ("file" and "fileHex").
class Output : public MessageSink
{
public:
    explicit Output(bool json);
    ~Output() override;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool json() const { return m_json; }

    void showMessage(const QString &text, const QString &title) override;
    // A message of the command line's own ("frondel: ..."), on stderr.
    void error(const QString &text);
    int messagesShown() const { return m_messages; }

    // One line of text on stdout.
    void line(const QString &text);

    // One JSON object on stdout, built field by field: begin(type), then the fields, end().
    void begin(const char *type);
    void field(const char *key, const QString &text); // a name or any other text
    void field(const char *key, const char *word);    // a word of plain ASCII, as it is
    void field(const char *key, std::int64_t value);
    void field(const char *key, bool value);
    void end();

    // Everything written so far handed to the system (before a long wait, and at the end).
    void flush();

private:
    void key(const char *key);
    void write(const QByteArray &bytes);

    bool m_json;
    int m_messages = 0;
    std::string m_buffer; // kept at its size between flushes
};

// The bytes a text stands for (the name's own bytes for the escaped ones on Linux; UTF-8 on
// Windows, where every name is valid text).
QByteArray bytesOf(const QString &text);
