// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>
#include <QStringView>

// The resource path of one of the program's icons, named without suffix ("large/source").
// The SVG where Qt draws SVG; a PNG drawn from it at build time where it does not (the
// Windows build has no QtSvg).
inline QString iconPath(QStringView name)
{
    return QStringLiteral(":/icons/") + name.toString() + QStringLiteral(FRONDEL_ICON_SUFFIX);
}
