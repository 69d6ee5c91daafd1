// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "desktopshell.h"

#include "longpath_win.h"
#include "nativepath.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>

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

// The 8.3 form of an existing path over MAX_PATH, which the programs that open files can
// take; empty when there is none as short (the disk keeps no short names, or the path is too
// deep even so).
std::wstring shortForm(const std::filesystem::path &p)
{
    const std::wstring lp = longPath(p);
    std::wstring out(lp.size() + 1, L'\0');
    DWORD n = GetShortPathNameW(lp.c_str(), out.data(), DWORD(out.size()));
    if (n >= out.size()) { // the short form can be longer only in theory
        out.resize(n + 1);
        n = GetShortPathNameW(lp.c_str(), out.data(), DWORD(out.size()));
    }
    if (n == 0 || n >= out.size())
        return {};
    out.resize(n);
    if (out.starts_with(LR"(\\?\UNC\)"))
        out = LR"(\\)" + out.substr(8);
    else if (out.starts_with(LR"(\\?\)"))
        out.erase(0, 4);
    return out.size() < MAX_PATH ? out : std::wstring();
}

// Why ShellExecuteW failed, by its result (a value of 32 or less).
QString openFailureText(INT_PTR result, bool tooLong)
{
    switch (result) {
    case SE_ERR_FNF:
    case SE_ERR_PNF:
        // What the shell answers for a path past MAX_PATH that it could not shorten.
        return tooLong ? QStringLiteral("the path is too long for the program that opens it")
                       : QStringLiteral("it is not there");
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
        return QStringLiteral("no program to open it was found");
    case SE_ERR_ACCESSDENIED:
        return win32ErrorText(ERROR_ACCESS_DENIED);
    case SE_ERR_OOM:
    case 0:
        return win32ErrorText(ERROR_NOT_ENOUGH_MEMORY);
    default:
        if (QString text = win32ErrorText(GetLastError()); !text.isEmpty())
            return text;
        return QStringLiteral("Windows error %1").arg(result);
    }
}

// What a file operation did with the list: done, cancelled by the user, partly failed, or not
// carried out at all (IFileOperation missing or a stub, as under Wine).
enum class Outcome
{
    Done,
    Cancelled,
    SomeFailed,
    NotCarriedOut,
};

// Deletes the files through IFileOperation, which takes paths past MAX_PATH where
// SHFileOperationW does not; with FOF_ALLOWUNDO to the recycle bin, and the shell's own
// confirmation unless the flags say otherwise.
Outcome deleteByFileOperation(HWND owner, const std::vector<std::filesystem::path> &files,
                              unsigned flags)
{
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IFileOperation *op = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                  reinterpret_cast<void **>(&op));
    BOOL aborted = FALSE;
    if (SUCCEEDED(hr)) {
        DWORD opFlags = flags;
        if (flags & FOF_ALLOWUNDO)
            opFlags |= FOFX_RECYCLEONDELETE;
        hr = op->SetOperationFlags(opFlags);
        if (SUCCEEDED(hr) && owner)
            hr = op->SetOwnerWindow(owner);
        for (size_t i = 0; SUCCEEDED(hr) && i < files.size(); ++i) {
            IShellItem *item = nullptr;
            hr = SHCreateItemFromParsingName(files[i].c_str(), nullptr, IID_IShellItem,
                                             reinterpret_cast<void **>(&item));
            if (FAILED(hr)) // the shell may want the long form for the deepest ones
                hr = SHCreateItemFromParsingName(longPath(files[i]).c_str(), nullptr,
                                                 IID_IShellItem, reinterpret_cast<void **>(&item));
            if (SUCCEEDED(hr)) {
                hr = op->DeleteItem(item, nullptr);
                item->Release();
            }
        }
        if (SUCCEEDED(hr))
            hr = op->PerformOperations();
        op->GetAnyOperationsAborted(&aborted);
        op->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    if (aborted || hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return Outcome::Cancelled;
    // A success is believed only for the files that are gone: a stub that does nothing and
    // says S_OK leaves them all.
    const auto there = std::count_if(files.begin(), files.end(), [](const auto &f) {
        return GetFileAttributesW(longPath(f).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    if (there == 0)
        return Outcome::Done;
    if (size_t(there) == files.size())
        return Outcome::NotCarriedOut;
    return Outcome::SomeFailed;
}

bool anyPastMaxPath(const std::vector<std::filesystem::path> &files)
{
    return std::any_of(files.begin(), files.end(),
                       [](const auto &f) { return f.native().size() >= MAX_PATH; });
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
    m_openFailure.clear();
    if (target.empty())
        return false;
    const std::wstring verbText = verb.toStdWString();
    const std::wstring params = parameters.toStdWString();
    std::wstring file = target.native();
    std::wstring folder = directory.native();
    // Past MAX_PATH the shell finds no file, and most programs could not open it: both get
    // the short form of the path where the disk has one. Addresses are never files on disk.
    const std::filesystem::path full =
        target.is_absolute() || directory.empty() ? target : directory / target;
    const bool tooLong = full.native().size() >= MAX_PATH &&
                         GetFileAttributesW(longPath(full).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (tooLong) {
        if (std::wstring shortFile = shortForm(full); !shortFile.empty()) {
            file = std::move(shortFile);
            folder = std::filesystem::path(file).parent_path().native();
        }
    } else if (folder.size() >= MAX_PATH) {
        if (std::wstring shortFolder = shortForm(directory); !shortFolder.empty())
            folder = std::move(shortFolder);
    }
    // The shell finds the program for the file's type, or the browser or mail program for an
    // address, and starts it in directory.
    const INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        windowOf(owner), orNull(verbText), file.c_str(), orNull(params), orNull(folder), showCmd));
    if (result > 32)
        return true;
    m_openFailure = openFailureText(result, tooLong && file.size() >= MAX_PATH);
    return false;
}

int DesktopShell::SHFileOperation(const ShellFileOperation &op)
{
    // The shell asks, shows progress and reports failures itself, in the user's language.
    const std::vector<std::filesystem::path> files = splitSourceList(op.pFrom);
    if (files.empty())
        return 0;
    if (op.wFunc == FO_DELETE && anyPastMaxPath(files)) {
        switch (deleteByFileOperation(windowOf(nullptr), files, op.fFlags)) {
        case Outcome::Done:
            return 0;
        case Outcome::Cancelled:
            return ResultCancelled;
        case Outcome::SomeFailed:
            return ResultSomeFailed;
        case Outcome::NotCarriedOut:
            break; // SHFileOperationW may still manage (Wine's does)
        }
    }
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
