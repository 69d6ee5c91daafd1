// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runjournal.h"
#include "unfinishedrun.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

class FileSystem;
class MessageSink;

// The runs kept on disk: the journals in the state folder, one file a run, the newest of them
// not yet undone held as the journal the next undo takes back, and the runs a crash stopped.
// A sorting session owns one for its runs; a caller without a session (the command line's list
// of runs, say) may make its own on the same state folder.
//
// Without a state folder nothing is kept across starts: the journal of the last run is held in
// memory only, and the lists of past and unfinished runs are empty.
//
// Used on one thread, with the exception SortingSession describes: a run on a thread of its
// own writes journal() while the owner leaves this alone until the run's end; and the long part
// of settling a crashed run, which the owner may hand to a Worker in the same way.
class RunHistory
{
public:
    // Runs work, which reads journals and moves files on this history, to its end before it
    // returns: at once when none is given. The window runs it on a thread of its own and
    // leaves the history alone until it has ended, so that the window paints meanwhile.
    using Worker = std::function<void(const std::function<void()> &work)>;

    // How many journals the state folder keeps; older ones are removed.
    static constexpr int KeptRuns = 10;

    // When the state folder is read: at once, or by whoever made the history (the window reads
    // it off its own thread: a journal of a million moves takes a second) and hands it over
    // with adopt().
    enum class Reading
    {
        AtOnce,
        Later,
    };
    // What the state folder holds at start: the newest run not yet undone, and the runs a
    // crash stopped (as unfinishedRuns() tells them).
    struct Kept
    {
        RunJournal journal;
        std::vector<UnfinishedRun> unfinished;
    };

    // messages: where a journal that cannot be written is told; fs: the file system the
    // journals are written and read through. With a state folder, the newest run not yet
    // undone is read (at once, or later: see Reading), for the next undo.
    explicit RunHistory(MessageSink &messages, FileSystem &fs,
                        std::filesystem::path stateFolder = {}, Reading reading = Reading::AtOnce);
    // A journal this history started that recorded no move is removed.
    ~RunHistory();
    RunHistory(const RunHistory &) = delete;
    RunHistory &operator=(const RunHistory &) = delete;

    const std::filesystem::path &stateFolder() const { return m_stateFolder; }
    FileSystem &fileSystem() const { return m_fs; }
    // The journal of the last run (or the newest one kept that is not yet undone).
    RunJournal &journal() { return m_journal; }
    const RunJournal &journal() const { return m_journal; }
    // Whether the journal holds anything an undo could take back.
    bool canUndo() const { return !m_journal.isEmpty(); }

    // For a run: a new journal for a run from source, in the state folder when there is one.
    // False after the message when it cannot be written: nothing may move then.
    bool startJournal(const std::filesystem::path &source);
    // At the end of a run's moves: runs beyond the last KeptRuns are forgotten, and a journal
    // of no move is removed (the next undo takes back the newest earlier run), unless
    // offersMoves (the run's account offers "Keep both", whose moves it records): then at the
    // next run, or when the history ends.
    void endJournal(bool offersMoves = false);
    // For a run whose thread was left stuck in a call to a disk that stopped answering: its
    // journal, taken out of the history with its file and lock, for whoever holds the run
    // until its thread ends. Nothing more is written to it, so what is on disk is what a
    // crash would have left; once its holder lets it go, the lock goes with it and the run is
    // offered to be settled as a crashed one (at the next start, or in another window). The
    // history holds no journal afterwards (nothing to undo here) until the next run.
    RunJournal abandonJournal();
    // After an undo: once the journal holds nothing more, the newest earlier run not yet
    // undone is the one the next undo takes back.
    void journalSettled();
    // Before an undo, the runs as other windows left them: a run they made since is the one
    // to take back, and a run they undid meanwhile is read again. Told, and false, when the
    // run held here was undone elsewhere; otherwise whether there is anything to undo.
    bool catchUp();
    // A run that another window made since is the newest to take back, once it is finished.
    void followNewerRuns();

    // The runs the state folder remembers, newest first. A journal is read again only when its
    // length or time of change differs from when it was last read.
    std::vector<RunJournal::Summary> pastRuns() const;
    // The runs and undos that a crash stopped before their end, newest first; a run this
    // history started is never one of them, however far it got.
    std::vector<UnfinishedRun> unfinishedRuns() const;
    // Settles one of them (see UnfinishedRun::settle), its reading and moves done by worker;
    // with Undo its journal is then the one the next undo takes back, when anything of it is
    // left to take back (heldForUndo, when given, tells whether it is). A run that leaves
    // nothing behind after settling (no move, no folder of its own) is forgotten, its journal
    // removed, as a run that moved nothing is. A journal that cannot be written is told.
    // Returns the account of what settling put back, or for Keep of a run what finishing it
    // did (UnfinishedRun::settle).
    OrganizeReport settleUnfinished(const UnfinishedRun &run, UnfinishedRun::Choice choice,
                                    const Worker &worker = {}, bool *heldForUndo = nullptr);

    // Reads what stateFolder keeps; it touches no history, so that it may run on any thread.
    static Kept read(FileSystem &fs, const std::filesystem::path &stateFolder);
    // Whether a history made to read later has not yet been handed what was read: until
    // then it holds no journal, and nothing may start a run or an undo.
    bool awaitsReading() const { return m_awaitsReading; }
    // Takes the journal that read() found as the one the next undo takes back; returns the
    // runs a crash stopped.
    std::vector<UnfinishedRun> adopt(Kept &&kept);

    // The journal files of the state folder, newest first (their names begin with the time
    // they were made).
    std::vector<std::filesystem::path> journalFiles() const;

private:
    static std::vector<std::filesystem::path> journalFilesIn(const std::filesystem::path &folder);
    static RunJournal newestUndoable(FileSystem &fs,
                                     const std::vector<std::filesystem::path> &files);
    static std::vector<UnfinishedRun>
    unfinishedAmong(FileSystem &fs, const std::vector<std::filesystem::path> &files,
                    const std::filesystem::path &startedHere, const std::filesystem::path &held);
    void loadNewestUndoable();
    void forgetRunsBeyond(std::size_t kept);
    // A journal and its lock removed.
    static void forget(const std::filesystem::path &journal);
    // Whether a settled run's journal names nothing left of it: no move, no folder it made.
    static bool leftNothing(const RunJournal &settled);
    bool dropEmptyJournal();

    MessageSink &m_messages;
    FileSystem &m_fs;
    std::filesystem::path m_stateFolder;
    RunJournal m_journal;
    std::filesystem::path m_startedHere; // the journal of the last run this history started
    bool m_awaitsReading = false;
    // pastRuns()'s summaries by journal file, with the file as it was when read.
    struct ReadSummary
    {
        std::uintmax_t length = 0;
        std::filesystem::file_time_type changed;
        RunJournal::Summary summary;
    };
    mutable std::map<std::filesystem::path, ReadSummary> m_summaries;
};
