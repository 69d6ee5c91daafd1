// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>
#include <QStringList>

// The volumes the drive picker offers, read afresh at every call, each in the browsers' form.
// Windows: the drive letters' roots ("C:\\"), in letter order. Linux: "/" first, the home
// folder, then every mounted volume a user calls a drive (removable media, other disks,
// network mounts); the system's own mounts are left out.
QStringList mountedDriveRoots();

// The drive among roots that holds path: the longest root that path lies in ("" if none).
QString driveOf(const QString &path, const QStringList &roots);

// Whether a drive can be used at all: its volume is ready and its root folder can be read.
// A drive that fails this is "device unavailable".
bool driveAvailable(const QString &root);
