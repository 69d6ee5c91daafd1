#include "nativepath.h"

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

QString displayName(const fs::path &native)
{
#ifdef _WIN32
    return QString::fromStdWString(native.native());
#else
    // Invalid bytes show as U+FFFD; the native bytes stay with the caller for I/O.
    const std::string &bytes = native.native();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
#endif
}

fs::path nativePath(const QString &display)
{
#ifdef _WIN32
    return fs::path(display.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(display);
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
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
    const DWORD attributes = GetFileAttributesW(entryPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    const std::string name = entryPath.filename().native();
    return !name.empty() && name[0] == '.';
#endif
}
