// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/filebrowserfollower.h"

#include "browsers/filebrowsermodel.h"
#include "browsers/folderwatch.h"

#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <utility>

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
    // Until the view has laid out the rows up to the place it is scrolled back to; the user
    // scrolling, or rows of another listing, end the wait.
    QScrollBar *bar = m_view->verticalScrollBar();
    connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int max) {
        if (m_scrollBackTo >= 0 && max >= m_scrollBackTo)
            bar->setValue(std::exchange(m_scrollBackTo, -1));
    });
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { m_scrollBackTo = -1; });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_scrollBackTo = -1; });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_scrollBackTo = -1; });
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
    m_model->refreshFindingRows();
}

void FileBrowserFollower::keepPlace()
{
    if (!m_place.wanted)
        return;
    const QItemSelectionModel *sel = m_view->selectionModel();
    m_place.taken = true;
    m_place.folder = m_model->enumerator().nativePath();
    for (const QItemSelectionRange &range : sel->selection())
        m_place.selected.emplace_back(range.top(), range.bottom());
    const QModelIndex currentIndex = sel->currentIndex();
    m_place.current = currentIndex.isValid() ? currentIndex.row() : -1;
    m_place.scrolled = m_view->verticalScrollBar()->value();
}

void FileBrowserFollower::restorePlace()
{
    if (!m_place.taken)
        return;
    const Place place = std::move(m_place);
    m_place = {};
    // Another folder came in first: there is nothing to keep.
    if (m_model->enumerator().nativePath() != place.folder)
        return;

    // The same files stay selected and current, wherever they now stand: each range's rows
    // are moved to their new rows, and rows that stay next to each other stay one range.
    const std::vector<int> &rows = m_model->rowsFromBefore();
    auto now = [&rows](int before) {
        return before >= 0 && size_t(before) < rows.size() ? rows[size_t(before)] : -1;
    };
    QItemSelection again;
    int first = -1, last = -1;
    auto flush = [&] {
        if (first >= 0)
            again.select(m_model->index(first), m_model->index(last));
        first = last = -1;
    };
    for (const auto &[top, bottom] : place.selected) {
        for (int r = top; r <= bottom; ++r) {
            const int n = now(r);
            if (n < 0)
                continue;
            if (first >= 0 && n == last + 1) {
                last = n;
                continue;
            }
            flush();
            first = last = n;
        }
    }
    flush();
    QItemSelectionModel *model = m_view->selectionModel();
    if (const int current = now(place.current); current >= 0)
        model->setCurrentIndex(m_model->index(current), QItemSelectionModel::NoUpdate);
    if (!again.isEmpty())
        model->select(again, QItemSelectionModel::ClearAndSelect);
    scrollBackTo(place.scrolled);
}

void FileBrowserFollower::scrollBackTo(int value)
{
    // The view lays the rows out again after the reset, a million in batches, its scroll bar
    // growing with each: a place further down than the first batch is taken once the rows up
    // to it are laid out.
    m_scrollBackTo = value > 0 ? value : -1;
    m_view->verticalScrollBar()->setValue(value);
}
