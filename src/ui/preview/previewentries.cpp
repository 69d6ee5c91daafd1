// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/previewentries.h"

#include "browsers/browserpane.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "lists/listpane.h"
#include "nativepath.h"
#include "sortingsession.h"

#include <QListView>
#include <QTreeView>

// The row comes from a view and is used as an index into the session's own list, so it is
// range-checked first: -1 or a row past the end gives an entry with an empty path, which means no
// file.
PicturePreview::Entry fileListEntry(const SortingSession &session, int row)
{
    const FileList &files = session.files();
    if (row < 0 || row >= files.count())
        return {};
    const FileRow &r = files.row(row);
    return {session.folderOf(row) / r.nativeName, shownText(r.fileName)};
}

PicturePreview::Entry fileBrowserEntry(const FileEnumerator &browser, int row)
{
    if (row < 0 || row >= browser.count())
        return {};
    return {browser.nativePath() / browser.nativeName(row), shownText(browser.name(row))};
}

PicturePreview *attachQuickPreview(QWidget *window, const ListPane &lists,
                                   const SortingSession &session, const BrowserPane &browsers)
{
    auto *preview = new PicturePreview(window);
    // The callback holds a reference and looks the row up when called, so it sees the list as it
    // then is; session must outlive its use by the preview.
    preview->attach(lists.lsvMain(), [&session](int row) { return fileListEntry(session, row); });
    preview->attach(browsers.File1(),
                    [&browsers](int row) { return fileBrowserEntry(browsers.fileBrowser(), row); });
    return preview;
}
