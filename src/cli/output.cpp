// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "output.h"

#include "nativepath.h"

#include <cstdio>

namespace {

// Output goes out in large pieces: a plan of a million files is a million lines.
constexpr qsizetype FlushAt = 1 << 16;

bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

bool hasEscapedBytes(const QString &text)
{
    for (const QChar c : text) {
        if (isEscapedByte(c.unicode()))
            return true;
    }
    return false;
}

// A JSON string's body: the characters that JSON does not take as they are escaped.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = hasEscapedBytes(text) ? shownText(text).toUtf8() : text.toUtf8();
    static const char hex[] = "0123456789abcdef";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

} // namespace

QByteArray bytesOf(const QString &text)
{
#ifdef Q_OS_WIN
    return text.toUtf8();
#else
    const std::string bytes = nativePath(text).native();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
#endif
}

Output::~Output()
{
    flush();
}

void Output::showMessage(const QString &text, const QString &title)
{
    (void)title;
    ++m_messages;
    // The window's messages break their lines with "\r" too.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    error(t);
}

void Output::error(const QString &text)
{
    flush();
    const QByteArray bytes = "frondel: " + bytesOf(text) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void Output::line(const QString &text)
{
    write(bytesOf(text) + '\n');
}

void Output::begin(const char *type)
{
    m_buffer += "{\"type\":\"";
    m_buffer += type;
    m_buffer += '"';
}

void Output::key(const char *key)
{
    m_buffer += ",\"";
    m_buffer += key;
    m_buffer += "\":";
}

void Output::field(const char *k, const QString &text)
{
    key(k);
    appendJsonString(m_buffer, text);
    if (hasEscapedBytes(text)) {
        m_buffer += ",\"";
        m_buffer += k;
        m_buffer += "Hex\":\"";
        m_buffer += bytesOf(text).toHex();
        m_buffer += '"';
    }
}

void Output::field(const char *k, std::int64_t value)
{
    key(k);
    m_buffer += QByteArray::number(qlonglong(value));
}

void Output::field(const char *k, bool value)
{
    key(k);
    m_buffer += value ? "true" : "false";
}

void Output::end()
{
    m_buffer += "}\n";
    if (m_buffer.size() >= FlushAt)
        flush();
}

void Output::write(const QByteArray &bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() >= FlushAt)
        flush();
}

void Output::flush()
{
    if (m_buffer.isEmpty())
        return;
    std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout);
    std::fflush(stdout);
    m_buffer.clear();
}
