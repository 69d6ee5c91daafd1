// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filesystem.h"

QString errorText(int err)
{
    return errnoWords(err);
}
