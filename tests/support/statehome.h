// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// Points the per-user state folder (where the journals of runs are kept) into a folder of the
// caller's, so that nothing reads or writes the user's own: XDG_STATE_HOME on Linux,
// LOCALAPPDATA on Windows. Takes effect for sessions made afterwards.

#include <QByteArray>
#include <QDir>
#include <QString>

namespace testing {

inline void keepStateIn(const QString &folder)
{
    const QByteArray path = QDir::toNativeSeparators(folder).toLocal8Bit();
    qputenv("XDG_STATE_HOME", path);
    qputenv("LOCALAPPDATA", path);
}

} // namespace testing
