// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One line of a mount table in the kernel's mountinfo form.
struct MountEntry
{
    QString mountPoint; // escapes (\040 for a blank, ...) decoded
    QByteArray fsType;  // "ext4", "vfat", "nfs4", "fuse.sshfs", ...
    QByteArray source;  // "/dev/sdb1", "server:/export", ...
};

// The entries of a mountinfo text, in its order; malformed lines are skipped.
QList<MountEntry> parseMountInfo(const QByteArray &text);

// Whether a mount is one a user calls a drive: removable media under /media and /run/media
// (of userName only, unless that is root), other disks and network mounts wherever they are
// mounted, but none of the system's own mounts (pseudo file systems, /boot, /efi, /var, /run,
// snaps, container layers, hidden folders).
bool isUserDrive(const MountEntry &mount, const QString &userName);

// The drive picker's list from a mountinfo text: "/" first, then the home folder, then every
// user drive sorted without regard to case, each once.
QStringList driveRootsFromMountInfo(const QByteArray &mountinfo, const QString &home,
                                    const QString &userName);
