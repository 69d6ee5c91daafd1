#include "nativepath.h"

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include "longpath_win.h"

#include <windows.h>
#endif

namespace fs = std::filesystem;

#ifndef _WIN32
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
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F; // U+D800..U+DFFF are no characters
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (n - i < size_t(len) || in[i + 1] < lo || in[i + 1] > hi)
        return 0;
    for (int k = 1; k < len; ++k) {
        if (!isContinuation(in[i + size_t(k)]))
            return 0;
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
            ++i;
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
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
#endif

QString displayName(const fs::path &native)
{
    return nameText(native.native());
}

QString nameText(std::basic_string_view<fs::path::value_type> native)
{
#ifdef _WIN32
    return QString::fromWCharArray(native.data(), qsizetype(native.size()));
#else
    return decodeEscaped(native);
#endif
}

fs::path nativePath(const QString &display)
{
#ifdef _WIN32
    return fs::path(display.toStdWString());
#else
    return fs::path(encodeEscaped(display));
#endif
}

QString shownText(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *in = text.constData();
    qsizetype i = 0;
    // Usually there is nothing to replace, and the text is shared as it is.
    for (; i < n; ++i) {
        if (in[i].isSurrogate())
            break;
    }
    if (i == n)
        return text;
    QString out = text;
    QChar *o = out.data();
    for (; i < n; ++i) {
        if (o[i].isHighSurrogate() && i + 1 < n && o[i + 1].isLowSurrogate())
            ++i; // a real pair: a character outside the basic plane
        else if (o[i].isSurrogate())
            o[i] = QChar::ReplacementCharacter;
    }
    return out;
}

namespace {

#ifdef _WIN32
bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}
bool isSeparator(QChar c)
{
    return isSeparator(wchar_t(c.unicode()));
}
#endif

// Folds doubled separators and drops a trailing one, keeping a root's separator. Works on
// QString and std::basic_string alike.
template <typename Text, typename Char> Text foldedBrowserForm(const Text &in, Char sep)
{
    Text out;
    out.reserve(in.size());
#ifdef _WIN32
    // A UNC path keeps its leading pair of separators.
    qsizetype start = 0;
    if (in.size() >= 2 && isSeparator(in[0]) && isSeparator(in[1])) {
        out.push_back(sep);
        out.push_back(sep);
        start = 2;
    }
    for (qsizetype i = start; i < qsizetype(in.size()); ++i) {
        const Char c = isSeparator(in[i]) ? sep : in[i];
#else
    for (qsizetype i = 0; i < qsizetype(in.size()); ++i) {
        const Char c = in[i];
#endif
        if (c == sep && out.size() > 0 && out.back() == sep)
            continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == sep) {
#ifdef _WIN32
        // "C:\" is a root and keeps its separator.
        const bool driveRoot = out.size() == 3 && out[1] == Char(':');
        if (!driveRoot)
            out.resize(out.size() - 1);
#else
        out.resize(out.size() - 1);
#endif
    }
    return out;
}

} // namespace

QString browserForm(const QString &folder)
{
    return foldedBrowserForm(folder, QDir::separator());
}

fs::path browserForm(const fs::path &folder)
{
    return fs::path(foldedBrowserForm(folder.native(), fs::path::preferred_separator));
}

QString withTrailingSeparator(const QString &folder)
{
    // An empty folder stays empty: a lone separator would name the root.
    if (folder.isEmpty())
        return folder;
    QString out = browserForm(folder);
    if (!out.endsWith(QDir::separator()))
        out += QDir::separator();
    return out;
}

bool isHiddenOrSystem(const fs::path &entryPath)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(longPath(entryPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    const std::string name = entryPath.filename().native();
    return !name.empty() && name[0] == '.';
#endif
}
