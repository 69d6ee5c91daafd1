// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "listrebuild.h"

#include "filelist.h"
#include "organizeobserver.h"
#include "sortingsession.h"

#include <QThreadPool>

#include <utility>

void ListRebuild::read(const SortingSession &session, const std::function<void()> &checkpoint)
{
    const FileList &files = session.files();
    m_folders = session.dest().readFolderRows();
    if (checkpoint)
        checkpoint();
    m_source.setPath(files.sourceNativePath());
    m_source.refresh();
    if (checkpoint)
        checkpoint();
    m_rows = files.rowsFor(m_source.names(), m_source.natives(), m_source.path(),
                           m_folders.folderNames());
    m_read = true;
}

void ListRebuild::apply(SortingSession &session, OrganizeObserver *observer)
{
    if (!m_read)
        read(session);
    m_read = false;
    Destination &dest = session.dest();
    dest.clear();
    dest.setSorted(false);
    dest.appendFolderRows(std::move(m_folders), session.messages());
    dest.sortByName();
    if (observer)
        observer->refreshFileBrowser(m_source);
    std::swap(session.File2(), m_source);
    session.files().swapRows(m_rows);
    // The old listing and rows (a million of them after a large run take a fifth of a second
    // to free) go on a thread of their own, so the new lists are in use without waiting for
    // that. Nothing else refers to them: the strings they share with the new lists count
    // their users atomically.
    struct Old
    {
        FileEnumerator source;
        std::vector<FileRow> rows;
    };
    auto *old = new Old{std::move(m_source), std::move(m_rows)};
    m_source = FileEnumerator();
    m_rows.clear();
    QThreadPool::globalInstance()->start([old] { delete old; });
}
