// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "mounttable.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

// "\040" and the like stand for the blank, tab, newline and backslash in a mount point.
QByteArray unescapeOctal(const QByteArray &field)
{
    // Copies the field byte by byte and decodes only a complete escape. What doesn't parse as one
    // is kept as it stands, so a stray backslash is not lost.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Three more bytes must follow the backslash, so the last index read, i + 3, stays inside
        // the field.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // Three octal digits can reach 511, more than a byte holds: "\040" gives 32, a blank,
            // while "\777" is left undecoded.
            if (ok && digits.size() == 3 && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// True for the folder itself and for what lies below it. The character after the prefix must be a
// slash, so "/variety" does not count as under "/var".
bool isUnder(const QString &path, QLatin1StringView folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() &&
                              path[folder.size()] == QLatin1Char('/'));
}

// Leaves out the folder itself, with or without a trailing slash: for "/media" the path needs more
// than 7 characters, so "/media/" fails and "/media/a" passes.
bool isStrictlyUnder(const QString &path, QLatin1StringView folder)
{
    return path.size() > folder.size() + 1 && isUnder(path, folder);
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        // Splitting comes before decoding, as a decoded blank in a mount point would shift the
        // later fields. The empty piece after a final newline becomes one empty field and is
        // dropped by the size check below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id, parent, device, root, mount point, options, optional fields..., "-", type,
        // source, super options.
        const qsizetype dash = fields.indexOf("-", 6);
        // The number of optional fields varies, so type and source are found from the dash,
        // searched from index 6 on. In "40 28 8:17 / /mnt/usb rw shared:5 - ext4 /dev/sdb1 rw" the
        // dash is field 7, the type 8 and the source 9.
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.mountPoint = QFile::decodeName(unescapeOctal(fields[4]));
        entry.fsType = fields[dash + 1];
        entry.source = unescapeOctal(fields[dash + 2]);
        if (entry.mountPoint.startsWith(QLatin1Char('/')))
            entries.append(entry);
    }
    return entries;
}

// The order of the tests matters: the media folders are decided before the file system type and
// the system folders are looked at, and a hidden folder is refused even below them.
bool isUserDrive(const MountEntry &mount, const QString &userName)
{
    const QString &path = mount.mountPoint;
    if (path == QLatin1String("/") || path.contains(QLatin1String("/.")))
        return false;

    // Where the desktop mounts what the user plugs in: whatever the file system, a volume
    // there is the user's.
    if (isStrictlyUnder(path, QLatin1StringView("/run/media"))) {
        // Section 0 is the empty text before the first slash, so "/run/media/ann/USB" gives "ann".
        // This has to be settled here, since "/run" is among the system folders refused further
        // down.
        const QString owner = path.section(QLatin1Char('/'), 3, 3);
        return userName == QLatin1String("root") || owner == userName;
    }
    if (isStrictlyUnder(path, QLatin1StringView("/media")))
        return true;

    // File systems that hold no files of the user's: kernel interfaces, memory, snap and
    // container layers, desktop helper mounts.
    static const QSet<QByteArray> pseudo = {"proc",
                                            "sysfs",
                                            "devtmpfs",
                                            "devpts",
                                            "tmpfs",
                                            "ramfs",
                                            "cgroup",
                                            "cgroup2",
                                            "securityfs",
                                            "pstore",
                                            "debugfs",
                                            "tracefs",
                                            "mqueue",
                                            "hugetlbfs",
                                            "configfs",
                                            "fusectl",
                                            "bpf",
                                            "autofs",
                                            "binfmt_misc",
                                            "nsfs",
                                            "efivarfs",
                                            "rpc_pipefs",
                                            "selinuxfs",
                                            "nfsd",
                                            "squashfs",
                                            "overlay",
                                            "aufs",
                                            "fuse.portal",
                                            "fuse.gvfsd-fuse",
                                            "fuse.snapfuse",
                                            "fuse.lxcfs",
                                            "fuse.xdg-document-portal",
                                            "zram"};
    // The whole type is compared, so "fuse.portal" is refused while "fuse.sshfs" goes on to the
    // folder test.
    if (pseudo.contains(mount.fsType))
        return false;

    // The system's own folders; a disk mounted there is part of the system.
    static const char *const system[] = {"/boot",   "/efi", "/proc", "/sys", "/dev",   "/run",
                                         "/snap",   "/var", "/usr",  "/tmp", "/etc",   "/opt",
                                         "/root",   "/nix", "/gnu",  "/lib", "/lib32", "/lib64",
                                         "/libx32", "/bin", "/sbin"};
    for (const char *folder : system) {
        if (isUnder(path, QLatin1StringView(folder)))
            return false;
    }
    // /home itself is only the folder of the homes; the user's own home is listed anyway.
    return path != QLatin1String("/home");
}

QStringList driveRootsFromMountInfo(const QByteArray &mountinfo, const QString &home,
                                    const QString &userName)
{
    QStringList roots{QStringLiteral("/")};
    // An empty home, or one that is "/" itself, adds no second entry.
    if (!home.isEmpty() && home != roots.first())
        roots.append(home);
    // Kept apart from roots so that the sort can't move "/" and the home folder from the front.
    QStringList others;
    for (const MountEntry &mount : parseMountInfo(mountinfo)) {
        // A table can name one mount point several times, when mounts are stacked on it, and the
        // home folder can be a mount itself; both checks keep such a path to one entry.
        if (isUserDrive(mount, userName) && !roots.contains(mount.mountPoint) &&
            !others.contains(mount.mountPoint))
            others.append(mount.mountPoint);
    }
    std::sort(others.begin(), others.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Paths that differ only in case compare as 0, so the exact comparison decides: "/mnt/A"
        // comes before "/mnt/a", whatever their order in the table.
        return c != 0 ? c < 0 : a < b;
    });
    roots.append(others);
    return roots;
}
