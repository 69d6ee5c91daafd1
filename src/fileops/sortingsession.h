// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "runhistory.h"
#include "runjournal.h"
#include "runreport.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

class FileSystem;
class MessageSink;
class MoveRun;
class OrganizeObserver;
class Shell;

// One sorting session without a window: the file list, the destination and the hidden file
// enumerator File2, with the commands that change them; the runs kept on disk are its
// RunHistory's. The window owns one and its handlers call it; tests and benchmarks drive it the
// same way.
//
// Everything here is used on one thread, the window's, with one exception: the moves and the
// reading back of a run (MoveRun::moveFiles and readLists) may run on a thread of their own,
// reading the lists and writing the journal, while the owner leaves the session alone until
// the run's finish().
class SortingSession
{
public:
    // messages: where failures are told; fs: the file system the destination is made and
    // asked about (the runs are given theirs); stateFolder: where the history keeps the
    // journals of runs across starts (none: the journal of the last run is held in memory
    // only); reading: whether the history reads them at once or is handed them later (see
    // RunHistory::Reading).
    explicit SortingSession(MessageSink &messages, FileSystem &fs = realFileSystem(),
                            std::filesystem::path stateFolder = {},
                            RunHistory::Reading reading = RunHistory::Reading::AtOnce);
    ~SortingSession();
    SortingSession(const SortingSession &) = delete;
    SortingSession &operator=(const SortingSession &) = delete;

    FileList &files() { return m_files; }
    const FileList &files() const { return m_files; }
    Destination &dest() { return m_destination; }
    const Destination &dest() const { return m_destination; }
    FileEnumerator &File2() { return m_File2; }
    const FileEnumerator &File2() const { return m_File2; }
    // The journal of the last run, which the runs write and the undo takes back (the
    // history's; a short way for the runs).
    RunJournal &journal() { return m_history.journal(); }
    const RunJournal &journal() const { return m_history.journal(); }
    MessageSink &messages() const { return m_messages; }

    // The "Source" command: the file list from a folder (display and native path). A folder
    // that cannot be read is told (it would look like an empty one); returns whether it was
    // read.
    bool source(const QString &folder, const std::filesystem::path &native);
    // The "Destination" command: the root "Frondel" in parent made or reused, the list of its
    // folders sorted by name, and the single files matched against them. Returns whether the
    // root is usable.
    bool destination(const QString &parent, const std::filesystem::path &native);

    // The "Organizer" command and its undo as steps (see MoveRun), for a caller that moves on
    // a thread of its own; the moves go through fs and are shown through observer. An
    // organize run writes the journal afresh; the undo takes back what it names.
    std::unique_ptr<MoveRun> organizeRun(FileSystem &fs, OrganizeObserver *observer = nullptr);
    std::unique_ptr<MoveRun> undoRun(FileSystem &fs, OrganizeObserver *observer = nullptr);
    // The same, every step on the calling thread.
    OrganizeReport organize(FileSystem &fs = realFileSystem(),
                            OrganizeObserver *observer = nullptr);
    OrganizeReport undo(FileSystem &fs = realFileSystem(), OrganizeObserver *observer = nullptr);
    // The offers of a run's account for the files it left because their names were taken.
    // "Keep both": the different ones moved in under new names ("name (2).jpg"), added to the
    // run's journal (see KeepBothRun).
    std::unique_ptr<MoveRun> keepBothRun(FileSystem &fs, const OrganizeReport &report,
                                         OrganizeObserver *observer = nullptr);
    OrganizeReport keepBoth(const OrganizeReport &report, FileSystem &fs = realFileSystem(),
                            OrganizeObserver *observer = nullptr);
    // The originals of the identical copies to the trash through the shell, which does not ask
    // again (the caller asked); only those that are still as they were compared, their copies
    // beside them, go; the others are told. The file list is read again. Returns how many
    // went to the trash.
    int trashIdenticalCopies(Shell &shell, const std::vector<NameClash> &identical);
    // The runs kept on disk, with the journal of the last run; see RunHistory.
    RunHistory &history() { return m_history; }
    const RunHistory &history() const { return m_history; }
    // Whether the journal holds anything an undo could take back.
    bool canUndo() const { return m_history.canUndo(); }

    // The two deletions of deletion.h, each followed by a fresh listing of the destination when
    // the deleted files lay in its root. They say which lists changed, and whether the file
    // browser (showing file1Path) must re-read its folder.
    struct Changed
    {
        bool files = false;
        bool destination = false;
        bool browser = false;
    };
    Changed deleteSelectedItems(Shell &shell, const std::vector<int> &selectedRows,
                                const QString &file1Path);
    Changed deleteFromFileBrowser(Shell &shell, const QString &file1Path,
                                  const std::filesystem::path &file1Native,
                                  const std::vector<std::filesystem::path> &selectedNames);

    // File2 pointed at the source folder again and the file list rebuilt from it, matched
    // against the destination's folders (after a deletion).
    void reloadFileList();
    // The folder a file row's name is taken in (opening it): its path column, kept native
    // when it is the source folder.
    std::filesystem::path folderOf(int row) const;
    // Reads the destination list again when folder lies in the destination root (its files
    // changed); returns whether it did.
    bool relistDestinationHolding(const QString &folder);

private:
    void loadFileList();

    MessageSink &m_messages;
    FileList m_files;
    Destination m_destination;
    FileEnumerator m_File2;
    RunHistory m_history;
    FileSystem &m_fs;
};
