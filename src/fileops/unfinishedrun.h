// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runjournal.h"
#include "runreport.h"

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <optional>

class FileSystem;

// A run, or an undo of one, that a crash or a kill stopped before its end, as its journal on
// disk tells: what it had moved, and the batch it had in hand. Settling it, whichever way the
// user chooses, leaves every file whole at exactly one place: the temporary copies it left are
// removed, and a file of the batch in hand that is whole at both places (the same content) is
// kept at one of them. Afterwards the journal counts as finished.
class UnfinishedRun
{
public:
    enum class Kind
    {
        Run,        // the sorting itself did not finish
        Undo,       // the undo of a finished sorting did not
        Unreadable, // a journal whose run can not be read: empty, of another version, garbage
    };
    enum class Choice
    {
        Keep, // the moves stay as they are: a duplicate is kept where the move put it
        Undo, // the moves are to be taken back: a duplicate is kept where the move came from
    };

    // The journal file's run when it did not finish, or the file when its run can not be read
    // (Unreadable); none when it finished, or a program that is still running writes it
    // (heldHere: this one, which may).
    static std::optional<UnfinishedRun> of(FileSystem &fs, const std::filesystem::path &file,
                                           bool heldHere = false);

    Kind kind() const { return m_kind; }
    const std::filesystem::path &journalFile() const { return m_file; }
    const QDateTime &started() const { return m_started; }
    // The folder the run sorted into (its root).
    const std::filesystem::path &destination() const { return m_destination; }
    // Files the run moved, or (for an undo) the undo moved back, those in hand included.
    int moved() const { return m_moved; }
    // Files of the run's batch in hand that it had copied whole to their targets while their
    // sources were not yet deleted (for an undo: none).
    int copied() const { return m_copied; }
    // Part of its journal is no whole record: what that part told is not known.
    bool damaged() const { return m_damaged; }
    // The question for the user: "The sorting of <date> into <folder> did not finish: ...",
    // saying what a damaged journal can no longer tell.
    QString question() const;

    // Cleans up after the crash as told above, for the choice made, and marks the journal
    // finished. An unreadable journal moves nothing either way: it is set aside as it is
    // (".unreadable" added to its name), so that it is not asked about again. With Undo, the
    // folders the run made and left empty go as well. A journal that cannot be written (a read-only
    // disk) is settled all the same as far as the files go, and false is returned with the reason:
    // it stays unfinished on disk. settled, when given, receives the journal as settled, for an
    // undo of what it names without reading it again. For Undo the caller then takes the run back
    // (what is left of it) with an ordinary undo. False, with a reason, when the journal cannot be
    // written. putBack, when given, counts the files settling put back at their sources (copies
    // taken away, moves of the undo found back) and the empty folders it removed, for the account
    // of an undo that finds nothing more to take back; for Keep of a run, it receives the account
    // of finishing it instead: the files of the batch in hand whose moves were completed, and the
    // links that could not be pointed at their files.
    bool settle(FileSystem &fs, Choice choice, QString *error = nullptr,
                RunJournal *settled = nullptr, OrganizeReport *putBack = nullptr) const;

private:
    Kind m_kind = Kind::Run;
    std::filesystem::path m_file;
    QDateTime m_started;
    std::filesystem::path m_destination;
    QString m_unreadable; // why the journal can not be read
    int m_moved = 0;
    int m_copied = 0;
    bool m_damaged = false;
};
