// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "deletion.h"

#include "filelist.h"
#include "nativepath.h"
#include "shell.h"
#include "sortingsession.h"

namespace fs = std::filesystem;

namespace {

using Char = PathList::value_type;

bool isSeparator(Char c)
{
    return c == Char('/') || c == Char(fs::path::preferred_separator);
}

// Hands a path list to the shell. With nothing selected the shell is not called: it would
// only be asked to confirm the deletion of no file. The callers' rebuild steps run either way.
void deletePathList(Shell &shell, const PathList &list)
{
    if (list.empty())
        return;
    ShellDelete(shell, std::vector<PathList>{list});
}

} // namespace

void appendToPathList(PathList &list, const fs::path &folder, const fs::path &name)
{
    const PathList &f = folder.native();
    const PathList &n = name.native();
    if (f.empty() || n.empty())
        return;
    list += f;
    if (!isSeparator(f.back())) // a root already ends in its separator
        list += Char(fs::path::preferred_separator);
    list += n;
    list += Char(0);
}

int ShellDelete(Shell &shell, const std::vector<PathList> &vntFileName, unsigned flags)
{
    ShellFileOperation op;
    op.wFunc = ShellFileOperation::FO_DELETE;
    op.fFlags = flags;
    for (const PathList &element : vntFileName) {
        op.pFrom += element;
        op.pFrom += Char(0);
    }
    op.pFrom += Char(0);
    return shell.SHFileOperation(op);
}

bool sameFolderAsFileList(const FileList &files, const QString &file1Path)
{
    return files.count() > 0 && browserForm(file1Path) == browserForm(files.row(0).path);
}

bool DeleteSelectedItems(SortingSession &session, Shell &shell,
                         const std::vector<int> &selectedRows, const QString &file1Path)
{
    const FileList &files = session.files();
    const std::vector<FileRow> &rows = files.rows();
    // The paths follow the rows as the user sees them, whatever order the selection came in.
    std::vector<bool> selected(rows.size(), false);
    for (const int r : selectedRows) {
        if (r >= 0 && size_t(r) < rows.size())
            selected[size_t(r)] = true;
    }
    PathList list;
    const fs::path &source = files.sourceNativePath();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (selected[i])
            appendToPathList(list, source, rows[i].nativeName);
    }
    deletePathList(shell, list);

    // Decided on the list as it was before the rebuild.
    const bool refreshBrowser = sameFolderAsFileList(files, file1Path);
    session.reloadFileList();
    return refreshBrowser;
}

bool deleteFromFileBrowser(SortingSession &session, Shell &shell, const QString &file1Path,
                           const fs::path &file1Native, const std::vector<fs::path> &selectedNames)
{
    PathList list;
    for (const fs::path &name : selectedNames)
        appendToPathList(list, file1Native, name);
    deletePathList(shell, list);

    if (!sameFolderAsFileList(session.files(), file1Path))
        return false;
    session.reloadFileList();
    return true;
}
