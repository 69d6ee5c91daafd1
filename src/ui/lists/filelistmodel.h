// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QAbstractTableModel>
#include <QIcon>

class FileList;

// Shows the file list's rows in three columns: "File Name", "Path", "Destination path".
// The rows live in FileList; the model only reads them, so a change there is followed by
// reload() (rows replaced or re-sorted) or groupsChanged() (groups renamed in place).
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit FileListModel(const FileList &files, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void reload();
    void groupsChanged();

private:
    const FileList &m_files;
    QIcon m_rowIcon;
};
