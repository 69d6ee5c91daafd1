// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filerow.h"
#include "groupingmode.h"
#include "sortstate.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

// The file list and the grouping state that goes with it: the rows, the grouping mode, the
// length setting and the source folder.
class FileList
{
public:
    static const QString Alown;    // group of single files without a folder of their own
    static const QString ModeNum;  // "num": groups named by NamePrefix
    static const QString ModeDot;  // "dot": groups named by the first N chars of BaseName
    static const QString ModeDate; // "date": groups named by the day a picture was taken

    // The rows from a folder's names in enumeration order, as a pure function. names and
    // natives run in parallel (natives may be empty: the names are then taken as native).
    static std::vector<FileRow> LoadFileList(const QStringList &names,
                                             const std::vector<std::filesystem::path> &natives,
                                             const QString &folderPath, const GroupingMode &mode,
                                             int n, const QStringList &destFolderNames);

    // Replaces every row from a fresh listing with the current mode and length, then places
    // them in the list's sort order when sorting is on.
    void LoadFileList(const QStringList &names, const std::vector<std::filesystem::path> &natives,
                      const QString &folderPath, const QStringList &destFolderNames);
    // The same in two steps: the rows the list would take, made without changing it (so on
    // any thread, as long as nobody changes the list's settings meanwhile), and taking them
    // with swapRows().
    std::vector<FileRow> rowsFor(const QStringList &names,
                                 const std::vector<std::filesystem::path> &natives,
                                 const QString &folderPath,
                                 const QStringList &destFolderNames) const;
    // Swaps the rows for these: rows gets the ones the list had.
    void swapRows(std::vector<FileRow> &rows);
    void clear() { m_rows.clear(); }

    // Renames the groups of every row that is not a single by the current mode and length;
    // singles get "Alown" (again, after a rename). In the date mode every row gets its day.
    void regroup();
    // Sets the mode from a grouping button's key (one of GroupingMode::all(); others leave it)
    // and regroups.
    void switchMode(const QString &key);
    // Gives single rows whose NamePrefix names a destination folder that folder (in the date
    // mode: the group they get once a name mode is chosen again).
    void MatchSinglesToFolders(const QStringList &destFolderNames);
    // Gives every row of the group from the group to instead; returns how many rows it gave
    // it. The name is taken as it is: the caller has made sure it can name a folder. A later
    // regroup or fill replaces it as it replaces any group; which rows are singles it leaves.
    int renameGroup(const QString &from, const QString &to);

    // The days of the rows, in row order: whether a row has none yet, and setting them (a
    // count other than the rows' changes nothing). Groups change at the next regroup.
    bool daysMissing() const;
    void setDays(const std::vector<FileDay> &days);

    const std::vector<FileRow> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    const FileRow &row(int i) const { return m_rows[size_t(i)]; } // from 0

    QString CutMode() const { return m_mode->cutMode; }
    const GroupingMode &mode() const { return *m_mode; }
    // Sets the mode by its CutMode name; any other text leaves it.
    void setCutMode(const QString &mode);
    int length() const { return m_length; }
    void setLength(int n) { m_length = n; }

    // "Don't move": files the organize run leaves where they are, by name. The marks last
    // while the list is rebuilt from its source (after a run, an undo, a deletion); a new
    // source (setSource) clears them.
    void setLeftOut(const std::vector<int> &rows, bool leftOut);
    bool isLeftOut(const FileRow &row) const
    {
        return !m_leftOut.isEmpty() && m_leftOut.contains(row.fileName);
    }
    bool isLeftOut(int row) const { return isLeftOut(this->row(row)); }
    int leftOutCount() const;

    // SourcePath: the source folder ending in exactly one separator; empty until set.
    const QString &SourcePath() const { return m_sourcePath; }
    const std::filesystem::path &sourceNativePath() const { return m_sourceNative; }
    void setSource(const QString &displayPath, const std::filesystem::path &nativePath);

    // Column sort; columns: 0 file name, 1 path, 2 group.
    const SortState &sortState() const { return m_sort; }
    void setSortState(const SortState &state);
    void columnClick(int headerIndex);
    static QString columnText(const FileRow &row, int column);

private:
    std::vector<FileRow> m_rows;
    const GroupingMode *m_mode = &GroupingMode::num();
    const GroupingMode *m_groupedBy = m_mode; // the mode the rows' groups were made in
    int m_length = 0;
    QString m_sourcePath;
    std::filesystem::path m_sourceNative;
    SortState m_sort;
    QSet<QString> m_leftOut;
};
