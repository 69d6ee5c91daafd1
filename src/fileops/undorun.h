#pragma once

#include "organizer.h"

#include <functional>
#include <memory>

class RunJournal;
class RunMonitor;

// Takes the last run back: every file its journal names is moved from its group folder to
// the folder it came from, by the same moves as the run (never replacing: a name taken at the
// source meanwhile keeps the file where it is, and the account says so); then the group
// folders the run made are removed when they are empty, and both lists are rebuilt.
//
// The same three steps as OrganizeRun, with the same rules for threads: moveFiles() touches
// only the disk, the journal and the monitor. A cancelled undo leaves the moves it did not
// reach in the journal, so that a second undo takes them back too; after a whole undo the
// journal is empty.
class UndoRun
{
public:
    UndoRun(OrganizeContext &ctx, RunJournal &journal);
    ~UndoRun();
    UndoRun(const UndoRun &) = delete;
    UndoRun &operator=(const UndoRun &) = delete;

    // False when the journal holds nothing to take back; nothing else then happens.
    bool prepare();
    void moveFiles(RunMonitor &monitor,
                   const std::function<void(int value, int maximum)> &rowStarted = {});
    void readLists();
    // Rebuilds both lists (when anything was taken back) and tells failures in one message.
    OrganizeReport finish();

    int count() const;
    const QString &fileName(int row) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    ListRebuild m_lists;
};

// The whole undo on the calling thread.
OrganizeReport UndoLastRun(OrganizeContext &ctx, RunJournal &journal);
