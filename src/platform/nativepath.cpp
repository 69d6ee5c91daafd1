// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "nativepath.h"

#include <QDir>

namespace fs = std::filesystem;

QString displayName(const fs::path &native)
{
    return nameText(native.native());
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

// Windows paths take either separator, keep the two leading ones of a UNC path ("\\server")
// and a drive root's one ("C:\\"); POSIX paths have "/" alone.
constexpr bool WindowsPaths = fs::path::preferred_separator == '\\';

template <typename Char> bool isSeparator(Char c)
{
    return c == Char('/') || (WindowsPaths && c == Char('\\'));
}

// Folds doubled separators and drops a trailing one, keeping a root's separator. Works on
// QString and std::basic_string alike.
template <typename Text, typename Char> Text foldedBrowserForm(const Text &in, Char sep)
{
    Text out;
    out.reserve(in.size());
    qsizetype start = 0;
    if (WindowsPaths && in.size() >= 2 && isSeparator(in[0]) && isSeparator(in[1])) {
        out.push_back(sep);
        out.push_back(sep);
        start = 2;
    }
    for (qsizetype i = start; i < qsizetype(in.size()); ++i) {
        const Char c = isSeparator(in[i]) ? sep : in[i];
        if (c == sep && out.size() > 0 && out.back() == sep)
            continue;
        out.push_back(c);
    }
    const bool driveRoot = WindowsPaths && out.size() == 3 && out[1] == Char(':');
    if (out.size() > 1 && out.back() == sep && !driveRoot)
        out.resize(out.size() - 1);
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
