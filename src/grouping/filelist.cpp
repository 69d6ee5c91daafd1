// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filelist.h"

#include "namekeys.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

const QString FileList::Alown = QStringLiteral("Alown");
const QString FileList::ModeNum = QStringLiteral("num");
const QString FileList::ModeDot = QStringLiteral("dot");
const QString FileList::ModeDate = QStringLiteral("date");

namespace {

// Hands out group strings so that neighbouring rows of one group share one string: groups come
// in runs, and an allocation per row is what made regrouping slow.
class GroupStrings
{
public:
    // group: a view into name, or any other text.
    QString get(const QString &name, QStringView group)
    {
        // The view covers the whole name, so the name's own string is shared and nothing is
        // allocated.
        if (group.data() == name.data() && group.size() == name.size())
            return name;
        // Only the last group is remembered: the groups A, A, B, A make three strings, the second
        // A sharing the first.
        if (m_last != group)
            m_last = group.toString();
        return m_last;
    }

private:
    QString m_last;
};

// The set holds views, so destFolderNames must outlive it and stay unchanged while it is used.
QSet<QStringView> folderSet(const QStringList &destFolderNames)
{
    QSet<QStringView> folders;
    folders.reserve(destFolderNames.size());
    for (const QString &f : destFolderNames)
        folders.insert(f);
    return folders;
}

} // namespace

std::vector<FileRow> FileList::LoadFileList(const QStringList &names,
                                            const std::vector<std::filesystem::path> &natives,
                                            const QString &folderPath, const GroupingMode &mode,
                                            int n, const QStringList &destFolderNames)
{
    const qsizetype count = names.size();
    std::vector<FileRow> rows;
    rows.reserve(size_t(count));

    // Each key is computed once; views point into the names, which outlive this call.
    std::vector<QStringView> keys;
    keys.reserve(size_t(count));
    for (const QString &name : names)
        keys.push_back(namePrefixView(name));

    // Matching by hash gives the same answer as scanning the destination rows for the first
    // equal name, since a match sets the group to the key itself.
    const QSet<QStringView> folders = folderSet(destFolderNames);

    const bool haveNatives = natives.size() == size_t(count);
    GroupStrings groups;
    char16_t scratch[10];
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = names[i];
        const QStringView key = keys[size_t(i)];
        const bool likeBefore = i > 0 && keys[size_t(i - 1)] == key;
        const bool likeAfter = i + 1 < count && keys[size_t(i + 1)] == key;

        FileRow row;
        row.fileName = name;
        row.path = folderPath;
        if (haveNatives)
            row.nativeName = natives[size_t(i)];
        else
            row.nativeName = std::filesystem::path(QFile::encodeName(name).toStdString());

        // A single joins a folder named like its prefix, in every name mode; the date mode
        // has no singles but keeps which rows are, for the name modes.
        const bool single = !likeBefore && !likeAfter;
        const bool hasFolder = single && folders.contains(key);
        row.single = single && !hasFolder;
        if (!mode.hasSingles() || !single)
            row.group = groups.get(name, mode.groupOf(row, key, n, scratch));
        else
            row.group = hasFolder ? groups.get(name, key) : Alown;
        // Grouped files whose prefix is "Alown" share the singles' folder, and so their lot.
        if (mode.hasSingles() && row.group == Alown)
            row.single = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

void FileList::LoadFileList(const QStringList &names,
                            const std::vector<std::filesystem::path> &natives,
                            const QString &folderPath, const QStringList &destFolderNames)
{
    std::vector<FileRow> rows = rowsFor(names, natives, folderPath, destFolderNames);
    swapRows(rows);
}

std::vector<FileRow> FileList::rowsFor(const QStringList &names,
                                       const std::vector<std::filesystem::path> &natives,
                                       const QString &folderPath,
                                       const QStringList &destFolderNames) const
{
    std::vector<FileRow> rows =
        LoadFileList(names, natives, folderPath, *m_mode, m_length, destFolderNames);
    // Sorting has to come after grouping, which finds singles by their neighbours in enumeration
    // order.
    applySort(rows, m_sort, &FileList::columnText);
    return rows;
}

void FileList::swapRows(std::vector<FileRow> &rows)
{
    m_rows.swap(rows);
    // Holds only if the mode is still the one rowsFor() used; a change in between would make
    // regroup() look for the singles in the wrong place.
    m_groupedBy = m_mode;
}

void FileList::regroup()
{
    const int n = m_length;
    const GroupingMode &to = *m_mode;
    GroupStrings groups;
    char16_t scratch[10];
    for (FileRow &row : m_rows) {
        if (to.hasSingles() && row.single) {
            // Also undoes a rename of the singles' group: the name holds until the next regroup.
            if (row.group != Alown)
                row.group = Alown;
            continue;
        }
        const QStringView g = to.groupOf(row, {}, n, scratch);
        if (to.hasSingles() && g == Alown)
            row.single = true;
        if (row.group != g)
            row.group = groups.get(row.fileName, g);
    }
    m_groupedBy = m_mode;
}

void FileList::switchMode(const QString &key)
{
    if (const GroupingMode *mode = GroupingMode::byKey(key))
        m_mode = mode;
    // Runs for an unknown key too, and so applies a length set since the last regroup.
    regroup();
}

void FileList::setCutMode(const QString &mode)
{
    // The groups stay as they were made until the next regroup or fill; m_groupedBy still tells
    // which mode that was.
    if (const GroupingMode *m = GroupingMode::byCutMode(mode))
        m_mode = m;
}

bool FileList::daysMissing() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const FileRow &row) { return row.day.isNull(); });
}

void FileList::setDays(const std::vector<FileDay> &days)
{
    // Days are given by position, so they must be in the present row order; the count alone does
    // not reveal a sort made in between.
    if (days.size() != m_rows.size())
        return;
    for (size_t i = 0; i < days.size(); ++i)
        m_rows[i].day = days[i];
}

void FileList::MatchSinglesToFolders(const QStringList &destFolderNames)
{
    if (m_rows.empty() || destFolderNames.isEmpty())
        return;
    const QSet<QStringView> folders = folderSet(destFolderNames);
    // In the date mode a matched single gets its folder once a name mode is chosen again.
    const bool named = m_groupedBy->hasSingles();
    GroupStrings groups;
    for (FileRow &row : m_rows) {
        if (!row.single)
            continue;
        const QStringView key = namePrefixView(row.fileName);
        if (!folders.contains(key))
            continue;
        row.single = false;
        if (named)
            row.group = groups.get(row.fileName, key);
    }
}

// When another group already has the name to, the two become one; the count covers only the rows
// renamed here.
int FileList::renameGroup(const QString &from, const QString &to)
{
    int renamed = 0;
    for (FileRow &row : m_rows) {
        if (row.group == from) {
            row.group = to; // shared: one string for the whole group
            ++renamed;
        }
    }
    return renamed;
}

void FileList::setLeftOut(const std::vector<int> &rows, bool leftOut)
{
    // Marks go by file name and not by row number, so they survive sorting. The numbers must be
    // valid, as row() does not check them.
    for (const int r : rows) {
        if (leftOut)
            m_leftOut.insert(row(r).fileName);
        else
            m_leftOut.remove(row(r).fileName);
    }
}

int FileList::leftOutCount() const
{
    if (m_leftOut.isEmpty())
        return 0;
    // Counts rows and not the set's entries, since a marked name may no longer be in the list.
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [this](const FileRow &r) { return isLeftOut(r); }));
}

void FileList::setSource(const QString &displayPath, const std::filesystem::path &nativePath)
{
    m_leftOut.clear();
    const QChar sep = QDir::separator();
    // For example, with "/" as separator "/pics" becomes "/pics/", while "/" stays as it is.
    m_sourcePath =
        displayPath.endsWith(sep) || displayPath.isEmpty() ? displayPath : displayPath + sep;
    m_sourceNative = nativePath;
}

void FileList::setSortState(const SortState &state)
{
    m_sort = state;
    // Reorders the rows at once, so row numbers taken before this call may mean other files
    // afterwards.
    applySort(m_rows, m_sort, &FileList::columnText);
}

void FileList::columnClick(int headerIndex)
{
    // Works on a copy and goes through setSortState(), so that the stored state and the row order
    // change together.
    SortState s = m_sort;
    s.columnClick(headerIndex);
    setSortState(s);
}

QString FileList::columnText(const FileRow &row, int column)
{
    switch (column) {
    case 1:
        return row.path;
    case 2:
        return row.group;
    default:
        return row.fileName;
    }
}
