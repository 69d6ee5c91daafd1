// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "volume.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MsdosMagic = 0x4d44;     // vfat and msdos
constexpr std::uint64_t ExfatMagic = 0x2011bab0; // the kernel's exfat
constexpr std::uint64_t NtfsMagic = 0x5346544e;  // the kernel's old ntfs
constexpr std::uint64_t Ntfs3Magic = 0x7366746e; // the kernel's ntfs3
constexpr std::uint64_t FuseMagic = 0x65735546;  // fuse and fuseblk

// The folder itself when p ends in a separator ("/media/stick/Frondel/").
fs::path withoutTrailingSeparator(const fs::path &p)
{
    return p.has_filename() || !p.has_parent_path() ? p : p.parent_path();
}

struct Mount
{
    std::string type;   // "fuseblk", "fuse.fusefat"
    std::string source; // the device or image file
};

// The mountinfo line for a device; empty fields when there is none.
Mount mountOf(dev_t device)
{
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ':' + std::to_string(minor(device));
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional fields...] - type source ...
        std::istringstream fields(line);
        std::string id, parent, dev;
        fields >> id >> parent >> dev;
        if (dev != wanted)
            continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream rest(line.substr(dash + 3));
        Mount m;
        rest >> m.type >> m.source;
        return m;
    }
    return {};
}

// The format a boot sector names; Other when it cannot be read (a device only its group may
// read) or names none of them.
VolumeFormat bootSectorFormat(const std::string &source)
{
    if (source.empty() || source.front() != '/')
        return VolumeFormat::Other;
    std::ifstream in(source, std::ios::binary);
    std::array<char, 90> sector{};
    if (!in.read(sector.data(), std::streamsize(sector.size())))
        return VolumeFormat::Other;
    const std::string_view s(sector.data(), sector.size());
    if (s.substr(3, 8) == "NTFS    ")
        return VolumeFormat::Ntfs;
    if (s.substr(3, 8) == "EXFAT   ")
        return VolumeFormat::ExFat;
    if (s.substr(54, 5) == "FAT12" || s.substr(54, 5) == "FAT16" || s.substr(82, 5) == "FAT32")
        return VolumeFormat::Fat;
    return VolumeFormat::Other;
}

bool ignoresCaseByFormat(const fs::path &folder)
{
    const VolumeFormat format = volumeFormat(folder);
    return format == VolumeFormat::Fat || format == VolumeFormat::ExFat;
}

// Whether the names in folder are compared without regard to case by the file system.
bool foldsCaseOnDisk(const fs::path &self)
{
    std::string swapped = self.filename().native();
    bool letters = false;
    for (char &c : swapped) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
            letters = true;
        } else if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
            letters = true;
        }
    }
    struct stat st;
    if (!letters || lstat(self.c_str(), &st) != 0)
        return ignoresCaseByFormat(self);

    const fs::path other = self.parent_path() / swapped;
    struct stat ost;
    if (lstat(other.c_str(), &ost) != 0)
        return errno == ENOENT ? false : ignoresCaseByFormat(self);
    if (ost.st_dev == st.st_dev && ost.st_ino == st.st_ino)
        return true;
    // Some FUSE drivers hand out a new inode number for each lookup: the swapped name is
    // another entry only if the folder lists it as one.
    std::error_code ec;
    for (fs::directory_iterator it(self.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().native() == swapped)
            return false;
    }
    return !ec || ignoresCaseByFormat(self);
}

} // namespace

VolumeFormat volumeFormatOf(std::uint64_t statfsType, std::string_view mountType)
{
    switch (statfsType) {
    case MsdosMagic:
        return VolumeFormat::Fat;
    case ExfatMagic:
        return VolumeFormat::ExFat;
    case NtfsMagic:
    case Ntfs3Magic:
        return VolumeFormat::Ntfs;
    case FuseMagic:
        break;
    default:
        return VolumeFormat::Other;
    }

    // A FUSE driver names itself in the subtype ("fuse.fusefat"). ntfs-3g and exfat-fuse on a
    // device show as a bare "fuseblk"; the FUSE drivers for block devices in use are those
    // for Windows disks, NTFS the most common of them.
    if (mountType == "fuseblk")
        return VolumeFormat::Ntfs;
    const std::size_t dot = mountType.find('.');
    if (dot == std::string_view::npos)
        return VolumeFormat::Other;
    const std::string_view subtype = mountType.substr(dot + 1);
    for (std::string_view fat : {"fusefat", "vfat", "msdos", "fat"})
        if (subtype == fat)
            return VolumeFormat::Fat;
    for (std::string_view exfat : {"exfat", "exfat-fuse", "fuse-exfat"})
        if (subtype == exfat)
            return VolumeFormat::ExFat;
    for (std::string_view ntfs : {"ntfs", "ntfs-3g", "lowntfs-3g"})
        if (subtype == ntfs)
            return VolumeFormat::Ntfs;
    return VolumeFormat::Other;
}

VolumeFormat volumeFormat(const fs::path &path)
{
    struct statfs sfs;
    if (statfs(path.c_str(), &sfs) != 0)
        return VolumeFormat::Other;
    const auto type = std::uint64_t(std::uint32_t(sfs.f_type));
    if (type != FuseMagic)
        return volumeFormatOf(type, {});
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return VolumeFormat::Other;
    const Mount mount = mountOf(st.st_dev);
    // A bare "fuseblk" may be exFAT as well as NTFS: the boot sector tells, where readable.
    if (mount.type == "fuseblk")
        if (const VolumeFormat f = bootSectorFormat(mount.source); f != VolumeFormat::Other)
            return f;
    return volumeFormatOf(type, mount.type);
}

bool volumeUsesWindowsNames(const fs::path &folder)
{
    return volumeFormat(folder) != VolumeFormat::Other;
}

bool volumeIgnoresCase(const fs::path &folder)
{
    const fs::path self = withoutTrailingSeparator(folder);
    return volumeFormat(self) == VolumeFormat::Ntfs || foldsCaseOnDisk(self);
}

bool systemFoldsCase(const fs::path &folder)
{
    return foldsCaseOnDisk(withoutTrailingSeparator(folder));
}

bool volumeKeepsCaseApart(const fs::path &folder)
{
    const fs::path self = withoutTrailingSeparator(folder);
    return volumeFormat(self) == VolumeFormat::Ntfs && !foldsCaseOnDisk(self);
}

bool volumeHasFuseWindowsDriver(const fs::path &folder)
{
    struct statfs sfs;
    if (statfs(folder.c_str(), &sfs) != 0 || std::uint64_t(std::uint32_t(sfs.f_type)) != FuseMagic)
        return false;
    return volumeFormat(folder) != VolumeFormat::Other;
}
