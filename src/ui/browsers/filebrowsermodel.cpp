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

FileBrowserModel::FileBrowserModel(QObject *parent) : QAbstractListModel(parent) {}

int FileBrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_enumerator.count();
}

QVariant FileBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_enumerator.count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shownText(m_enumerator.name(index.row()));
    return {};
}

void FileBrowserModel::setPath(const std::filesystem::path &folder)
{
    if (browserForm(folder) == m_enumerator.nativePath()) {
        refresh();
        return;
    }
    FileEnumerator empty;
    empty.setPath(folder);
    replace(std::move(empty));
    startListing();
}

void FileBrowserModel::refresh(const FileEnumerator *fresh)
{
    if (fresh && fresh->nativePath() == m_enumerator.nativePath()) {
        m_work.dropLatest(); // what is on its way is older than this
        m_listing = false;
        replace(FileEnumerator(*fresh));
        emit listed();
        return;
    }
    startListing();
}

void FileBrowserModel::startListing()
{
    m_listing = true;
    // Announced here, before the pool's thread starts: the folder tree asks for the same
    // folder's sub-folders at the same moment, and takes them from this read.
    const std::filesystem::path folder = m_enumerator.nativePath();
    std::shared_ptr<FolderReadShare> share =
        folder.empty() ? nullptr : FolderReadShare::announce(folder);
    m_work.latest(
        this,
        [folder, share] {
            auto fresh = std::make_shared<FileEnumerator>();
            fresh->setPath(folder);
            fresh->refresh(share.get());
            giveBackFreedMemory();
            return fresh;
        },
        [this](std::shared_ptr<FileEnumerator> fresh) {
            m_listing = false;
            replace(std::move(*fresh));
            emit listed();
        },
        [this](std::shared_ptr<FileEnumerator> late) { freeLater(std::move(late)); });
}

// Shows fresh in place of what is shown; the old rows are freed on the pool's thread, as a
// million of them take a good part of a second to free.
void FileBrowserModel::replace(FileEnumerator &&fresh)
{
    auto old = std::make_shared<FileEnumerator>(std::move(fresh));
    beginResetModel();
    std::swap(m_enumerator, *old);
    endResetModel();
    freeLater(std::move(old));
}

void FileBrowserModel::freeLater(std::shared_ptr<FileEnumerator> old)
{
    if (old->count() > 0)
        m_work.post([old = std::move(old)]() mutable {
            old.reset();
            giveBackFreedMemory();
        });
}
