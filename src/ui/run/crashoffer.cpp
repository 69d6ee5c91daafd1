// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/crashoffer.h"

#include "runhistory.h"
#include "sortingsession.h"
#include "unfinishedrun.h"

#include <QMessageBox>
#include <QPushButton>

// Goes through the unfinished runs one at a time: asks about a run in a modal box, has the
// session's history settle it by the answer, and passes the resulting account to at most one of
// the two callbacks. Both callbacks are called from inside the loop, so the next question opens
// only after an undo has returned. The caller must keep the list unchanged until then.
void CrashOffer::ask(SortingSession &session, const std::vector<UnfinishedRun> &runs,
                     QWidget *parent, const RunHistory::Worker &worker,
                     const std::function<void(const OrganizeReport &)> &undo,
                     const std::function<void(const OrganizeReport &)> &shown)
{
    for (const UnfinishedRun &run : runs) {
        QMessageBox box(parent);
        box.setObjectName(QStringLiteral("crashOffer"));
        box.setWindowTitle(QStringLiteral("Frondel"));
        box.setText(run.question());
        // The first match wins, so the special cases stand before the general one. A run with 0
        // moved and 3 copied gets the text about removing copies; with 5 moved it falls through to
        // the one about putting files back. The last text is for an undo that was stopped.
        box.setInformativeText(
            run.kind() == UnfinishedRun::Kind::Unreadable
                ? QStringLiteral("Either choice leaves every file where it is; the record is "
                                 "kept, with .unreadable added to its name.")
            // Nothing copied whole: there is nothing to take back or to finish.
            : run.kind() == UnfinishedRun::Kind::Run && run.moved() == 0 && run.copied() == 0
                ? QStringLiteral("Every original is where it was. Undo it removes the folders the "
                                 "run made; either choice removes its half-made copies.")
            // Nothing deleted yet: the originals are all still where they were.
            : run.kind() == UnfinishedRun::Kind::Run && run.moved() == 0 && run.copied() > 0
                ? QStringLiteral("Undo it removes the copies and leaves the originals where "
                                 "they are; Keep finishes the run, deleting each original whose "
                                 "copy is whole (Ctrl+Z still takes them back later).")
            : run.kind() == UnfinishedRun::Kind::Run
                ? QStringLiteral("Undo it puts the moved files back where they came from; Keep "
                                 "leaves them sorted (Ctrl+Z still takes them back later).")
                : QStringLiteral("Undo it moves the rest back too; Keep leaves the files where "
                                 "they are (Ctrl+Z still takes the rest back later)."));
        QPushButton *undoIt = box.addButton(QStringLiteral("Undo it"), QMessageBox::AcceptRole);
        undoIt->setObjectName(QStringLiteral("cmdUndoIt"));
        // The only button with the reject role, which makes it the one Esc stands for.
        QPushButton *keep = box.addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
        keep->setObjectName(QStringLiteral("cmdKeep"));
        // Enter pressed without reading changes the least: it keeps.
        box.setDefaultButton(keep);
        box.exec();
        // Closing the box counts as Keep, like Esc.
        const bool undoing = box.clickedButton() == undoIt;
        bool runLeft = false;
        // Settling comes before either callback, for runLeft decides between them. "Undo it" with
        // something left calls undo, with nothing left shown. Keep calls shown for a run, but
        // neither callback for a stopped undo.
        const OrganizeReport putBack = session.history().settleUnfinished(
            run, undoing ? UnfinishedRun::Choice::Undo : UnfinishedRun::Choice::Keep, worker,
            &runLeft);
        // An unreadable record names no run to take back, and a run that settling took back
        // whole leaves none: the newest other one is not it.
        if (undoing && runLeft)
            undo(putBack);
        else if (run.kind() != UnfinishedRun::Kind::Unreadable &&
                 (undoing || run.kind() == UnfinishedRun::Kind::Run))
            shown(putBack);
    }
}
