// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "moverun.h"

#include "runjournal.h"

#include <filesystem>
#include <memory>
#include <optional>

class SortingSession;

// Takes a session's last run back, in the steps of MoveRun: every file its journal names is
// moved from its group folder to the folder it came from, by the same moves as the run (never
// replacing: a name taken at the source meanwhile keeps the file where it is, and the account
// says so); then the group folders the run made are removed when they are empty, and so is the
// root "Frondel" when the session made it; both lists are rebuilt.
//
// moveFiles() leaves the journal as it is (the window reads its names meanwhile); finish()
// keeps in it only the moves not taken back. A cancelled undo leaves the moves it did not
// reach in the journal, so that a second undo takes them back too; after a whole undo the
// journal is empty.
class UndoRun : public MoveRun
{
public:
    UndoRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer);
    ~UndoRun() override;

    int count() const override;
    QString fileName(int row) const override;

protected:
    bool begin() override;
    void startMoves() override;
    std::uint64_t bytesToCopy() override;
    void announce(int from, int to) override;
    // Every move back goes into the one source folder: its copies wait for the last.
    bool waitsForLater(std::size_t row, int next) override
    {
        (void)row;
        return next < count();
    }
    void announceAgain(std::size_t row) override;
    void moveRow(int row, MoveBatch &batch) override;
    void moved(std::size_t row, const FileSystem::MoveResult &result) override;
    void settled(std::size_t row) override;
    // A move back that failed stays in the journal: the next undo tries it again.
    void failed(std::size_t row) override { (void)row; }
    void endMoves() override;
    void settle() override;

private:
    // Why the file at target is not taken back for move m; none when it is the one the run
    // moved.
    std::optional<SkipReason> whyNotBack(const RunJournal::Move &m,
                                         const std::filesystem::path &target);
    void repointLinks();

    struct State;
    std::unique_ptr<State> m_state;
};
