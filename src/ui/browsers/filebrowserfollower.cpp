// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/filebrowserfollower.h"

#include "browsers/filebrowsermodel.h"
#include "browsers/folderwatch.h"

#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <unordered_set>

FileBrowserFollower::FileBrowserFollower(QListView *view, FileBrowserModel *model, QObject *parent)
    : QObject(parent), m_view(view), m_model(model), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(CoalesceMs);
    connect(m_timer, &QTimer::timeout, this, &FileBrowserFollower::reread);
    m_watcher = new FolderWatch(this);
    // Polling coalesces the changes by itself.
    connect(m_watcher, &FolderWatch::directoryChanged, this,
            [this] { m_watcher->polling() ? reread() : changed(); });
    // Every new listing may be of another folder.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FileBrowserFollower::watchModelFolder);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            &FileBrowserFollower::keepPlace);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FileBrowserFollower::restorePlace);
    connect(m_model, &FileBrowserModel::listed, this, [this] {
        if (m_changedMeanwhile) {
            m_changedMeanwhile = false;
            changed();
        }
    });
    watchModelFolder();
}

void FileBrowserFollower::changed()
{
    // A burst of changes starts the timer once; the changes that follow within it are read
    // with the first.
    if (!m_paused && !m_timer->isActive())
        m_timer->start();
}

void FileBrowserFollower::pause()
{
    m_paused = true;
    m_timer->stop();
    m_changedMeanwhile = false;
    // The watch goes too: a run moves every file out of the folder, and a watch kept through
    // it would wake the window's thread once per file.
    unwatch();
}

void FileBrowserFollower::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    watch();
}

void FileBrowserFollower::watchModelFolder()
{
    const std::filesystem::path &folder = m_model->enumerator().nativePath();
    if (folder == m_folder)
        return;
    unwatch();
    m_folder = folder;
    m_timer->stop();
    m_changedMeanwhile = false;
    if (!m_paused)
        watch();
}

void FileBrowserFollower::watch()
{
    m_watcher->addPath(m_folder);
}

void FileBrowserFollower::unwatch()
{
    m_watcher->removeAll();
}

void FileBrowserFollower::reread()
{
    if (m_paused)
        return;
    // A big folder changing all the time would otherwise never be shown: each re-read would
    // supersede the one before it.
    if (m_model->listing()) {
        m_changedMeanwhile = true;
        return;
    }
    m_place = {};
    m_place.wanted = true;
    m_model->refresh();
}

void FileBrowserFollower::keepPlace()
{
    if (!m_place.wanted)
        return;
    const FileEnumerator &listing = m_model->enumerator();
    const QItemSelectionModel *sel = m_view->selectionModel();
    m_place.taken = true;
    m_place.folder = listing.nativePath();
    for (const QModelIndex &i : sel->selectedIndexes())
        m_place.selected.push_back(listing.nativeName(i.row()));
    const QModelIndex currentIndex = sel->currentIndex();
    if (currentIndex.isValid())
        m_place.current = listing.nativeName(currentIndex.row());
    m_place.scrolled = m_view->verticalScrollBar()->value();
}

void FileBrowserFollower::restorePlace()
{
    if (!m_place.taken)
        return;
    const Place place = std::move(m_place);
    m_place = {};
    const FileEnumerator &listing = m_model->enumerator();
    // Another folder came in first: there is nothing to keep.
    if (listing.nativePath() != place.folder)
        return;
    if (place.selected.empty() && place.current.empty()) {
        m_view->verticalScrollBar()->setValue(place.scrolled);
        return;
    }

    // The same files stay selected and current, wherever they now stand.
    std::unordered_set<std::filesystem::path::string_type> selected;
    for (const std::filesystem::path &name : place.selected)
        selected.insert(name.native());
    QItemSelection again;
    QModelIndex newCurrent;
    for (int r = 0; r < listing.count(); ++r) {
        const std::filesystem::path &name = listing.nativeName(r);
        if (selected.count(name.native()))
            again.select(m_model->index(r), m_model->index(r));
        if (name == place.current)
            newCurrent = m_model->index(r);
    }
    QItemSelectionModel *model = m_view->selectionModel();
    if (newCurrent.isValid())
        model->setCurrentIndex(newCurrent, QItemSelectionModel::NoUpdate);
    model->select(again, QItemSelectionModel::ClearAndSelect);
    m_view->verticalScrollBar()->setValue(place.scrolled);
}
