// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/filebrowsermodel.h"

#include "nativepath.h"

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The listing is made on a pool thread, in that thread's own heap, which glibc keeps for the
// thread even once freed: the working buffers of a million names are given back to the
// system at once, or the whole program would hold a hundred megabytes more.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

FileBrowserModel::FileBrowserModel(QObject *parent)
    : QAbstractListModel(parent), m_shown(std::make_shared<FileEnumerator>())
{}

int FileBrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown->count();
}

QVariant FileBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown->count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shownText(m_shown->name(index.row()));
    return {};
}

void FileBrowserModel::setPath(const std::filesystem::path &folder)
{
    if (browserForm(folder) == m_shown->nativePath()) {
        refresh();
        return;
    }
    auto empty = std::make_shared<FileEnumerator>();
    empty->setPath(folder);
    replace(std::move(empty), {});
    startListing();
}

void FileBrowserModel::refresh(const FileEnumerator *fresh)
{
    if (fresh && fresh->nativePath() == m_shown->nativePath()) {
        m_work.dropLatest(); // what is on its way is older than this
        m_listing = false;
        auto copy = std::make_shared<const FileEnumerator>(*fresh);
        std::vector<int> rows;
        if (m_findingRows)
            rows = rowsInLater(m_shown->natives(), copy->natives());
        replace(std::move(copy), std::move(rows));
        emit listed();
        return;
    }
    startListing(m_findingRows);
}

void FileBrowserModel::refreshFindingRows()
{
    m_findingRows = true;
    refresh();
}

namespace {

struct Listed
{
    std::shared_ptr<const FileEnumerator> fresh;
    std::shared_ptr<const FileEnumerator> before; // the listing shown when it was asked for
    std::vector<int> rowsFromBefore;
};

} // namespace

void FileBrowserModel::startListing(bool findRows)
{
    m_listing = true;
    // Announced here, before the pool's thread starts: the folder tree asks for the same
    // folder's sub-folders at the same moment, and takes them from this read.
    const std::filesystem::path folder = m_shown->nativePath();
    std::shared_ptr<FolderReadShare> share =
        folder.empty() ? nullptr : FolderReadShare::announce(folder);
    // Read again to keep a selection, the rows shown are found among the new ones there too:
    // that is a walk over a million names, which the window's thread must not take.
    std::shared_ptr<const FileEnumerator> before =
        findRows && m_shown->count() > 0 ? m_shown : nullptr;
    m_work.latest(
        this,
        [folder, share, before]() mutable {
            auto fresh = std::make_shared<FileEnumerator>();
            fresh->setPath(folder);
            fresh->refresh(share.get());
            auto listed = std::make_shared<Listed>();
            if (before)
                listed->rowsFromBefore = rowsInLater(before->natives(), fresh->natives());
            listed->fresh = std::move(fresh);
            listed->before = std::move(before);
            giveBackFreedMemory();
            return listed;
        },
        [this](std::shared_ptr<Listed> got) {
            m_listing = false;
            // Rows found among those of a listing since replaced are of no use.
            if (got->before != m_shown)
                got->rowsFromBefore.clear();
            freeLater(std::move(got->before));
            replace(std::move(got->fresh), std::move(got->rowsFromBefore));
            emit listed();
        },
        [this](std::shared_ptr<Listed> late) {
            freeLater(std::move(late->fresh));
            freeLater(std::move(late->before));
        });
}

// Shows fresh in place of what is shown; the old rows are freed on the pool's thread, as a
// million of them take a good part of a second to free.
void FileBrowserModel::replace(std::shared_ptr<const FileEnumerator> fresh,
                               std::vector<int> rowsFromBefore)
{
    beginResetModel();
    std::shared_ptr<const FileEnumerator> old = std::exchange(m_shown, std::move(fresh));
    m_rowsFromBefore = std::move(rowsFromBefore);
    m_findingRows = false;
    endResetModel();
    freeLater(std::move(old));
}

void FileBrowserModel::freeLater(std::shared_ptr<const FileEnumerator> old)
{
    if (old && old->count() > 0)
        m_work.post([old = std::move(old)]() mutable {
            old.reset();
            giveBackFreedMemory();
        });
}
