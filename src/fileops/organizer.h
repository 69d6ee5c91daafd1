#pragma once

#include <QString>
#include <QStringList>

#include "listrebuild.h"
#include "runmonitor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class FileList;
class FileSystem;
class MessageSink;
class RunJournal;

// What the window shows while a run works.
class OrganizeObserver
{
public:
    virtual ~OrganizeObserver() = default;
    // The destination list now holds the run's group rows.
    virtual void groupRowsReady() {}
    // At the start of every row: value counts from 1 to maximum. The bar becomes visible.
    virtual void progress(int value, int maximum) { (void)value, (void)maximum; }
    // The file browser should re-read its folder (moved files vanish from it); source is the
    // source folder as just read, to be taken as it is by a browser that lists that folder.
    virtual void refreshFileBrowser(const FileEnumerator &source) { (void)source; }
    // The run is over; the bar is hidden.
    virtual void finished() {}
};

// Why a file was left at its source without being tried.
enum class SkipReason
{
    NameTaken,   // a file of that name is already where it should go
    SourceGone,  // the file is no longer where the list says
    NoGroupName, // its row has an empty group: there is no folder to put it in
};

struct SkippedFile
{
    QString fileName;
    SkipReason reason;
};

// The account of one run: an organize run, or the undo of one.
struct OrganizeReport
{
    enum class Kind
    {
        Organize,
        Undo,
    };
    Kind kind = Kind::Organize;
    bool refused = false;           // no destination or no file: nothing was done but the rebuild
    bool cancelled = false;         // the user stopped it; the rows not reached are untouched
    int total = 0;                  // rows the run had in hand
    int moved = 0;                  // for an undo: moved back
    int folders = 0;                // folders that received files; for an undo: empty ones removed
    int skipped = 0;                // vanished source, name taken, no group name
    int failed = 0;                 // could not be moved; each is still complete at its source
    int notReached = 0;             // left untouched by a cancel
    int leftOut = 0;                // marked "Don't move": left at the source, never tried
    QStringList failures;           // "name: reason" for every failed file
    QStringList failureReasons;     // the reason alone, for each of failures
    std::vector<SkippedFile> skips; // every skipped file, in list order

    int skippedFor(SkipReason reason) const;
};

// Everything one run works on. File2 is the hidden enumerator shared with the destination
// listing; at the run's end it holds the source folder as read again for the file list.
struct OrganizeContext
{
    FileList &files;
    Destination &destination;
    FileEnumerator &File2;
    FileSystem &fs;
    MessageSink &messages;
    OrganizeObserver *observer = nullptr;
};

// Whether a group can name its folder: one plain folder name directly under the root, never
// "." or ".." and never a path. The empty group is not a folder name: its files stay where
// they are.
bool isGroupFolderName(const QString &group);

// Creates one folder per run of equal groups in list order, writing a destination row for
// each. Returns false (after the refusal message) when no destination is set or the file list
// is empty.
bool CreateGroupFolders(OrganizeContext &ctx, OrganizeReport &report);

// One organize run in steps, so that the moves can run on a thread of their own while the
// window stays live:
//   prepare()   the destination rows of the groups (lists only, no disk work);
//   moveFiles() the group folders and the moves; touches nothing but the disk, the run's own
//               state and the monitor, so it may run on any thread while the caller leaves
//               the file list and the destination alone;
//   readLists() after the moves, on the same terms: both lists read back from the disk into
//               the run's own state (ListRebuild::read); optional;
//   finish()    both lists rebuilt from what was read (read now when readLists() did not
//               run), failures told in one message.
// A cancel request stops the moves after the file in hand; every file is then either moved
// or complete at its source.
class OrganizeRun
{
public:
    // The journal, when given, is started afresh and records every move for an undo.
    explicit OrganizeRun(OrganizeContext &ctx, RunJournal *journal = nullptr);
    ~OrganizeRun();
    OrganizeRun(const OrganizeRun &) = delete;
    OrganizeRun &operator=(const OrganizeRun &) = delete;

    // False after the refusal message: moveFiles() then does nothing.
    bool prepare();
    // rowStarted, when given, is called at the start of every row with its number (from 1)
    // and the number of rows, on the thread that moves.
    void moveFiles(RunMonitor &monitor,
                   const std::function<void(int value, int maximum)> &rowStarted = {});
    void readLists();
    OrganizeReport finish();

    int count() const;
    // The file of a row (from 0), as shown; stays valid until finish().
    const QString &fileName(int row) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    ListRebuild m_lists;
};

// The whole run at once: every step on the calling thread.
OrganizeReport OrganizeFiles(OrganizeContext &ctx, RunJournal *journal = nullptr);

// What the moves of a run told, by row: the failures (each with its reason) and the skips.
struct RunOutcomes
{
    std::vector<std::pair<int, QString>> failures;
    std::vector<std::pair<int, SkipReason>> skips;

    // Into the report, each in row order; nameOf gives a row's file name.
    void addTo(OrganizeReport &report, const std::function<const QString &(int)> &nameOf) &&;
};

// Runs the steps of a run (an OrganizeRun or an UndoRun) on the calling thread, each row
// shown through observer.
template <typename Run> OrganizeReport runOnThisThread(Run &run, OrganizeObserver *observer)
{
    if (run.prepare()) {
        RunMonitor monitor;
        run.moveFiles(monitor, [observer](int value, int maximum) {
            if (observer)
                observer->progress(value, maximum);
        });
        run.readLists();
    }
    return run.finish();
}

// The message that tells the files a run could not move: the failures that share a reason
// once, with their count ("112 files: the disk is full"), the others by name.
QString failureText(const OrganizeReport &report);

// The failures grouped by reason, in the order each reason first came up.
struct FailureGroup
{
    QString reason;
    QStringList lines; // "name: reason", in list order
    QStringList names; // the files' names alone
};
std::vector<FailureGroup> failureGroups(const OrganizeReport &report);
