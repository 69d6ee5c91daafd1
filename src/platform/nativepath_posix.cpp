// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Names on POSIX systems are bytes; see nativepath.h for how they become text.
#include "nativepath.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t EscapeBase = 0xDC00; // an escaped byte b (0x80..0xFF) is EscapeBase + b

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at in[i] and its code point; 0 when the byte there
// does not start one (overlong forms, surrogates and codes above U+10FFFF are not valid).
int validSequence(const unsigned char *in, size_t n, size_t i, char32_t &cp)
{
    const unsigned char b = in[i];
    int len = 0;
    // The allowed range of the second byte. Four lead bytes narrow it below; every later byte
    // takes the full 0x80..0xBF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        // E0 A0 80 is U+0800, the first code that needs three bytes, so a smaller second byte
        // would be overlong.
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F; // U+D800..U+DFFF are no characters
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of the name is refused before
    // in[i + 1] is read.
    if (n - i < size_t(len) || in[i + 1] < lo || in[i + 1] > hi)
        return 0;
    for (int k = 1; k < len; ++k) {
        if (!isContinuation(in[i + size_t(k)]))
            return 0;
        // Each byte adds six bits: C3 A9 starts with cp = 3 and gives 3 << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (in[i + size_t(k)] & 0x3F);
    }
    return len;
}

QString decodeEscaped(std::string_view bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t ascii = 0;
    while (ascii < n && in[ascii] < 0x80)
        ++ascii;
    if (ascii == n) // most names: nothing to decode
        return QString::fromLatin1(bytes.data(), qsizetype(n));

    // An ASCII or escaped byte gives one unit and a four-byte sequence two, so the unchecked
    // writes through o stay inside the buffer.
    QString out(qsizetype(n), Qt::Uninitialized); // never more units than bytes
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype used = 0;
    for (size_t i = 0; i < ascii; ++i)
        o[used++] = in[i];
    for (size_t i = ascii; i < n;) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            o[used++] = b;
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int len = validSequence(in, n, i, cp);
        if (len == 0) {
            // Only this one byte is used up, and the next is tried as a start of its own: E2 82 41
            // becomes U+DCE2, U+DC82 and "A". Here b is at least 0x80, so the code never falls
            // below U+DC80.
            o[used++] = char16_t(EscapeBase + b);
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            o[used++] = QChar::highSurrogate(cp);
            o[used++] = QChar::lowSurrogate(cp);
        } else {
            o[used++] = char16_t(cp);
        }
        i += size_t(len);
    }
    out.truncate(used);
    return out;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string encodeEscaped(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *in = text.constData();
    std::string out;
    out.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && in[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(c, in[i + 1].unicode()));
            // The low half must be skipped: in U+10080 (D800 DC80) it would otherwise pass for an
            // escaped byte and add a stray 0x80.
            ++i;
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            // U+DCE9 goes out as the single byte E9, not as a three-byte sequence, which restores
            // the name's own byte.
            out += char(c - EscapeBase);
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, QChar::ReplacementCharacter); // no name decodes to it
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

} // namespace

QString nameText(std::basic_string_view<fs::path::value_type> native)
{
    return decodeEscaped(native);
}

fs::path nativePath(const QString &display)
{
    return fs::path(encodeEscaped(display));
}

bool isHiddenOrSystem(const fs::path &entryPath)
{
    // Only the last component counts, so a file inside a hidden folder is not hidden by this test;
    // a path ending in "/" has an empty filename and gives false.
    const std::string name = entryPath.filename().native();
    return !name.empty() && name[0] == '.';
}
