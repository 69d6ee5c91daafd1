// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "desktopshell.h"

#include "nativepath.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <shellapi.h>

// The Shell interface uses the shell's own names; windows.h makes them macros.
#undef ShellExecute
#undef SHFileOperation

namespace {

// The top-level window a shell dialog belongs to: the owner's, else the one with the focus.
HWND windowOf(QObject *owner)
{
    if (owner && owner->isWidgetType()) {
        if (QWidget *top = static_cast<QWidget *>(owner)->window(); top && top->windowHandle())
            return reinterpret_cast<HWND>(top->winId());
    }
    if (auto *window = qobject_cast<QWindow *>(owner))
        return reinterpret_cast<HWND>(window->winId());
    if (QWindow *focus = QGuiApplication::focusWindow())
        return reinterpret_cast<HWND>(focus->winId());
    return nullptr;
}

const wchar_t *orNull(const std::wstring &s)
{
    return s.empty() ? nullptr : s.c_str();
}

} // namespace

QUrl localFileUrl(const std::filesystem::path &absolute)
{
    return QUrl::fromLocalFile(QString::fromStdWString(absolute.generic_wstring()));
}

DesktopShell::DesktopShell(Confirm confirm, Report report)
    : m_confirm(std::move(confirm)), m_report(std::move(report))
{}

bool DesktopShell::ShellExecute(QObject *owner, const QString &verb,
                                const std::filesystem::path &target, const QString &parameters,
                                const std::filesystem::path &directory, int showCmd)
{
    if (target.empty())
        return false;
    const std::wstring verbText = verb.toStdWString();
    const std::wstring params = parameters.toStdWString();
    // The shell finds the program for the file's type, or the browser or mail program for an
    // address, and starts it in directory.
    const HINSTANCE result = ShellExecuteW(windowOf(owner), orNull(verbText), target.c_str(),
                                           orNull(params), orNull(directory.native()), showCmd);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

int DesktopShell::SHFileOperation(const ShellFileOperation &op)
{
    // The shell asks, shows progress and reports failures itself, in the user's language.
    if (splitSourceList(op.pFrom).empty())
        return 0;
    std::wstring from = op.pFrom;
    // The list must end in two NULs, however the caller ended it.
    while (from.size() < 2 || from[from.size() - 1] != L'\0' || from[from.size() - 2] != L'\0')
        from.push_back(L'\0');

    SHFILEOPSTRUCTW request{};
    request.hwnd = windowOf(nullptr);
    request.wFunc = op.wFunc;
    request.pFrom = from.c_str();
    request.pTo = nullptr;
    request.fFlags = FILEOP_FLAGS(op.fFlags);
    const int result = SHFileOperationW(&request);
    if (result == 0 && request.fAnyOperationsAborted)
        return ResultCancelled;
    return result;
}
