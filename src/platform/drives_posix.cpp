// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The drives of a Linux desktop: the mount table's volumes a user calls drives.
#include "drives.h"

#include "mounttable.h"
#include "nativepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace {

// The user the program runs as, who owns the media mounted under /run/media/USER.
QString userName()
{
    if (const passwd *pw = getpwuid(getuid()))
        return QFile::decodeName(pw->pw_name);
    return QFileInfo(QDir::homePath()).fileName();
}

} // namespace

QStringList mountedDriveRoots()
{
    // Read at every call: a stick plugged in since the last look is listed, one pulled out
    // is gone.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (table.open(QIODevice::ReadOnly))
        text = table.readAll();
    QStringList roots;
    for (const QString &root :
         driveRootsFromMountInfo(text, browserForm(QDir::homePath()), userName())) {
        const QString r = browserForm(root);
        if (!roots.contains(r))
            roots.append(r);
    }
    return roots;
}

bool driveAvailable(const QString &root)
{
    const std::filesystem::path native = nativePath(root);
    std::error_code ec;
    if (!std::filesystem::is_directory(native, ec))
        return false;
    // Reading the root's first entry is what fails on a drive without a medium.
    std::filesystem::directory_iterator it(native, ec);
    return !ec;
}
