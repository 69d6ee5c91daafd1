// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filesystem.h"

#include <system_error>

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::generic_category().message(err));
}
