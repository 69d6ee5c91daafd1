#pragma once

#include <QString>
#include <QStringList>

// The volumes the drive picker offers: the root of every mounted real file system, "/" first,
// each in the browsers' form. Pseudo file systems (proc, sysfs, cgroup, ...) are left out.
QStringList mountedDriveRoots();

// The drive among roots that holds path: the longest root that path lies in ("" if none).
QString driveOf(const QString &path, const QStringList &roots);

// Whether a drive can be used at all: its volume is ready and its root folder can be read.
// A drive that fails this is "device unavailable".
bool driveAvailable(const QString &root);
