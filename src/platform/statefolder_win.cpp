// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "statefolder.h"

#include <QString>

std::filesystem::path runStateFolder()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        return {};
    return std::filesystem::path(base.toStdWString()) / L"Frondel";
}
