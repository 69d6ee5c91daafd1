#include "listrebuild.h"

#include "filelist.h"
#include "organizer.h"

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
    // Swapped rather than moved in: the old listing and rows (100,000 of them after a run)
    // are freed with this object, after the window has shown the new lists.
    std::swap(ctx.File2, m_source);
    ctx.files.swapRows(m_rows);
}

void rebuildLists(OrganizeContext &ctx)
{
    ListRebuild rebuild;
    rebuild.apply(ctx);
}
