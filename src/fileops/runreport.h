// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <vector>

// Why a file was left at its source without being tried.
enum class SkipReason
{
    NameTaken, // a file of that name is already where it should go
    // The same, told apart by content: the file there has the same bytes, or other ones.
    IdenticalCopy,
    DifferentFile,
    SourceGone,  // the file is no longer where the list says
    NoGroupName, // its row has an empty group: there is no folder to put it in
    Changed,     // an undo found the file changed since its run (other size or time)
    Replaced,    // an undo found another file under the name of the one its run moved
};

struct SkippedFile
{
    QString fileName;
    SkipReason reason;
};

// A file an organize run left at its source because a file of its name is in its group
// folder: the same bytes (an identical copy) or others. What the account's offers act on.
struct NameClash
{
    std::filesystem::path source;    // the file at its source
    std::filesystem::path other;     // the file of its name in the group folder
    std::filesystem::path folder;    // the group folder
    std::filesystem::path name;      // its name at the source
    QString fileName;                // as shown
    std::uint32_t journalFolder = 0; // the group folder's index in the run's journal
    FileSystem::Stamp sourceStamp;   // both as they were compared
    FileSystem::Stamp otherStamp;
};

// The account of one run: an organize run, the undo of one, or the moves under new names
// that its "Keep both" offer makes.
struct OrganizeReport
{
    enum class Kind
    {
        Organize,
        Undo,
        KeepBoth,
        Kept, // a run a crash stopped, finished where it stood (the crash offer's Keep)
    };
    Kind kind = Kind::Organize;
    bool refused = false;   // no destination or no file: nothing was done but the rebuild
    bool cancelled = false; // the user stopped it; the rows not reached are untouched
    bool stopped = false;   // a failure ended it early (error says which), not the user
    int total = 0;          // rows the run had in hand
    int moved = 0;          // for an undo: moved back
    // For the undo of a run a crash stopped: copies deleted whose originals had not left their
    // source yet (not moved back, as nothing of them had moved).
    int copiesDeleted = 0;
    int folders = 0;            // folders that received files; for an undo: empty ones removed
    int skipped = 0;            // vanished source, name taken, no group name
    int failed = 0;             // could not be moved; each is still complete at its source
    int notReached = 0;         // left untouched by a cancel
    int leftOut = 0;            // marked "Don't move": left at the source, never tried
    int attributesLost = 0;     // moved files whose extended attributes the target dropped
    QStringList lostLinks;      // links to a file that moved: not pointed at it again
    QStringList failures;       // "name: reason" for every failed file
    QStringList failureReasons; // the reason alone, for each of failures
    QString error;              // what stopped the run besides a cancel (its journal)
    // Why the run's journal could not be written at the start of a batch, which stopped the
    // run there (the rows after it are not reached); empty when it was written.
    QString recordError;
    // Why the run was left to its thread, stuck in a call to a disk that stopped answering,
    // and what that means for its files: the whole account then. Empty for every other run.
    QString abandoned;
    // The moves ended, and the disk stopped answering while the lists were read back: the
    // lists show the disk as it was before the run.
    bool listsUnread = false;
    std::vector<SkippedFile> skips;   // every skipped file, in list order
    std::vector<NameClash> identical; // skipped as identical copies, in list order
    std::vector<NameClash> different; // skipped as taken by a different file, in list order
    int copiesTrashed = 0;            // identical copies the account's offer moved to the trash

    int skippedFor(SkipReason reason) const;

    // What settling a run a crash stopped put back before its undo (copies deleted, files
    // back, folders emptied), told as part of that undo.
    void addSettled(const OrganizeReport &settled)
    {
        moved += settled.moved;
        copiesDeleted += settled.copiesDeleted;
        total += settled.total;
        folders += settled.folders;
    }
};

// The message that tells the files a run could not move: the failures that share a reason
// once, with their count ("112 files: the disk is full"), the others by name.
QString failureText(const OrganizeReport &report);

// A few names of a list and the count of the others: "a1.jpg, a2.jpg, a3.jpg and 4 more".
QString shortNameList(const QStringList &names);

// The failures grouped by reason, in the order each reason first came up.
struct FailureGroup
{
    QString reason;
    QStringList lines; // "name: reason", in list order
    QStringList names; // the files' names alone
};
std::vector<FailureGroup> failureGroups(const OrganizeReport &report);
