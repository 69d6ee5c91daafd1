// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

class Destination;

// Shows the destination list: the folder names under a header that names the destination root
// (or "paths" before one is chosen), and their file counts under "File(s)".
//
// A folder name can be edited in place; the edit changes the shown text only, never the folder
// on disk or the row the commands work on, and is dropped when the list is rebuilt or sorted.
class DestListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DestListModel(const Destination &destination, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void reload();
    // The first column's header text.
    QString rootHeader() const;

private:
    const Destination &m_destination;
    QHash<int, QString> m_editedText;
    QIcon m_rowIcon;
};
