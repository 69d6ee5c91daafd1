// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/destlistmodel.h"
#include "iconpath.h"

#include "destination.h"
#include "nativepath.h"

// Presents the rows of a Destination to a Qt view as a two-column table and lays in-place edits of
// folder names over them. The rows are read through a reference on every query, so the Destination
// must outlive the model, and a change in it needs reload(). setData() keeps an edited text by row
// number, data() prefers it to the real name, and reload() throws it away.
DestListModel::DestListModel(const Destination &destination, QObject *parent)
    : QAbstractTableModel(parent), m_destination(destination), m_rowIcon(iconPath(u"small/folder"))
{}

int DestListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_destination.count();
}

int DestListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant DestListModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the present count, as the Destination may have fewer rows now
    // than when the index was made.
    if (!index.isValid() || index.row() >= m_destination.count())
        return {};
    const DestRow &row = m_destination.rows()[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == 0) {
            // With row 3 edited to "Paris", display and editor give "Paris", while the tooltip
            // still gives the folder's own name.
            const auto edited = m_editedText.constFind(index.row());
            return edited != m_editedText.cend() ? *edited : shownText(row.folderName);
        }
        return row.fileCount;
    case Qt::DecorationRole:
        if (index.column() == 0)
            return m_rowIcon;
        return {};
    case Qt::ToolTipRole: // the whole name, where a narrow column cuts it
        if (index.column() == 0)
            return shownText(row.folderName);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool DestListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 ||
        index.row() >= m_destination.count())
        return false;
    // The key is a row number, good only while the rows keep their order: after a sort without
    // reload() the text would show on another folder.
    m_editedText.insert(index.row(), value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags DestListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DestListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return rootHeader();
    if (section == 1)
        return QStringLiteral("File(s)");
    return {};
}

QString DestListModel::rootHeader() const
{
    const QString &root = m_destination.DestRoot();
    return root.isEmpty() ? QStringLiteral("paths") : shownText(root);
}

void DestListModel::reload()
{
    beginResetModel();
    m_editedText.clear();
    endResetModel();
    // The first header holds the destination root, which can change along with the rows.
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}
