// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "runjournal.h"
#include "runreport.h"
#include "unfinishedrun.h"

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

class FileSystem;
class MessageSink;
class MoveRun;
class OrganizeObserver;
class Shell;

// One sorting session without a window: the file list, the destination, the hidden file
// enumerator File2 and the journal of the last run, with the commands that change them. The
// window owns one and its handlers call it; tests and benchmarks drive it the same way.
//
// Everything here is used on one thread, the window's, with one exception: the moves and the
// reading back of a run (MoveRun::moveFiles and readLists) may run on a thread of their own,
// reading the lists and writing the journal, while the owner leaves the session alone until
// the run's finish().
class SortingSession
{
public:
    // messages: where failures are told; fs: the file system the destination is made and
    // asked about (the runs are given theirs); stateFolder: where the journals of runs are
    // kept across starts (none: the journal of the last run is held in memory only). With a
    // state folder, the newest run not yet undone is read at once, for undo().
    explicit SortingSession(MessageSink &messages, FileSystem &fs = realFileSystem(),
                            std::filesystem::path stateFolder = {});
    ~SortingSession();
    SortingSession(const SortingSession &) = delete;
    SortingSession &operator=(const SortingSession &) = delete;

    FileList &files() { return m_files; }
    const FileList &files() const { return m_files; }
    Destination &dest() { return m_destination; }
    const Destination &dest() const { return m_destination; }
    FileEnumerator &File2() { return m_File2; }
    const FileEnumerator &File2() const { return m_File2; }
    RunJournal &journal() { return m_journal; }
    const RunJournal &journal() const { return m_journal; }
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
    // Whether the journal holds anything an undo could take back.
    bool canUndo() const { return !m_journal.isEmpty(); }
    // How many journals the state folder keeps; older ones are removed.
    static constexpr int KeptRuns = 10;

    // For the runs: a new journal for a run from source, in the state folder when there is
    // one. False after the message when it cannot be written: nothing may move then.
    bool startJournal(const std::filesystem::path &source);
    // At the end of a run's moves: runs beyond the last KeptRuns are forgotten, and a journal
    // of no move is removed (the next undo takes back the newest earlier run), unless
    // offersMoves (the run's account offers "Keep both", whose moves it records): then at the
    // next run, or when the session ends.
    void endJournal(bool offersMoves = false);
    // The runs the state folder remembers, newest first. A journal is read again only when its
    // length or time of change differs from when it was last read.
    std::vector<RunJournal::Summary> pastRuns() const;
    // After an undo: once the journal holds nothing more, the newest earlier run not yet
    // undone is the one the next undo takes back.
    void journalSettled();
    // The runs and undos that a crash stopped before their end, newest first.
    std::vector<UnfinishedRun> unfinishedRuns() const;
    // Settles one of them (see UnfinishedRun::settle); with Undo its journal is then the one
    // the next undo() takes back. A journal that cannot be written is told.
    void settleUnfinished(const UnfinishedRun &run, UnfinishedRun::Choice choice);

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
    // The journal files of the state folder, newest first.
    std::vector<std::filesystem::path> journalFiles() const;
    void loadNewestUndoable();
    void forgetRunsBeyond(std::size_t kept);
    bool dropEmptyJournal();

    MessageSink &m_messages;
    FileList m_files;
    Destination m_destination;
    FileEnumerator m_File2;
    RunJournal m_journal;
    std::filesystem::path m_stateFolder;
    std::filesystem::path m_startedHere; // the journal of the last run this session made
    FileSystem &m_fs;
    // pastRuns()'s summaries by journal file, with the file as it was when read.
    struct ReadSummary
    {
        std::uintmax_t length = 0;
        std::filesystem::file_time_type changed;
        RunJournal::Summary summary;
    };
    mutable std::map<std::filesystem::path, ReadSummary> m_summaries;
};
