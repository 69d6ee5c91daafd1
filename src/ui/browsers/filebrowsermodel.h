// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "backgroundwork.h"
#include "fileenumerator.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

// The file browser's content: exactly the names the file enumerator lists for one folder, in
// its order, with their native names kept for every I/O call.
//
// A folder is read on a thread of its own, so that a folder of a million names does not hold
// up the window; its rows come in at once when the whole listing is sorted: what is shown is
// an immutable listing, and handing over a new one swaps it (the view then lays the rows out
// in batches between events). A newer request supersedes one still on its way. Pointed at
// another folder, the browser is empty (and names that folder) until its rows come; read
// again, it shows the rows it has until the new ones come, and, asked to, tells where each of
// them stands among the new ones, found on that thread too.
class FileBrowserModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileBrowserModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Points the browser at a folder and reads it; the folder shown already is read again.
    void setPath(const std::filesystem::path &folder);
    // Reads the folder again; a listing of the same folder just read elsewhere, when given,
    // is taken at once instead.
    void refresh(const FileEnumerator *fresh = nullptr);
    // Reads the folder again, finding the rows shown among the new ones (rowsFromBefore()),
    // for a selection that is to stay; so does every listing that comes in before that one.
    void refreshFindingRows();

    // What is shown: the folder asked for last and the rows read of it so far.
    const FileEnumerator &enumerator() const { return *m_shown; }
    // Once rows read again of the same folder by refreshFindingRows() are in (from modelReset
    // on, until the next listing): the row that each row shown before has now, -1 for a file
    // gone; otherwise empty.
    const std::vector<int> &rowsFromBefore() const { return m_rowsFromBefore; }
    // A listing is on its way.
    bool listing() const { return m_listing; }

signals:
    // The rows of the last listing asked for are in.
    void listed();

private:
    void startListing(bool findRows = false);
    void replace(std::shared_ptr<const FileEnumerator> fresh, std::vector<int> rowsFromBefore);
    void freeLater(std::shared_ptr<const FileEnumerator> old);

    // Never null; only swapped, never changed, so that a listing's thread may read it.
    std::shared_ptr<const FileEnumerator> m_shown;
    std::vector<int> m_rowsFromBefore;
    bool m_findingRows = false; // until the next listing is shown
    // One listing and the freeing of an old one at a time. Declared after what is shown, so
    // that it ends first: a listing may be on its way.
    BackgroundWork m_work{QStringLiteral("file browser"), 2};
    bool m_listing = false;
};
