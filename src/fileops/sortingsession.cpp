// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "sortingsession.h"

#include "deletion.h"
#include "fileidentity.h"
#include "keepbothrun.h"
#include "messagesink.h"
#include "nameclash.h"
#include "nativepath.h"
#include "organizer.h"
#include "shell.h"
#include "undorun.h"

#include <cerrno>

namespace fs = std::filesystem;

// Keeps references to messages and fs, so both must outlive the session. The destination and the
// history are given the same two objects the session's own commands use.
SortingSession::SortingSession(MessageSink &messages, FileSystem &fs,
                               std::filesystem::path stateFolder, RunHistory::Reading reading)
    : m_messages(messages), m_destination(fs),
      m_history(messages, fs, std::move(stateFolder), reading), m_fs(fs)
{}

SortingSession::~SortingSession() = default;

bool SortingSession::source(const QString &folder, const std::filesystem::path &native)
{
    // The source is set before the listing is tried, and the list is loaded even when the read
    // failed. The session then stands on the folder just asked for, and the return value is what
    // tells a failed read from an empty folder.
    m_files.setSource(folder, native);
    m_File2.setPath(native);
    const bool read = m_File2.refresh();
    if (!read)
        m_messages.showMessage(
            QStringLiteral("Cannot read the folder %1: %2").arg(folder, m_File2.errorString()),
            oopsTitle());
    loadFileList();
    return read;
}

// The matching comes last because it takes the folder names SetDestination has listed, in their
// sorted order. It runs for an unusable root too, so the single files are not left matched against
// the former destination.
bool SortingSession::destination(const QString &parent, const std::filesystem::path &native)
{
    m_destination.setSorted(false);
    const bool usable = m_destination.SetDestination(parent, native, m_messages);
    m_destination.sortByName();
    m_files.MatchSinglesToFolders(m_destination.folderNames());
    return usable;
}

std::unique_ptr<MoveRun> SortingSession::organizeRun(FileSystem &fs, OrganizeObserver *observer)
{
    return std::make_unique<OrganizeRun>(*this, fs, observer);
}

std::unique_ptr<MoveRun> SortingSession::undoRun(FileSystem &fs, OrganizeObserver *observer)
{
    return std::make_unique<UndoRun>(*this, fs, observer);
}

OrganizeReport SortingSession::organize(FileSystem &fs, OrganizeObserver *observer)
{
    // The run is a temporary that lives to the end of this statement, so it outlasts the call that
    // drives it. The observer goes both to the run and to the driver.
    return runOnThisThread(*organizeRun(fs, observer), observer);
}

OrganizeReport SortingSession::undo(FileSystem &fs, OrganizeObserver *observer)
{
    return runOnThisThread(*undoRun(fs, observer), observer);
}

std::unique_ptr<MoveRun> SortingSession::keepBothRun(FileSystem &fs, const OrganizeReport &report,
                                                     OrganizeObserver *observer)
{
    return std::make_unique<KeepBothRun>(*this, fs, observer, report.different, report.identical);
}

OrganizeReport SortingSession::keepBoth(const OrganizeReport &report, FileSystem &fs,
                                        OrganizeObserver *observer)
{
    return runOnThisThread(*keepBothRun(fs, report, observer), observer);
}

// Sorts the clashes into three: still identical (handed to the shell), gone (passed over) and the
// rest (named in the message). With five clashes, one gone and one changed, three are handed over;
// if two of them are missing afterwards, the result is 2 and the message names one file.
int SortingSession::trashIdenticalCopies(Shell &shell, const std::vector<NameClash> &identical)
{
    PathList list;
    QStringList changed;
    std::vector<const NameClash *> handed;
    for (const NameClash &c : identical) {
        // Asked again at the last moment: a file changed since the run is no copy any more;
        // one gone meanwhile needs nothing.
        FileIdentity id;
        if (stillIdentical(m_fs, c)) {
            appendToPathList(list, c.source.parent_path(), c.source.filename());
            // Points into the caller's vector, which must stay unchanged until the count below is
            // done.
            handed.push_back(&c);
        } else if (identityOf(c.source, id) != ENOENT) {
            // Any answer but ENOENT lands here, so a file that cannot be examined is told as well
            // as one that changed.
            changed << c.fileName;
        }
    }
    if (!list.empty())
        ShellDelete(shell, {list},
                    ShellFileOperation::FOF_ALLOWUNDO | ShellFileOperation::FOF_NOCONFIRMATION);
    // The disk is asked what became of each file, so one the shell left in place is not counted.
    int trashed = 0;
    for (const NameClash *c : handed) {
        FileIdentity id;
        trashed += identityOf(c->source, id) == ENOENT ? 1 : 0;
    }
    if (!changed.isEmpty())
        m_messages.showMessage(QStringLiteral("These files stayed where they are: they or their "
                                              "copies changed after the run.\n%1")
                                   .arg(shortNameList(changed)),
                               oopsTitle());
    reloadFileList();
    return trashed;
}

SortingSession::Changed SortingSession::deleteSelectedItems(Shell &shell,
                                                            const std::vector<int> &selectedRows,
                                                            const QString &file1Path)
{
    Changed changed;
    changed.browser = DeleteSelectedItems(*this, shell, selectedRows, file1Path);
    changed.files = true;
    // Asked after the deletion, so that the fresh listing counts the files that are left.
    changed.destination =
        !m_files.SourcePath().isEmpty() && relistDestinationHolding(m_files.SourcePath());
    return changed;
}

SortingSession::Changed
SortingSession::deleteFromFileBrowser(Shell &shell, const QString &file1Path,
                                      const std::filesystem::path &file1Native,
                                      const std::vector<std::filesystem::path> &selectedNames)
{
    Changed changed;
    // The leading :: is needed: the bare name would find this member, not the free function of
    // deletion.h. Here the browser is marked changed in every case and the file list by the
    // function's answer, the reverse of deleteSelectedItems().
    changed.files = ::deleteFromFileBrowser(*this, shell, file1Path, file1Native, selectedNames);
    changed.browser = true;
    changed.destination = relistDestinationHolding(file1Path);
    return changed;
}

void SortingSession::reloadFileList()
{
    m_File2.setPath(m_files.sourceNativePath());
    m_File2.refresh();
    loadFileList();
}

// Takes whatever m_File2 last read, so it must have been pointed at the source folder and
// refreshed first, as source() and reloadFileList() do.
void SortingSession::loadFileList()
{
    m_files.LoadFileList(m_File2.names(), m_File2.natives(), m_File2.path(),
                         m_destination.folderNames());
}

std::filesystem::path SortingSession::folderOf(int row) const
{
    const QString &path = m_files.row(row).path;
    // Compared as display text, since that is what the row holds. On a match the native path is
    // returned, which spares it a round trip through text.
    const std::filesystem::path source = browserForm(m_files.sourceNativePath());
    if (!source.empty() && displayName(source) == path)
        return source;
    return nativePath(path);
}

bool SortingSession::relistDestinationHolding(const QString &folder)
{
    // A prefix test on text, case included. The separator added to folder lets the root itself
    // match: with a root "/d/Frondel/", both "/d/Frondel" and "/d/Frondel/a" pass, while
    // "/d/Frondel2" does not.
    const QString &root = m_destination.DestRoot();
    if (root.isEmpty() || !m_destination.usable() ||
        !withTrailingSeparator(folder).startsWith(root))
        return false;
    // Files went from a group folder: its count is read again, with every other.
    m_destination.clear();
    m_destination.ListDestinationFolders(m_messages);
    return true;
}
