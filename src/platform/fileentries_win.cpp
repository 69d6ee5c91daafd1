// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "fileentries.h"
#include "fileenumerator.h"
#include "filesystem.h"
#include "longpath_win.h"
#include "nativepath.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace fs = std::filesystem;
using fileentries::Kind;
using fileentries::NativeView;

namespace {

// What an entry is, told by the attributes that come with it: hidden and system entries are
// never listed. A link to a folder has the folder attribute and counts as the folder, as on
// Linux.
Kind kindOf(const WIN32_FIND_DATAW &data)
{
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..")
        return Kind::Skip;
    const DWORD attributes = data.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE))
        return Kind::Skip;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

// Reads a folder by its long form: a plain path past MAX_PATH would be cut or refused, and
// could name another folder altogether. 0 or an errno value.

} // namespace

int fileentries::forEachEntry(const fs::path &folder, Kind wanted, Visitor visit)
{
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileExW(longFolderPattern(folder).c_str(), FindExInfoBasic, &data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A drive's root has no "." and "..": empty, it yields nothing at all.
        if (error == ERROR_FILE_NOT_FOUND && folderExists(folder))
            return 0;
        return errnoFromWin32(error);
    }
    do {
        const Kind kind = kindOf(data);
        if (kind == wanted || (wanted == Kind::Both && kind != Kind::Skip))
            visit(NativeView(data.cFileName), kind);
    } while (FindNextFileW(h, &data));
    const DWORD error = GetLastError();
    FindClose(h);
    return error == ERROR_NO_MORE_FILES ? 0 : errnoFromWin32(error);
}

CountedFolders listSubfoldersCounted(const fs::path &folder)
{
    CountedFolders result;
    result.listing = listSubfolders(folder);
    result.counts.reserve(result.listing.natives.size());
    for (const fs::path &name : result.listing.natives)
        result.counts.push_back(countFiles(folder / name));
    return result;
}
