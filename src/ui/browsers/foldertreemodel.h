// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "browsers/folderlister.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <vector>

class FolderWatch;

// The folder browser's tree: one top row, the folder it is rooted at, with the folders below
// it. Files are never kept, only folders.
//
// A folder is listed when it is first expanded (or asked for by path), in the background
// (FolderLister); the rows arrive in the window's thread, merged into what is shown, so open
// folders, the current row and scrolling stay as they were. A folder not yet listed shows as
// one that may have sub-folders. Only the expanded folders are watched (FolderWatch, polled on
// Windows); their changes are read again after a short pause, many changes at once in one
// reading.
//
// The folder kept (the browser's current folder) and the folders above it are never dropped
// when they disappear from the disk: they stay, marked gone, until they come back or another
// folder is kept; gone() tells. Names sort case-insensitively, ties by exact code order.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    void setFolderIcon(const QIcon &icon);

    // Shows the tree of root (a folder in the browsers' form), read afresh.
    void setRoot(const QString &root);
    QString rootPath() const { return m_rootPath; }

    // The row of a folder at or below the root, with rows made on the way down for folders
    // whose parent is not listed yet; invalid for a path outside the root.
    QModelIndex indexOf(const QString &path);
    // A row's folder in the browsers' form.
    QString pathOf(const QModelIndex &index) const;
    bool gone(const QModelIndex &index) const;

    // The folder that stays shown, marked gone, if it disappears; gone rows of the folder
    // kept before are dropped.
    void keep(const QModelIndex &index);
    QModelIndex kept() const;

    // The view's expanded rows are the watched ones; a collapsed folder is read again when it
    // is next expanded.
    void setExpanded(const QModelIndex &index, bool expanded);
    // Reads every expanded folder again (the others when next expanded) and watches again.
    void reread();
    // Stops following changes on disk until reread().
    void stopWatching();
    // Follows the watched folders by polling them instead of by the system's change
    // notifications (the way on Windows; see FolderWatch).
    void setPolling(bool poll);
    bool watching() const { return m_watching; }

    // Listings not yet merged.
    int pendingListings() const { return int(m_pending.size()); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // A folder's listing was merged (also when nothing changed).
    void folderListed(const QModelIndex &folder);
    // The kept folder went, or came back.
    void keptGoneChanged(bool gone);

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(const Node *node) const;
    QString pathOfNode(const Node *node) const;
    std::filesystem::path nativeOfNode(const Node *node) const;
    bool onKeptChain(const Node *node) const;
    bool goneNode(const Node *node) const;
    Node *child(Node *parent, const QString &name) const;
    void insertChildren(Node *parent, size_t at, std::vector<std::unique_ptr<Node>> nodes);
    void removeChild(Node *parent, size_t at);
    void forget(Node *node);
    void setGone(Node *node, bool gone);
    void requestListing(Node *node);
    void listed(quint64 ticket, SubfolderListing &listing);
    void merge(Node *node, SubfolderListing &fresh);
    void fetch(Node *node);
    void checkKeptGone();
    void watch(Node *node, bool on);
    void onDirectoryChanged(const std::filesystem::path &folder);
    void readChanged();
    void pruneGone(Node *oldKept);

    std::unique_ptr<Node> m_top;
    QString m_rootPath;
    QIcon m_folderIcon;
    QIcon m_goneIcon; // the folder icon greyed, for a gone row
    Node *m_kept = nullptr;
    QElapsedTimer m_clock;
    FolderLister m_lister;
    QHash<quint64, Node *> m_pending; // listings in flight, by ticket
    FolderWatch *m_watcher = nullptr;
    QHash<QString, Node *> m_watched; // by the text of the native path given to the watcher
    QSet<QString> m_changed;          // watched folders that changed since the last reading
    QTimer m_changeTimer;
    bool m_watching = true;
    bool m_keptGone = false;
};
