// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "destination.h"

#include "fileenumerator.h"
#include "filesystem.h"
#include "messagesink.h"
#include "nativepath.h"

#include <QDir>

#include <algorithm>

namespace fs = std::filesystem;

const QString Destination::RootName = QStringLiteral("Frondel");

FileSystem::EntryKind folderKind(const FileSystem &fsys, const fs::path &folder)
{
    const FileSystem::EntryKind kind = fsys.entryKind(folder);
    if (kind == FileSystem::EntryKind::File || kind == FileSystem::EntryKind::Other) {
        // A trailing separator makes the lookup follow a final link.
        if (fsys.entryKind(folder / fs::path()) == FileSystem::EntryKind::Folder)
            return FileSystem::EntryKind::Folder;
    }
    return kind;
}

Destination::Destination(FileSystem &fs) : m_fs(fs) {}

QString Destination::destRootFor(const QString &parent)
{
    const QChar sep = QDir::separator();
    QString root = parent;
    if (!root.endsWith(sep))
        root += sep;
    return root + RootName + sep;
}

bool Destination::SetDestination(const QString &parentDisplay, const fs::path &parentNative,
                                 MessageSink &messages)
{
    forgetRoot();
    m_parent = parentDisplay;
    m_parentNative = parentNative;
    // Without a folder there is no destination; a bare "Frondel" would land in the working
    // folder.
    if (parentDisplay.isEmpty() || parentNative.empty()) {
        m_parent.clear();
        m_parentNative.clear();
        return false;
    }

    m_root = destRootFor(parentDisplay);
    const fs::path folder = parentNative / nativePath(RootName);
    const QString shown = m_root.chopped(1);
    // A root that cannot be used is no root: nothing names it afterwards.
    auto refuse = [this, &messages](const QString &text) {
        if (!text.isEmpty())
            messages.showMessage(text, oopsTitle());
        m_root.clear();
        m_rootNative.clear();
        m_usable = false;
        m_rootCreated = false;
        m_rows.clear();
        return false;
    };

    switch (folderKind(m_fs, folder)) {
    case FileSystem::EntryKind::Folder:
        break; // an existing root is reused as it is
    case FileSystem::EntryKind::None: {
        QString error;
        // Made by another program meanwhile: a folder that is there is as good.
        m_rootCreated = m_fs.createFolder(folder, &error);
        if (!m_rootCreated && folderKind(m_fs, folder) != FileSystem::EntryKind::Folder)
            return refuse(QStringLiteral("Can not create %1\n%2").arg(shown, error));
        break;
    }
    default:
        return refuse(
            QStringLiteral("Can not use %1\nA file of that name is in the way").arg(shown));
    }

    m_rootNative = folder / fs::path(); // ends in one separator, like DestRoot
    m_usable = true;
    m_windowsNames = m_fs.usesWindowsNames(folder);
    m_nameCase = m_fs.ignoresCase(folder) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (!ListDestinationFolders(messages))
        return refuse(QString());
    return true;
}

void Destination::forgetRoot()
{
    m_root.clear();
    m_rootNative.clear();
    m_parent.clear();
    m_parentNative.clear();
    m_usable = false;
    m_rootCreated = false;
    m_windowsNames = false;
    m_nameCase = Qt::CaseSensitive;
    m_rows.clear();
}

bool Destination::ListDestinationFolders(MessageSink &messages)
{
    return appendFolderRows(readFolderRows(), messages);
}

FolderRows Destination::readFolderRows() const
{
    FolderRows folders;
    if (m_parent.isEmpty() || !m_usable)
        return folders;
    folders.listed = true;

    // The root is listed by its native path, which is exactly the folder DestRoot names.
    const CountedFolders counted = listSubfoldersCounted(m_rootNative);
    const FolderListing &listing = counted.listing;
    if (!listing.error.isEmpty()) {
        folders.error = QStringLiteral("Can not read %1\n%2").arg(m_root.chopped(1), listing.error);
        return folders;
    }

    folders.rows.reserve(listing.natives.size());
    for (size_t i = 0; i < listing.natives.size(); ++i) {
        const fs::path &name = listing.natives[i];
        const qint64 n = counted.counts[i];
        // A folder that vanished since the listing is no longer there to show.
        if (n < 0 && m_fs.entryKind(m_rootNative / name) == FileSystem::EntryKind::None)
            continue;
        DestRow row;
        row.folderName = listing.names[qsizetype(i)];
        row.fileCount = n < 0 ? QString() : QString::number(n);
        row.nativeName = name;
        folders.rows.push_back(std::move(row));
    }
    return folders;
}

bool Destination::appendFolderRows(FolderRows folders, MessageSink &messages)
{
    if (!folders.listed)
        return false;
    if (!folders.error.isEmpty()) {
        messages.showMessage(folders.error, oopsTitle());
        return false;
    }
    // Appended and sorted once, which puts every row where placing it by itself would (after
    // the rows that compare equal), without moving the rows after it each time.
    m_rows.reserve(m_rows.size() + folders.rows.size());
    for (DestRow &row : folders.rows)
        m_rows.push_back(std::move(row));
    applySortBy(m_rows, m_sort, &Destination::compareRows);
    return true;
}

void Destination::appendGroupRow(const QString &group)
{
    DestRow row;
    row.folderName = group;
    row.nativeName = nativePath(group);
    insertRow(std::move(row));
}

namespace {

QStringList namesOf(const std::vector<DestRow> &rows)
{
    QStringList names;
    names.reserve(qsizetype(rows.size()));
    for (const DestRow &row : rows)
        names.append(row.folderName);
    return names;
}

} // namespace

QStringList FolderRows::folderNames() const
{
    return namesOf(rows);
}

QStringList Destination::folderNames() const
{
    return namesOf(m_rows);
}

void Destination::insertRow(DestRow row)
{
    if (!m_sort.sorted) {
        m_rows.push_back(std::move(row));
        return;
    }
    // The row is complete here, count included, so it lands where a full sort would put it:
    // after the rows that compare equal, as the stable sort keeps them.
    const int column = m_sort.column;
    const bool descending = m_sort.direction == 1;
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                     [&](const DestRow &r, const DestRow &other) {
                                         const int c = compareRows(r, other, column);
                                         return descending ? c > 0 : c < 0;
                                     });
    m_rows.insert(at, std::move(row));
}

void Destination::setSortState(const SortState &state)
{
    m_sort = state;
    applySortBy(m_rows, m_sort, &Destination::compareRows);
}

void Destination::setSorted(bool on)
{
    SortState s = m_sort;
    s.sorted = on;
    setSortState(s);
}

void Destination::setSortColumn(int column)
{
    SortState s = m_sort;
    s.column = column;
    setSortState(s);
}

void Destination::sortByName()
{
    SortState s = m_sort;
    s.column = 0;
    s.sorted = true;
    setSortState(s);
}

void Destination::columnClick(int headerIndex)
{
    SortState s = m_sort;
    s.columnClick(headerIndex);
    setSortState(s);
}

int Destination::compareRows(const DestRow &a, const DestRow &b, int column)
{
    if (column != 1)
        return compareListText(columnText(a, column), columnText(b, column));
    // Counts are numbers: 9 before 10. A row without a count yet comes before every count.
    bool aOk = false;
    bool bOk = false;
    const qint64 an = a.fileCount.toLongLong(&aOk);
    const qint64 bn = b.fileCount.toLongLong(&bOk);
    if (aOk != bOk)
        return aOk ? 1 : -1;
    if (aOk && an != bn)
        return an < bn ? -1 : 1;
    return compareListText(a.fileCount, b.fileCount);
}

QString Destination::columnText(const DestRow &row, int column)
{
    return column == 1 ? row.fileCount : row.folderName;
}
