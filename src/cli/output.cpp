// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "output.h"

#include "nativepath.h"

#include <cstdio>

namespace {

// Output goes out in large pieces: a plan of a million files is a million lines.
constexpr size_t FlushAt = 1 << 16;

bool isEscapedByte(char32_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// A JSON string of text, encoded to UTF-8 straight into out: the characters JSON does not take
// as they are escaped, an escaped byte of a name (and any other lone surrogate) as U+FFFD.
// Returns whether the text held escaped bytes. A plan of a million files writes three of
// these per line, so there is no temporary on the way.
bool appendJsonString(std::string &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    bool escaped = false;
    // Room for the worst case (six bytes for a control character), written through a pointer
    // and cut back to what was written: appending byte by byte costs more than the rest.
    const size_t at = out.size();
    out.resize(at + 2 + 6 * size_t(text.size()));
    char *o = out.data() + at;
    *o++ = '"';
    const char16_t *p = text.utf16(), *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *o++ = char(c);
            } else if (c == '"' || c == '\\') {
                *o++ = '\\';
                *o++ = char(c);
            } else if (c == '\n') {
                *o++ = '\\';
                *o++ = 'n';
            } else if (c == '\t') {
                *o++ = '\\';
                *o++ = 't';
            } else if (c == '\r') {
                *o++ = '\\';
                *o++ = 'r';
            } else {
                for (const char ch : {'\\', 'u', '0', '0'})
                    *o++ = ch;
                *o++ = hex[c >> 4];
                *o++ = hex[c & 15];
            }
            continue;
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        } else if (QChar::isSurrogate(c)) {
            escaped = escaped || isEscapedByte(c);
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    *o++ = '"';
    out.resize(size_t(o - out.data()));
    return escaped;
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

Output::Output(bool json) : m_json(json)
{
    m_buffer.reserve(FlushAt + 4096);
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
    if (appendJsonString(m_buffer, text)) {
        m_buffer += ",\"";
        m_buffer += k;
        m_buffer += "Hex\":\"";
        m_buffer += bytesOf(text).toHex().toStdString();
        m_buffer += '"';
    }
}

void Output::field(const char *k, const char *word)
{
    key(k);
    m_buffer += '"';
    m_buffer += word;
    m_buffer += '"';
}

void Output::field(const char *k, std::int64_t value)
{
    key(k);
    m_buffer += std::to_string(value);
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
    m_buffer.append(bytes.constData(), size_t(bytes.size()));
    if (m_buffer.size() >= FlushAt)
        flush();
}

void Output::flush()
{
    if (m_buffer.empty())
        return;
    std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
    std::fflush(stdout);
    m_buffer.clear();
}
