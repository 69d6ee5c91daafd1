// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "namekeys.h"

QStringView baseNameView(QStringView name)
{
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QStringView namePrefixView(QStringView name)
{
    // A wider position than 8 bits: long names keep the same rule over their whole length.
    for (qsizetype i = 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 46 && c <= 57)
            return name.left(i);
    }
    return name;
}

QStringView cutBaseNameView(QStringView name, int n)
{
    const QStringView base = baseNameView(name);
    if (n < 0)
        n = 0;
    if (n >= base.size())
        return base;
    // N counts UTF-16 units, but a character outside the basic plane (an emoji) is two of
    // them: a cut between the two would name a folder after half a character. Keep it whole.
    if (n > 0 && base[n - 1].isHighSurrogate() && base[n].isLowSurrogate())
        ++n;
    return base.left(n);
}

// A key that is the whole name shares the name's storage instead of copying it.
static QString keyOf(const QString &name, QStringView key)
{
    return key.size() == name.size() ? name : key.toString();
}

QString BaseName(const QString &name)
{
    return keyOf(name, baseNameView(name));
}

QString NamePrefix(const QString &name)
{
    return keyOf(name, namePrefixView(name));
}
