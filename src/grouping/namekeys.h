// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>
#include <QStringView>

// The two keys every grouping decision rests on. Both take a bare file name (no folder part)
// and return a leading part of it. Characters are compared by their UTF-16 code value only:
// no case folding, no locale.

// Text before the first "." (the whole name when there is none).
QString BaseName(const QString &name);

// Text before the first character with a code from 46 to 57 ("." "/" "0"-"9"), looking from
// the second character on: the first character always belongs to the prefix.
QString NamePrefix(const QString &name);

// Views of the same keys, for callers that only compare or cut them.
QStringView baseNameView(QStringView name);
QStringView namePrefixView(QStringView name);

// The group name of "dot" mode: the first n characters (UTF-16 units) of BaseName, or all of
// it when shorter. A cut that would split a surrogate pair keeps the whole pair.
QStringView cutBaseNameView(QStringView name, int n);
