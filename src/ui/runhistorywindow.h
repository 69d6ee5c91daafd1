#pragma once

#include "runjournal.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

// The runs the program remembers (the last ten), newest first: when each began, its source
// and destination, how many files it moved and how many of them are still to take back. Undo
// takes back the newest run not yet undone: the dialog closes with Accepted and the window
// runs the undo as Ctrl+Z does.
class RunHistoryWindow : public QDialog
{
    Q_OBJECT
public:
    RunHistoryWindow(const std::vector<RunJournal::Summary> &runs, QWidget *parent);

    // Shows the runs (Ctrl+H) and returns whether the user asked for the undo.
    static bool askToUndo(const std::vector<RunJournal::Summary> &runs, QWidget *parent);

    QTreeWidget *runList() const { return m_list; }
    QPushButton *cmdUndo() const { return m_undo; }

private:
    QTreeWidget *m_list = nullptr;
    QPushButton *m_undo = nullptr;
};
