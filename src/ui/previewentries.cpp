/*
 * Turns a row of the file list or of the file browser into the path and name the quick preview
 * shows, and creates the preview with a callback for each of the two lists. The callbacks keep
 * references and look rows up when called, so the lists must outlive their use.
 */
#include "previewentries.h"

#include "browserpane.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "listpane.h"
#include "nativepath.h"

#include <QListView>
#include <QTreeView>

std::filesystem::path fileRowFolder(const FileList &files, int row)
{
    // The row is not checked here; fileListEntry does that before it calls.
    const FileRow &r = files.row(row);
    const std::filesystem::path source = browserForm(files.sourceNativePath());
    // The comparison is between displayed texts, but the native path is returned, so it need not
    // be rebuilt from text.
    if (!source.empty() && displayName(source) == r.path)
        return source;
    return nativePath(r.path);
}

PicturePreview::Entry fileListEntry(const FileList &files, int row)
{
    if (row < 0 || row >= files.count())
        return {};
    const FileRow &r = files.row(row);
    return {fileRowFolder(files, row) / r.nativeName, shownText(r.fileName)};
}

PicturePreview::Entry fileBrowserEntry(const FileEnumerator &browser, int row)
{
    if (row < 0 || row >= browser.count())
        return {};
    return {browser.nativePath() / browser.nativeName(row), shownText(browser.name(row))};
}

PicturePreview *attachQuickPreview(QWidget *window, const ListPane &lists, const FileList &files,
                                   const BrowserPane &browsers)
{
    auto *preview = new PicturePreview(window);
    preview->attach(lists.lsvMain(), [&files](int row) { return fileListEntry(files, row); });
    preview->attach(browsers.File1(),
                    [&browsers](int row) { return fileBrowserEntry(browsers.fileBrowser(), row); });
    return preview;
}
