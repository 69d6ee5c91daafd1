// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "drives.h"
#include "mounttable.h"

#include <QTest>

// Mount tables as Fedora, Arch, Debian and Ubuntu desktops write them.
class tst_Drives : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, except that a slot ending in _data only fills the
    // table for its namesake, which then runs once per row.
    void userDrives_data();
    void userDrives();
    void pickerListFromATable();
    void malformedLinesAreSkipped();
    void driveOfPicksTheLongestRoot();
};

// Each row pairs one raw mountinfo line with the mount point it must decode to and whether that
// mount counts as a drive for the user alice. A wrong answer fails under the row's name, and the
// other rows still run.
void tst_Drives::userDrives_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<bool>("drive");

    const auto row = [](const char *name, const char *line, const char *mountPoint, bool drive) {
        // The values must follow the order and the exact types of the columns above. A bare char
        // pointer would be stored as a QString and not match the QByteArray column, hence the
        // conversion of the line.
        QTest::newRow(name) << QByteArray(line) << QString::fromUtf8(mountPoint) << drive;
    };
    // What the user plugs in or mounts.
    row("stick on Fedora and Arch",
        "112 29 8:17 / /run/media/alice/STICK rw,nosuid,nodev,relatime shared:60 - vfat "
        "/dev/sdb1 rw,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,errors=remount-ro",
        "/run/media/alice/STICK", true);
    // Fields are split at blanks, so mountinfo writes a blank inside a path as a backslash and
    // octal 040. The doubled backslash here puts that escape into the line, and the expected path
    // has it decoded.
    row("stick with a blank in its label",
        "113 29 8:33 / /run/media/alice/MY\\040PHOTOS rw,nosuid,nodev shared:61 - exfat "
        "/dev/sdc1 rw,uid=1000,gid=1000",
        "/run/media/alice/MY PHOTOS", true);
    // The type alone cannot rule a mount out: tmpfs counts here, while the tmpfs rows for /run and
    // /tmp below do not.
    row("tmpfs a stick image uses under /run/media",
        "114 29 0:70 / /run/media/alice/RAMSTICK rw,nosuid,nodev shared:62 - tmpfs tmpfs "
        "rw,size=65536k,uid=1000",
        "/run/media/alice/RAMSTICK", true);
    // Same shape as alice's stick on Fedora; what turns the answer is the folder of another user
    // under /run/media.
    row("another user's stick",
        "115 29 8:49 / /run/media/bob/BOBSTICK rw,nosuid,nodev shared:63 - vfat /dev/sdd1 rw",
        "/run/media/bob/BOBSTICK", false);
    row("stick on Debian and Ubuntu",
        "201 30 8:17 / /media/alice/USB\\040DISK rw,nosuid,nodev,relatime shared:120 - vfat "
        "/dev/sdb1 rw,uid=1000,gid=1000",
        "/media/alice/USB DISK", true);
    // No user folder stands in this path, yet it counts. The line also has no shared: field, so
    // the part after the separator cannot be found by counting fields from the left.
    row("CD under /media", "202 30 11:0 / /media/cdrom0 ro,nosuid,nodev - iso9660 /dev/sr0 ro",
        "/media/cdrom0", true);
    row("second disk under /mnt", "90 29 8:2 / /mnt/data rw,relatime shared:40 - ext4 /dev/sda2 rw",
        "/mnt/data", true);
    row("/mnt itself", "91 29 8:3 / /mnt rw,relatime shared:41 - xfs /dev/sda3 rw", "/mnt", true);
    row("NTFS disk elsewhere",
        "92 29 8:4 / /data rw,relatime shared:42 - fuseblk /dev/sda4 "
        "rw,user_id=0,group_id=0,allow_other",
        "/data", true);
    // The fourth field is the subvolume's path inside the file system, /@games, and the fifth is
    // the mount point. Mixing them up would show in the expected path.
    row("btrfs subvolume for data",
        "93 29 0:40 /@games /games rw,relatime shared:43 - btrfs /dev/nvme0n1p3 rw,subvol=/@games",
        "/games", true);
    // Network mounts have a source that is no node under /dev, and they still count.
    row("nfs", "120 29 0:55 / /mnt/nas rw,relatime shared:70 - nfs4 nas.lan:/export/photos rw",
        "/mnt/nas", true);
    row("cifs share",
        "121 29 0:56 / /mnt/share rw,relatime shared:71 - cifs //nas/photos rw,vers=3.1.1",
        "/mnt/share", true);
    // Same type as the hidden folder in the last row; the two differ in that .cache begins with a
    // dot, and only this one is a drive.
    row("sshfs in the home folder",
        "122 29 0:57 / /home/alice/remote rw,nosuid,nodev shared:72 - fuse.sshfs "
        "alice@host:/srv rw,user_id=1000,group_id=1000",
        "/home/alice/remote", true);

    // The system's own mounts.
    row("root", "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw", "/", false);
    row("EFI partition",
        "60 29 259:1 / /boot/efi rw,relatime shared:30 - vfat /dev/nvme0n1p1 rw,fmask=0077",
        "/boot/efi", false);
    row("boot", "59 29 259:2 / /boot rw,relatime shared:29 - ext4 /dev/nvme0n1p2 rw", "/boot",
        false);
    row("systemd's automount of /efi",
        "61 29 0:45 / /efi rw,relatime shared:31 - autofs systemd-1 rw,fd=40", "/efi", false);
    row("snap",
        "70 29 7:1 / /snap/core22/1380 ro,nodev,relatime shared:33 - squashfs "
        "/dev/loop1 ro",
        "/snap/core22/1380", false);
    row("docker layer",
        "130 29 0:80 / /var/lib/docker/overlay2/4f1c/merged rw,relatime - overlay overlay "
        "rw,lowerdir=/var/lib/docker/overlay2/l/ABC,upperdir=x,workdir=y",
        "/var/lib/docker/overlay2/4f1c/merged", false);
    row("gvfs",
        "140 35 0:60 / /run/user/1000/gvfs rw,nosuid,nodev shared:80 - fuse.gvfsd-fuse "
        "gvfsd-fuse rw,user_id=1000,group_id=1000",
        "/run/user/1000/gvfs", false);
    row("document portal",
        "141 35 0:61 / /run/user/1000/doc rw,nosuid,nodev shared:81 - fuse.portal portal rw",
        "/run/user/1000/doc", false);
    row("runtime folder",
        "35 29 0:50 / /run/user/1000 rw,nosuid,nodev shared:79 - tmpfs tmpfs "
        "rw,size=1628000k,mode=700,uid=1000",
        "/run/user/1000", false);
    row("/run", "25 1 0:23 / /run rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,mode=755", "/run",
        false);
    row("/tmp", "50 29 0:41 / /tmp rw,nosuid,nodev shared:20 - tmpfs tmpfs rw", "/tmp", false);
    row("proc", "22 28 0:21 / /proc rw,relatime shared:12 - proc proc rw", "/proc", false);
    row("cgroup", "42 32 0:39 / /sys/fs/cgroup rw,relatime shared:9 - cgroup2 cgroup2 rw",
        "/sys/fs/cgroup", false);
    row("shared memory", "26 24 0:24 / /dev/shm rw shared:3 - tmpfs tmpfs rw", "/dev/shm", false);
    // A real disk with an ordinary format is still the system's when it is mounted at a place such
    // as /var, whereas /data above counts.
    row("var on its own disk", "94 29 8:5 / /var rw,relatime shared:44 - ext4 /dev/sda5 rw", "/var",
        false);
    // Refused as a drive in its own right; the picker gets the user's home folder through a
    // separate argument instead.
    row("/home partition", "95 29 8:6 / /home rw,relatime shared:45 - ext4 /dev/sda6 rw", "/home",
        false);
    row("hidden folder in home",
        "96 29 0:58 / /home/alice/.cache/doc rw shared:46 - fuse.sshfs a@b:/c rw",
        "/home/alice/.cache/doc", false);
}

void tst_Drives::userDrives()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, mountPoint);
    QFETCH(bool, drive);

    const QList<MountEntry> entries = parseMountInfo(line + '\n');
    // QCOMPARE leaves the test when it fails, so first() below is not reached with an empty list.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().mountPoint, mountPoint);
    QCOMPARE(isUserDrive(entries.first(), QStringLiteral("alice")), drive);
}

void tst_Drives::pickerListFromATable()
{
    const QByteArray table =
        "25 1 0:23 / /run rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,mode=755\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "60 28 259:1 / /boot/efi rw,relatime shared:30 - vfat /dev/nvme0n1p1 rw\n"
        "90 28 8:2 / /mnt/data rw,relatime shared:40 - ext4 /dev/sda2 rw\n"
        "112 25 8:17 / /run/media/alice/STICK rw,nosuid,nodev shared:60 - vfat /dev/sdb1 rw\n"
        "120 28 0:55 / /mnt/Nas rw,relatime shared:70 - nfs4 nas:/export rw\n"
        "140 25 0:60 / /run/user/1000/gvfs rw shared:80 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "150 28 0:62 / /home/alice rw,relatime shared:90 - ext4 /dev/sda7 rw\n"
        // A volume mounted over an earlier one at the same place is listed once.
        "151 90 8:8 / /mnt/data rw,relatime shared:91 - ext4 /dev/sda8 rw\n";
    // Of the nine lines, /run, /boot/efi and gvfs drop out and /mnt/data counts once, which leaves
    // five. The root and the home folder lead, and the home folder is not repeated although it is
    // a mount too. The rest is sorted without regard to case: by bytes, /mnt/Nas would come before
    // /mnt/data.
    QCOMPARE(driveRootsFromMountInfo(table, QStringLiteral("/home/alice"), QStringLiteral("alice")),
             (QStringList{"/", "/home/alice", "/mnt/data", "/mnt/Nas", "/run/media/alice/STICK"}));
    // Root sees every user's media; its home is listed like anyone's.
    QCOMPARE(driveRootsFromMountInfo(table, QStringLiteral("/root"), QStringLiteral("root")),
             (QStringList{"/", "/root", "/home/alice", "/mnt/data", "/mnt/Nas",
                          "/run/media/alice/STICK"}));
    // No table at all still gives the root and the home folder.
    QCOMPARE(driveRootsFromMountInfo({}, QStringLiteral("/home/alice"), QStringLiteral("alice")),
             (QStringList{"/", "/home/alice"}));

    // This machine's own list: "/" and the home folder first.
    const QStringList here = mountedDriveRoots();
    // The real table differs from machine to machine, so only what holds everywhere is checked.
    // The size comes first because first() needs a list that is not empty.
    QVERIFY(here.size() >= 2);
    QCOMPARE(here.first(), QStringLiteral("/"));
}

void tst_Drives::malformedLinesAreSkipped()
{
    // Four lines must be dropped without stopping the parse: an empty one, a single word, one
    // without the separator and one whose mount point does not start with a slash. The good line
    // stands last and has no newline after it, so an unterminated end must be read as well.
    const QByteArray table = "\n"
                             "garbage\n"
                             "1 2 3:4 / /mnt/x rw shared:1\n" // no separator
                             "1 2 3:4 / relative rw - ext4 /dev/sda1 rw\n"
                             "90 29 8:2 / /mnt/data rw,relatime - ext4 /dev/sda2 rw";
    const QList<MountEntry> entries = parseMountInfo(table);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().mountPoint, QStringLiteral("/mnt/data"));
    QCOMPARE(entries.first().fsType, QByteArray("ext4"));
    QCOMPARE(entries.first().source, QByteArray("/dev/sda2"));
}

void tst_Drives::driveOfPicksTheLongestRoot()
{
    // The first three roots are nested in each other, so a path below the innermost one matches
    // all three and only the length decides.
    const QStringList roots{"/", "/home/alice", "/home/alice/remote", "/mnt/data"};
    QCOMPARE(driveOf(QStringLiteral("/home/alice/Pictures"), roots), QStringLiteral("/home/alice"));
    QCOMPARE(driveOf(QStringLiteral("/home/alice/remote/x"), roots),
             QStringLiteral("/home/alice/remote"));
    // A root matches whole path components only. /home/alice is a prefix of this text but not a
    // parent folder of it, so just "/" is left.
    QCOMPARE(driveOf(QStringLiteral("/home/alicex"), roots), QStringLiteral("/"));
    // A path that is itself a root belongs to that root, not to the one above it.
    QCOMPARE(driveOf(QStringLiteral("/mnt/data"), roots), QStringLiteral("/mnt/data"));
}

// Supplies a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_Drives)
#include "tst_drives.moc"
