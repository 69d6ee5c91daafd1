// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The words for a failure on Windows: the system's own, in the user's language.
#include "filesystem.h"
#include "longpath_win.h"

#include <cerrno>

#include <windows.h>

namespace {

int errnoOf(unsigned long error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    case ERROR_NOT_READY:
        return ENODEV;
    case ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

// The Win32 error that this thread's last errno value from errnoFromWin32 stood for. The
// primitives report through errno values, on which the callers decide; the words come from
// the very error the call returned.
thread_local unsigned long lastError = ERROR_SUCCESS;
thread_local int lastErrno = 0;

// A Win32 error that says what an errno value says, for a value that came from no Win32
// call (a test's fake, a check of the program's own); 0 for none.
unsigned long win32ErrorOf(int err)
{
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_NAME;
    case ENODEV:
        return ERROR_NOT_READY;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case EIO:
        return ERROR_IO_DEVICE;
    default:
        return 0;
    }
}

} // namespace

int errnoFromWin32(unsigned long error)
{
    lastError = error;
    lastErrno = errnoOf(error);
    return lastErrno;
}

QString win32ErrorText(unsigned long error)
{
    wchar_t *buffer = nullptr;
    // Language 0: the user's own, else the system's.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text;
    if (n > 0 && buffer)
        text = QString::fromWCharArray(buffer, qsizetype(n)).trimmed(); // ends in "\r\n"
    LocalFree(buffer);
    return text;
}

QString errorText(int err)
{
    const unsigned long error =
        err == lastErrno && lastError != ERROR_SUCCESS ? lastError : win32ErrorOf(err);
    if (error != 0)
        if (QString text = win32ErrorText(error); !text.isEmpty())
            return text;
    // Wine has no sentence for many codes: the code itself tells more than "Input/output error".
    if (error != 0 && err == EIO && error != ERROR_IO_DEVICE)
        return QStringLiteral("Windows error %1").arg(error);
    return errnoWords(err);
}
