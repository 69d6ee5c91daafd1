// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// What the volume a folder lies on does with names. The Windows build answers both questions
// with yes: every volume there is opened by Windows and compares names without case.

// Whether names made on the volume that holds folder must be names Windows can open: true on
// disks formatted for Windows (FAT, exFAT, NTFS), whichever driver mounts them, since such a
// disk is likely to be plugged into a Windows machine later.
bool volumeUsesWindowsNames(const std::filesystem::path &folder);

// Whether the names in folder must be told apart without regard to case, so that "beach" and
// "Beach" name one entry. True on NTFS whatever its driver does (ntfs-3g and ntfs3 keep both,
// which Windows cannot tell apart later). Elsewhere probed where the folder's own name has a
// letter (the name with its case swapped is looked up beside it); otherwise told by the file
// system's format.
bool volumeIgnoresCase(const std::filesystem::path &folder);

// Whether the system itself folds case for such a volume, so that a name in another case
// meets the entry that is there; where it does not (Linux drivers for NTFS, a posing fake),
// the batch of moves compares the names itself.
bool systemFoldsCase(const std::filesystem::path &folder);

// volumeIgnoresCase() and not systemFoldsCase(), asked in the cheaper order: only NTFS
// counts names without case while its Linux drivers keep them apart.
bool volumeKeepsCaseApart(const std::filesystem::path &folder);

// Whether folder lies on a disk formatted for Windows that a FUSE driver mounts. Such drivers
// answer EPERM for a name they cannot store (fusefat for every name beyond ASCII), which
// elsewhere means a real lack of permission.
bool volumeHasFuseWindowsDriver(const std::filesystem::path &folder);

// The formats named above, as a Linux mount shows them.
enum class VolumeFormat
{
    Other,
    Fat,
    ExFat,
    Ntfs,
};

// The format from statfs()'s f_type and, for FUSE, the mount's type from /proc/self/mountinfo
// ("fuseblk", "fuse.fusefat"); mountType is not looked at for other file systems.
VolumeFormat volumeFormatOf(std::uint64_t statfsType, std::string_view mountType);

// The format of the volume that holds path; Other when it cannot be told.
VolumeFormat volumeFormat(const std::filesystem::path &path);
