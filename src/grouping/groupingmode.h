// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QLatin1String>
#include <QStringView>

#include <span>

struct FileRow;

// One grouping mode: the key of its button in tbrCut, the name CutMode answers, the button's
// picture and tooltip, and how a grouped row's group is made. all() is the one table of them;
// the toolbar makes its buttons from it, the file list its groups.
struct GroupingMode
{
    enum class Rule
    {
        Prefix,      // the NamePrefix
        CutBaseName, // the first N characters of the BaseName
        Day,         // the day the picture was taken, YYYY-MM-DD
    };

    QLatin1String key;
    QLatin1String cutMode;
    QLatin1String icon; // a picture under small/ in the icons
    QLatin1String toolTip;
    QLatin1String shortcut; // in the portable form of a key sequence ("Ctrl+L")
    QLatin1String name;     // what the button without a caption is called
    Rule rule;

    // The name modes make a file without a neighbour of its prefix a single ("Alown"); the
    // date mode gives every file its day.
    bool hasSingles() const { return rule != Rule::Day; }
    bool needsDays() const { return rule == Rule::Day; }

    // The group of a row that is not a single: a view into the row's name, or into scratch
    // for a day (empty while the day is not read). prefix is the row's NamePrefix where the
    // caller has it, else null.
    QStringView groupOf(const FileRow &row, QStringView prefix, int n,
                        char16_t (&scratch)[10]) const;

    // The modes in the order of their buttons.
    static std::span<const GroupingMode> all();
    static const GroupingMode &num();
    // The mode of a button key or a CutMode name; null for any other text.
    static const GroupingMode *byKey(QStringView key);
    static const GroupingMode *byCutMode(QStringView cutMode);
};
