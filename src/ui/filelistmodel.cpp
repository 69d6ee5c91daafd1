/*
 * Presents the file list as a table of three columns: name, path and destination path. The model
 * holds no rows of its own but reads them from the FileList on each request, so whoever changes
 * that list must then call reload() or groupsChanged().
 */
#include "filelistmodel.h"
#include "iconpath.h"

#include "filelist.h"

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
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return FileList::columnText(m_files.row(index.row()), index.column());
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
    // Nothing stands between the two calls because the list has already changed; the reset just
    // makes views read it all again.
    beginResetModel();
    endResetModel();
}

void FileListModel::groupsChanged()
{
    // Only the destination column depends on the group, and this signal, unlike a reset, keeps the
    // selection. With 12 rows it covers rows 0 to 11; an empty list has no valid index to name.
    if (m_files.count() > 0)
        emit dataChanged(index(0, 2), index(m_files.count() - 1, 2), {Qt::DisplayRole});
}
