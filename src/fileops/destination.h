// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "sortstate.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

#include "filesystem.h"

class MessageSink;

// What is at a folder path, taking a symbolic link to a folder as the folder it leads to.
FileSystem::EntryKind folderKind(const FileSystem &fsys, const std::filesystem::path &folder);

// One row of the destination list.
struct DestRow
{
    QString folderName; // the sub-folder's name as shown
    QString fileCount;  // decimal text; empty on the group rows of a running organize run
    std::filesystem::path nativeName; // the name exactly as on disk
};

// The sub-folders of a destination root with their file counts, as read from the disk.
struct FolderRows
{
    bool listed = false; // false while no usable root is set: there was nothing to read
    QString error;       // the message when the root could not be read
    std::vector<DestRow> rows;

    QStringList folderNames() const;
};

// The destination side of a sorting run: DestParent, the root "Frondel" inside it (DestRoot)
// and the list of the root's sub-folders with their file counts.
class Destination
{
public:
    static const QString RootName; // "Frondel"

    explicit Destination(FileSystem &fs);

    // DestRoot for a destination parent: the parent, one separator unless it already ends in
    // one (a root), "Frondel" and one separator.
    static QString destRootFor(const QString &parent);

    // Fixes DestParent and DestRoot from the folder the browser shows, creates the root when
    // missing and rebuilds the list. A failure (a plain file where the root should be, a root
    // that cannot be created or read) is shown through messages, DestRoot is left empty (the
    // list names no root) and nothing on disk is touched. Returns whether the root is usable.
    bool SetDestination(const QString &parentDisplay, const std::filesystem::path &parentNative,
                        MessageSink &messages);

    // Appends one row per visible sub-folder of the root, with its file count. Does not clear
    // the list. Yields nothing while no usable root is set. Returns false (and shows a
    // message) when the root cannot be read.
    bool ListDestinationFolders(MessageSink &messages);
    // The same in two steps: the reading, which touches nothing but the disk and so may run
    // on another thread as long as nobody changes the destination meanwhile; and appending
    // what it read (or showing why it could not), which returns what ListDestinationFolders
    // returns.
    FolderRows readFolderRows() const;
    bool appendFolderRows(FolderRows folders, MessageSink &messages);

    void clear() { m_rows.clear(); }
    // A group row of a running organize run: the group's name and no count.
    void appendGroupRow(const QString &group);

    const std::vector<DestRow> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    QStringList folderNames() const;

    // DestParent as the browser gave it; DestRoot ending in exactly one separator; both empty
    // until the first SetDestination, and DestRoot empty again after one that failed.
    const QString &DestParent() const { return m_parent; }
    const QString &DestRoot() const { return m_root; }
    const std::filesystem::path &destRootNative() const { return m_rootNative; }
    // Whether DestRoot names a folder that exists and could be listed.
    bool usable() const { return m_usable; }
    // Whether the last SetDestination made the root (it was not there before).
    bool rootCreated() const { return m_rootCreated; }
    // The root is gone (an undo removed the root it had made): no destination is set.
    void forgetRoot();
    // How the root's disk takes names, asked once per SetDestination. A disk formatted for
    // Windows gets only names Windows can open; on a disk that ignores case, groups that
    // differ in case only share one folder, and single files are matched to folders so.
    bool usesWindowsNames() const { return m_windowsNames; }
    Qt::CaseSensitivity nameCase() const { return m_nameCase; }

    // Column sort; columns: 0 folder name, 1 file count.
    const SortState &sortState() const { return m_sort; }
    void setSortState(const SortState &state);
    void setSorted(bool on);
    void setSortColumn(int column);
    // Sorted by folder name (in the direction last chosen): how the list is shown after it
    // was read afresh, by "Destination" or after a run.
    void sortByName();
    void columnClick(int headerIndex);
    static QString columnText(const DestRow &row, int column);
    // The order of two rows by a column: the name as text, the file count as a number.
    static int compareRows(const DestRow &a, const DestRow &b, int column);

private:
    // Appends a row, or places it in sort order while sorting is on.
    void insertRow(DestRow row);

    FileSystem &m_fs;
    std::vector<DestRow> m_rows;
    QString m_parent;
    QString m_root;
    std::filesystem::path m_parentNative;
    std::filesystem::path m_rootNative;
    bool m_usable = false;
    bool m_rootCreated = false;
    bool m_windowsNames = false;
    Qt::CaseSensitivity m_nameCase = Qt::CaseSensitive;
    SortState m_sort;
};
