// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "moverun.h"
#include "organizeobserver.h"
#include "runreport.h"

#include <QString>

#include <memory>

class SortingSession;

// Whether a group can name its folder: one plain folder name directly under the root, never
// "." or ".." and never a path. The empty group is not a folder name: its files stay where
// they are.
bool isGroupFolderName(const QString &group);
// Why the run would give no file of a group a folder of its name, on a disk that takes
// Windows names or on another; empty when it would.
QString groupNameRefusal(const QString &group, bool windowsNames);

// One organize run of a session's file list into its destination, in the steps of MoveRun:
//   prepare()   the destination rows of the groups (lists only, no disk work);
//   moveFiles() each group's folder made when its first row comes up, the moves, the links
//               among the moved files pointed at their new places, and the folders the run
//               made that received nothing removed again; every move is written into the
//               session's journal for an undo; a file whose name is taken in its folder is
//               compared with the file there (identical copy, or a different file);
//   finish()    both lists rebuilt, also after a refusal.
class OrganizeRun : public MoveRun
{
public:
    OrganizeRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer);
    ~OrganizeRun() override;

    int count() const override;
    QString fileName(int row) const override;

protected:
    bool begin() override;
    void startMoves() override;
    std::uint64_t bytesToCopy() override;
    void announce(int from, int to) override;
    bool waitsForLater(std::size_t row, int next) override;
    void announceAgain(std::size_t row) override;
    void moveRow(int row, MoveBatch &batch) override;
    void moved(std::size_t row, const FileSystem::MoveResult &result) override;
    SkipReason nameTaken(std::size_t row) override;
    void endMoves() override;
    bool rebuildsWhenIdle() const override { return true; }

private:
    struct Group;
    struct State;
    // The folder of a row's group, decided once per group for the whole run.
    Group &groupOf(int row);
    // The group of a row whose move's result came: the one in hand, or one decided before.
    Group &groupOfSettled(std::size_t row);
    // The group of that name, its folder made (or taken) when it first comes up.
    Group &groupNamed(const QString &name);
    // Tells the journal that a row's file, of group, is about to move.
    void announceRow(std::size_t row, const Group &group);
    void repointLinks();
    void removeUnusedFolders();

    std::unique_ptr<State> m_state;
};
