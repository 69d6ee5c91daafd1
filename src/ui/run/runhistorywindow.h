// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runjournal.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

// The runs the program remembers (the last ten), newest first: when each began, its source
// and destination, how many files it moved and how many of them are still to take back. Runs
// are taken back newest first: only the newest run not yet undone has a live "Undo"; an older
// one becomes undoable once every newer one is undone. A click asks for that undo
// (undoRequested), which the window runs as Ctrl+Z does; the list stays open and is shown
// afresh after every run and undo. Not modal: the window's run strip and Cancel stay at hand.
class RunHistoryWindow : public QDialog
{
    Q_OBJECT
public:
    explicit RunHistoryWindow(QWidget *parent);

    // Lists runs (newest first); canUndo: the session has the newest of them not yet undone
    // to take back; busy: a run or undo works, so no undo may start.
    void showRuns(const std::vector<RunJournal::Summary> &runs, bool canUndo, bool busy);
    // The same runs, with no undo to start while busy (a run began or ended).
    void setBusy(bool busy);

    QTreeWidget *runList() const { return m_list; }
    // The "Undo" button of a row of the list.
    QPushButton *undoButton(int row) const;

signals:
    // "Undo" on the row of the newest run not yet undone.
    void undoRequested();

private:
    QTreeWidget *m_list = nullptr;
    std::vector<RunJournal::Summary> m_runs;
    bool m_canUndo = false;
};
