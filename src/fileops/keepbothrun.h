// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "moverun.h"

#include <memory>
#include <vector>

class SortingSession;

// The "Keep both" of a run's account, in the steps of MoveRun: every file the run left at its
// source because a different file has its name in its group folder is moved in under the
// next free name in Windows' pattern, "name (2).jpg", "name (3).jpg". Never replacing: a name
// taken meanwhile moves on to the next number. The moves are added to the run's journal, so
// that its undo takes them back under their old names. The identical copies the run found
// stay in the account, with their offer.
class KeepBothRun : public MoveRun
{
public:
    KeepBothRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer,
                std::vector<NameClash> different, std::vector<NameClash> identical);
    ~KeepBothRun() override;

    int count() const override;
    QString fileName(int row) const override;

protected:
    bool begin() override;
    void startMoves() override;
    void moveRow(int row, MoveBatch &batch) override;
    void moved(std::size_t row, const FileSystem::MoveResult &result) override;
    bool tryAgain(std::size_t row) override;
    void endMoves() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
