#include "listrebuild.h"

#include "filelist.h"
#include "organizer.h"

#include <QThreadPool>

#include <utility>

void ListRebuild::read(const OrganizeContext &ctx)
{
    m_folders = ctx.destination.readFolderRows();
    m_source.setPath(ctx.files.sourceNativePath());
    m_source.refresh();
    m_rows = ctx.files.rowsFor(m_source.names(), m_source.natives(), m_source.path(),
                               m_folders.folderNames());
    m_read = true;
}

void ListRebuild::apply(OrganizeContext &ctx)
{
    if (!m_read)
        read(ctx);
    m_read = false;
    Destination &dest = ctx.destination;
    dest.clear();
    dest.setSorted(false);
    dest.appendFolderRows(std::move(m_folders), ctx.messages);
    SortState sort = dest.sortState();
    sort.column = 0;
    sort.sorted = true;
    dest.setSortState(sort);
    if (ctx.observer)
        ctx.observer->refreshFileBrowser(m_source);
    std::swap(ctx.File2, m_source);
    ctx.files.swapRows(m_rows);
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

void rebuildLists(OrganizeContext &ctx)
{
    ListRebuild rebuild;
    rebuild.apply(ctx);
}
