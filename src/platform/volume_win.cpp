// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "volume.h"

#include "longpath_win.h"

#include <string>

#include <windows.h>

namespace fs = std::filesystem;

// Every volume the Windows build writes to is opened by Windows itself.
bool volumeUsesWindowsNames(const fs::path &folder)
{
    (void)folder;
    return true;
}

// Windows compares names without case on every file system it mounts (per-folder case
// sensitivity exists for WSL, and is not what a Windows user works with).
bool volumeIgnoresCase(const fs::path &folder)
{
    (void)folder;
    return true;
}

bool systemFoldsCase(const fs::path &folder)
{
    (void)folder;
    return true;
}

bool volumeKeepsCaseApart(const fs::path &folder)
{
    (void)folder;
    return false;
}

// Windows mounts its disks with its own drivers.
bool volumeHasFuseWindowsDriver(const fs::path &folder)
{
    (void)folder;
    return false;
}

VolumeFormat volumeFormatOf(std::uint64_t statfsType, std::string_view mountType)
{
    // Linux statfs() magic numbers do not occur on Windows.
    (void)statfsType;
    (void)mountType;
    return VolumeFormat::Other;
}

VolumeFormat volumeFormat(const fs::path &path)
{
    wchar_t root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(longPath(path).c_str(), root, MAX_PATH))
        return VolumeFormat::Other;
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH))
        return VolumeFormat::Other;
    const std::wstring format = name;
    if (format == L"NTFS")
        return VolumeFormat::Ntfs;
    if (format == L"exFAT")
        return VolumeFormat::ExFat;
    if (format == L"FAT" || format == L"FAT32")
        return VolumeFormat::Fat;
    return VolumeFormat::Other;
}
