#include "desktopshell.h"

#ifndef _WIN32
#include "verifiedtrash.h"
#endif

#include <QDesktopServices>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <system_error>
#include <utility>

namespace {

// Failures named one by one in the report; the rest are counted, so the message box stays
// on the screen however many files failed.
constexpr qsizetype MaxNamedFailures = 20;

QString pathText(const std::filesystem::path &path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    // Display only: a name that is not valid UTF-8 shows with replacement characters.
    return QString::fromUtf8(path.native().data(), qsizetype(path.native().size()));
#endif
}

// Targets that are addresses rather than files. A fixed list, so that a Windows drive
// ("C:") or a file name with a colon is never taken for a scheme.
bool isAddress(const QString &target)
{
    static const std::array<QLatin1StringView, 5> schemes = {
        QLatin1StringView("mailto:"), QLatin1StringView("http:"), QLatin1StringView("https:"),
        QLatin1StringView("ftp:"), QLatin1StringView("file:")};
    for (const QLatin1StringView &scheme : schemes) {
        if (target.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QUrl fileUrl(const std::filesystem::path &absolute)
{
#ifdef _WIN32
    return QUrl::fromLocalFile(QString::fromStdWString(absolute.generic_wstring()));
#else
    const QByteArray bytes(absolute.native().data(), qsizetype(absolute.native().size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return QUrl::fromLocalFile(text);
    // QString cannot carry these bytes; percent-encoded, they reach the opener unchanged.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
#endif
}

} // namespace

QUrl shellOpenUrl(const std::filesystem::path &target, const std::filesystem::path &directory)
{
    if (target.empty())
        return {};
    const QString text = pathText(target);
    if (isAddress(text))
        return QUrl(text, QUrl::TolerantMode);

    // operator/ keeps an absolute target as it is.
    std::filesystem::path local = directory.empty() ? target : directory / target;
    if (local.is_relative()) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(local, ec);
        if (ec)
            return {};
        local = std::move(absolute);
    }
    return fileUrl(local);
}

#ifndef _WIN32
// The Windows build asks the shell itself: desktopshell_win.cpp.
DesktopShell::DesktopShell(Confirm confirm, Report report)
    : m_confirm(std::move(confirm)), m_report(std::move(report))
{}

bool DesktopShell::ShellExecute(QObject *owner, const QString &verb,
                                const std::filesystem::path &target, const QString &parameters,
                                const std::filesystem::path &directory, int showCmd)
{
    // The desktop opener takes no owner, parameters or window state.
    Q_UNUSED(owner);
    Q_UNUSED(parameters);
    Q_UNUSED(showCmd);
    if (verb != QLatin1StringView("open"))
        return false;
    const QUrl url = shellOpenUrl(target, directory);
    if (!url.isValid() || url.isEmpty())
        return false;
    // Starts the opener detached; true means only that it was started.
    return QDesktopServices::openUrl(url);
}

int DesktopShell::SHFileOperation(const ShellFileOperation &op)
{
    if (op.wFunc != ShellFileOperation::FO_DELETE)
        return ResultNotSupported;

    const std::vector<std::filesystem::path> files = splitSourceList(op.pFrom);
    if (files.empty())
        return 0;
    if (!m_confirm || !m_confirm(files))
        return ResultCancelled;

    // Always to the trash, whatever the flags say: a delete from this program is undoable.
    QStringList failures;
    for (const std::filesystem::path &file : files) {
        QString error;
        if (!moveToTrash(file, &error))
            failures << QStringLiteral("%1: %2").arg(pathText(file), error);
    }
    if (failures.isEmpty())
        return 0;

    if (m_report) {
        QString text = failures.size() == 1
                           ? QStringLiteral("This file could not be moved to the trash and was "
                                            "left where it is:\n\n")
                           : QStringLiteral("These %1 files could not be moved to the trash and "
                                            "were left where they are:\n\n")
                                 .arg(failures.size());
        text += failures.mid(0, MaxNamedFailures).join(u'\n');
        if (failures.size() > MaxNamedFailures)
            text += QStringLiteral("\n... and %1 more.").arg(failures.size() - MaxNamedFailures);
        m_report(text);
    }
    return ResultSomeFailed;
}

#endif

std::vector<std::filesystem::path> splitSourceList(const std::filesystem::path::string_type &list)
{
    using String = std::filesystem::path::string_type;
    std::vector<std::filesystem::path> entries;
    String::size_type start = 0;
    while (start < list.size()) {
        String::size_type end = list.find(String::value_type(0), start);
        if (end == String::npos)
            end = list.size(); // an unterminated last entry still counts
        if (end == start)
            break; // the empty entry ends the list
        entries.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

#ifndef _WIN32
bool moveToTrash(const std::filesystem::path &file, QString *error)
{
    // GIO takes the native bytes as they are, writes a percent-encoded Path= and never
    // deletes when no trash can be found; its result is checked against the trash itself.
    return trashVerified(file, error);
}
#endif
