// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "groupingmode.h"

#include "filerow.h"
#include "namekeys.h"

#include <array>

namespace {

// The order matters beyond the buttons, as num() picks its entry by index. The first entry's key
// and cutMode differ: byKey() finds it as "len", byCutMode() as "dot".
const std::array<GroupingMode, 3> Modes = {{
    {QLatin1String("len"), QLatin1String("dot"), QLatin1String("len"),
     QLatin1String("Name the groups by their first letters, as many as the slider sets"),
     QLatin1String("Ctrl+L"), QLatin1String("Group by length"), GroupingMode::Rule::CutBaseName},
    {QLatin1String("num"), QLatin1String("num"), QLatin1String("num"),
     QLatin1String("Name the groups by the name before its number"), QLatin1String("Ctrl+N"),
     QLatin1String("Group by name"), GroupingMode::Rule::Prefix},
    {QLatin1String("date"), QLatin1String("date"), QLatin1String("date"),
     QLatin1String("Group by the day each picture was taken (its EXIF date, else the file's "
                   "date)"),
     QLatin1String("Ctrl+D"), QLatin1String("Group by date"), GroupingMode::Rule::Day},
}};

} // namespace

// The view owns nothing: it dies with the row's name, and a day's view changes when scratch is
// next written, so callers copy what they keep.
QStringView GroupingMode::groupOf(const FileRow &row, QStringView prefix, int n,
                                  char16_t (&scratch)[10]) const
{
    switch (rule) {
    case Rule::Prefix:
        // Tests for null, not empty, so an empty prefix the caller worked out is used as it is.
        // FileList::regroup() passes null and has it computed here.
        return prefix.isNull() ? namePrefixView(row.fileName) : prefix;
    case Rule::CutBaseName:
        return cutBaseNameView(row.fileName, n);
    case Rule::Day:
        // Rows fresh from LoadFileList() have no day, so their group stays empty until setDays()
        // and a regroup().
        if (row.day.isNull())
            return {};
        row.day.writeText(scratch);
        return QStringView(scratch, 10);
    }
    return prefix;
}

std::span<const GroupingMode> GroupingMode::all()
{
    return Modes;
}

const GroupingMode &GroupingMode::num()
{
    return Modes[1];
}

// The pointer leads into the static table, so FileList can hold on to it.
const GroupingMode *GroupingMode::byKey(QStringView key)
{
    for (const GroupingMode &m : Modes) {
        if (key == m.key)
            return &m;
    }
    return nullptr;
}

const GroupingMode *GroupingMode::byCutMode(QStringView cutMode)
{
    for (const GroupingMode &m : Modes) {
        if (cutMode == m.cutMode)
            return &m;
    }
    return nullptr;
}
