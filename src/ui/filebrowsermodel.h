#pragma once

#include "fileenumerator.h"

#include <QAbstractListModel>

// The file browser's content: exactly the names the file enumerator lists for one folder, in
// its order, with their native names kept for every I/O call.
class FileBrowserModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileBrowserModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Points the browser at a folder and reads it.
    void setPath(const std::filesystem::path &folder);
    // Reads the folder again; a listing of the same folder just read elsewhere, when given,
    // is taken instead.
    void refresh(const FileEnumerator *fresh = nullptr);

    const FileEnumerator &enumerator() const { return m_enumerator; }

private:
    FileEnumerator m_enumerator;
};
