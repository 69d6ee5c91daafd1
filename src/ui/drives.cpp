/*
 * Lists the mounted volumes, finds the one a path belongs to and tests whether a root can be read.
 * mountedDriveRoots() returns roots as browserForm() gives them, and driveOf() brings its path
 * into that form before comparing text, so the roots passed to it must be in the same form.
 * driveAvailable() goes to the disk instead and reports failure as false, without an exception for
 * a file system error.
 */
#include "drives.h"

#include "nativepath.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
// The drive letters of the Windows build are read in drives_win.cpp.
namespace {

bool isPseudoFileSystem(const QStorageInfo &v)
{
    // Built once, on the first call. The type name must match exactly, including case.
    static const QSet<QByteArray> pseudo = {
        "proc",      "sysfs",       "devtmpfs",       "devpts",   "tmpfs",      "cgroup",
        "cgroup2",   "securityfs",  "pstore",         "debugfs",  "tracefs",    "mqueue",
        "hugetlbfs", "configfs",    "fusectl",        "bpf",      "autofs",     "binfmt_misc",
        "nsfs",      "ramfs",       "efivarfs",       "squashfs", "rpc_pipefs", "selinuxfs",
        "overlay",   "fuse.portal", "fuse.gvfsd-fuse"};
    return pseudo.contains(v.fileSystemType());
}

bool isSystemArea(const QString &root)
{
    for (const char *prefix : {"/proc", "/sys", "/dev", "/run", "/snap"}) {
        // The added slash keeps the match to whole folder names: /dev and /dev/shm are system
        // areas, /devices is not.
        const QString p = QLatin1String(prefix);
        if (root == p || root.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

QStringList mountedDriveRoots()
{
    const QString root = QDir::rootPath();
    QStringList roots{browserForm(root)};
    QStringList others;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        // A bind-mounted single file is no drive.
        if (!v.isValid() || !QFileInfo(v.rootPath()).isDir())
            continue;
        const QString r = browserForm(v.rootPath());
        // A file system can be mounted more than once and the root is already in the list, so a
        // path seen before is skipped.
        if (r == roots.first() || others.contains(r))
            continue;
#ifndef Q_OS_WIN
        if (isPseudoFileSystem(v) || isSystemArea(r))
            continue;
#endif
        others.append(r);
    }
    // The others are sorted on their own, which keeps the root first whatever their names are.
    others.sort(Qt::CaseInsensitive);
    roots.append(others);
    return roots;
}
#endif

QString driveOf(const QString &path, const QStringList &roots)
{
    const QString p = browserForm(path);
    QString best;
    for (const QString &r : roots) {
        // Comparing with the separator keeps /media/usb2 from counting as inside /media/usb.
        const QString withSep = withTrailingSeparator(r);
        const bool inside = p == r || p.startsWith(withSep)
#ifdef Q_OS_WIN
                            || p.compare(r, Qt::CaseInsensitive) == 0 ||
                            p.startsWith(withSep, Qt::CaseInsensitive)
#endif
            ;
        // Mounts nest, so several roots can hold the path. With / and /media/usb in the list,
        // /media/usb/a lies in both and the longer /media/usb wins, in whichever order they come.
        if (inside && r.size() > best.size())
            best = r;
    }
    return best;
}

#ifndef Q_OS_WIN
bool driveAvailable(const QString &root)
{
    const std::filesystem::path native = nativePath(root);
    std::error_code ec;
    // A missing folder and a failed query both give false here, as the error code overload does
    // not throw for them.
    if (!std::filesystem::is_directory(native, ec))
        return false;
    // Reading the root's first entry is what fails on a drive without a medium.
    std::filesystem::directory_iterator it(native, ec);
    return !ec;
}
#endif
