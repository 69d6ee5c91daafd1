// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The desktop shell on Linux: Qt's opener and the freedesktop.org trash.
#include "desktopshell.h"

#include "verifiedtrash.h"

#include <QDesktopServices>
#include <QStringDecoder>
#include <QUrl>

#include <utility>

namespace {

// Failures named one by one in the report; the rest are counted, so the message box stays
// on the screen however many files failed.
constexpr qsizetype MaxNamedFailures = 20;

// Display only: a name that is not valid UTF-8 shows with replacement characters.
QString pathText(const std::filesystem::path &path)
{
    return QString::fromUtf8(path.native().data(), qsizetype(path.native().size()));
}

} // namespace

QUrl localFileUrl(const std::filesystem::path &absolute)
{
    const QByteArray bytes(absolute.native().data(), qsizetype(absolute.native().size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return QUrl::fromLocalFile(text);
    // QString cannot carry these bytes; percent-encoded, they reach the opener unchanged.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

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
    const bool asked = (op.fFlags & ShellFileOperation::FOF_NOCONFIRMATION) != 0;
    if (!asked && (!m_confirm || !m_confirm(files)))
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

bool moveToTrash(const std::filesystem::path &file, QString *error)
{
    // GIO takes the native bytes as they are, writes a percent-encoded Path= and never
    // deletes when no trash can be found; its result is checked against the trash itself.
    return trashVerified(file, error);
}
