// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "statefolder.h"

#include <QDir>
#include <QFile>
#include <QString>

std::filesystem::path runStateFolder()
{
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return {};
        base = home + QStringLiteral("/.local/state");
    }
    return std::filesystem::path(QFile::encodeName(base).toStdString()) / "frondel";
}
