// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/filelistmodel.h"
#include "iconpath.h"

#include "filelist.h"
#include "nativepath.h"
#include "readablecolours.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

FileListModel::FileListModel(const FileList &files, QObject *parent)
    : QAbstractTableModel(parent), m_files(files), m_rowIcon(iconPath(u"small/file"))
{}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_files.count();
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.count())
        return {};
    const FileRow &row = m_files.row(index.row());
    // A row without a group name stays where it is: its group column says so, in grey, while
    // the row's group itself stays empty.
    const bool unmoved = index.column() == 2 && row.group.isEmpty();
    // A file marked "Don't move" shows grey, its group struck through.
    const bool leftOut = m_files.isLeftOut(row);
    // A day that the picture did not tell is the file's own date: lighter, and said so.
    const bool fileDate = index.column() == 2 && m_files.mode().needsDays() &&
                          row.day.source() == FileDay::Source::FileTime;
    switch (role) {
    case Qt::ToolTipRole:
        if (leftOut)
            return QStringLiteral("Don't move: the run leaves %1 where it is")
                .arg(shownText(row.fileName));
        [[fallthrough]];
    case Qt::DisplayRole:
        if (unmoved)
            return QStringLiteral("(not moved: no group name)");
        if (fileDate && role == Qt::ToolTipRole)
            return QStringLiteral("%1 (file date: the picture has no date of its own)")
                .arg(row.group);
        return shownText(FileList::columnText(row, index.column()));
    case Qt::AccessibleTextRole:
        // A screen reader on the row's first cell hears the whole row: the file, where it is,
        // and where it goes.
        if (index.column() == 0)
            return QStringLiteral("%1, %2, %3")
                .arg(shownText(row.fileName), shownText(FileList::columnText(row, 1)),
                     unmoved ? QStringLiteral("not moved: no group name")
                             : shownText(FileList::columnText(row, 2)));
        return {};
    case Qt::ForegroundRole:
        if (unmoved || leftOut)
            return ReadableColours::leftOut(QGuiApplication::palette());
        if (fileDate)
            return ReadableColours::fileDate(QGuiApplication::palette());
        return {};
    case Qt::FontRole:
        if (leftOut && index.column() == 2) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0)
            return m_rowIcon;
        return {};
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QStringLiteral("File Name");
    case 1:
        return QStringLiteral("Path");
    case 2:
        return QStringLiteral("Destination path");
    default:
        return {};
    }
}

void FileListModel::reload()
{
    beginResetModel();
    endResetModel();
}

void FileListModel::groupsChanged()
{
    if (m_files.count() > 0)
        emit dataChanged(index(0, 2), index(m_files.count() - 1, 2), {Qt::DisplayRole});
}
