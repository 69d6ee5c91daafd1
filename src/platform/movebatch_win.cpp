// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The move batch's calls on Windows. The same promise as on POSIX systems (a source is
// deleted only after its copy is flushed and under its real name), made with what Windows
// offers: no flush of a whole volume for a plain user, so each copy is flushed itself; renames
// written through; no folder locks, so a stale copy is removed only when no one holds it open;
// no symbolic links made, since they need rights a user rarely has.
#include "movebatch.h"
#include "movebatchplatform.h"

#include "handle_win.h"
#include "longpath_win.h"

#include <cerrno>
#include <vector>

#include <windows.h>

namespace fs = std::filesystem;
using namespace movebatch;

namespace {

std::uint64_t wide(DWORD high, DWORD low)
{
    return (std::uint64_t(high) << 32) | low;
}

// FILETIME and the basic information count 100 ns since 1601.
FileIdentity::Time timeOf(std::uint64_t ticks)
{
    return {std::int64_t(ticks / 10'000'000), std::int64_t(ticks % 10'000'000) * 100};
}

int identityOfPath(const fs::path &p, DWORD flags, FileIdentity &id)
{
    Handle h(CreateFileW(longPath(p).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    if (!h.valid())
        return errnoFromWin32(GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info))
        return errnoFromWin32(GetLastError());
    FILE_BASIC_INFO basic{};
    GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof(basic)); // best effort
    const DWORD attributes = info.dwFileAttributes;
    id = {};
    id.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY)       ? FileIdentity::Kind::Folder
              : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileIdentity::Kind::Link
                                                            : FileIdentity::Kind::File;
    id.volume = info.dwVolumeSerialNumber;
    id.file = wide(info.nFileIndexHigh, info.nFileIndexLow);
    // Windows sets "archive" by itself when a file is written or renamed.
    id.attributes = attributes & ~DWORD(FILE_ATTRIBUTE_ARCHIVE);
    id.size = wide(info.nFileSizeHigh, info.nFileSizeLow);
    id.modified =
        timeOf(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    id.changed = timeOf(std::uint64_t(basic.ChangeTime.QuadPart));
    id.created =
        timeOf(wide(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
    return 0;
}

} // namespace

// A link is taken as the link.
int identityOf(const FileSystem::Entry &e, FileIdentity &id)
{
    return identityOfPath(e.path(), FILE_FLAG_OPEN_REPARSE_POINT, id);
}

namespace movebatch {

int followedIdentityOf(const fs::path &p, FileIdentity &id)
{
    return identityOfPath(p, 0, id);
}

// Windows has no folder locks of this kind, and a volume is flushed file by file.
int openFolder(const fs::path &folder, int &handle)
{
    (void)folder;
    handle = -1;
    return 0;
}

void closeFolder(int handle)
{
    (void)handle;
}

int lockShared(int handle)
{
    (void)handle;
    return ENOTSUP;
}

int relinkedText(const fs::path &source, const fs::path &target, NativeString &text)
{
    // Links move as they are.
    (void)source;
    (void)target;
    text.clear();
    return 0;
}

int newCheckedLink(FileSystem &fsys, const NativeString &text, const fs::path &besides,
                   const FileIdentity &like, const FileIdentity &wanted, fs::path &temp)
{
    (void)fsys;
    (void)text;
    (void)besides;
    (void)like;
    (void)wanted;
    (void)temp;
    return ENOTSUP;
}

// The Windows copy keeps what NTFS holds; nothing there is told apart.
bool attributesLost(const fs::path &source, const fs::path &copy)
{
    (void)source;
    (void)copy;
    return false;
}

} // namespace movebatch

int MoveBatch::removeStaleTemporaries(FileSystem &fsys, const fs::path &folder)
{
    // Without folder locks: a copy that another running batch still writes is open without
    // leave to delete it, so only copies that no one holds are removed.
    int removed = 0;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(longFolderPattern(folder).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<fs::path> stale;
    {
        // This process's own waiting copies are no leftovers.
        OwnCopies &own = ownCopies();
        const std::lock_guard<std::mutex> hold(own.mutex);
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                isTemporaryName(std::wstring_view(data.cFileName)) &&
                !own.temporaries.contains((folder / data.cFileName).lexically_normal()))
                stale.push_back(folder / data.cFileName);
        } while (FindNextFileW(h, &data));
    }
    FindClose(h);
    for (const fs::path &p : stale) {
        if (fsys.removeFile(p) == 0)
            ++removed;
    }
    return removed;
}

int MoveBatch::pointLinkAt(FileSystem &fsys, const fs::path &link, const fs::path &file,
                           const fs::path &formerText)
{
    // Symbolic links need rights on Windows that a user rarely has; they are not remade.
    (void)fsys;
    (void)link;
    (void)file;
    (void)formerText;
    return ENOTSUP;
}
