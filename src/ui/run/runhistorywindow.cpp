// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runhistorywindow.h"
#include "accessiblenames.h"

#include "accounttext.h"
#include "nativepath.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds a table of runs, one row each with its own Undo button, and works out which button, if
// any, is live. Each refresh goes through showRuns, which empties the table and fills it again;
// the runs and undo state it keeps let setBusy repeat that with only the busy state changed. A
// click undoes nothing here but goes out as undoRequested. The column order must match both the
// header labels and the texts given to each row.
enum Column
{
    DateColumn,
    SourceColumn,
    DestinationColumn,
    MovedColumn,
    UndoneColumn,
    UndoColumn
};

} // namespace

RunHistoryWindow::RunHistoryWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("Runs"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lsvRuns"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // Nothing to select: the rows' only action is their Undo button, which Tab reaches.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Source"),
                             QStringLiteral("Destination"), QStringLiteral("Files moved"),
                             QStringLiteral("Undone"), QString()});
    // The two folders share the room left; a long path loses its middle.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The call without a column sets every section, so these two exceptions must follow it, and
    // the header labels must come first for the columns to exist.
    m_list->header()->setSectionResizeMode(SourceColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(DestinationColumn, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    m_list->setTextElideMode(Qt::ElideMiddle);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(820, 320);
    AccessibleNames::apply(this);
}

void RunHistoryWindow::showRuns(const std::vector<RunJournal::Summary> &runs, bool canUndo,
                                bool busy)
{
    // setBusy passes m_runs itself, which needs no copying.
    if (&runs != &m_runs)
        m_runs = runs;
    m_canUndo = canUndo;
    // The old buttons go with their rows, so a pointer from undoButton does not outlast a refresh.
    m_list->clear();
    // Newer runs not yet undone, counted down the list: an older run waits for them.
    int pending = 0;
    // With canUndo set and no run elsewhere, left values of 0, 3 and 2 give: nothing to undo, the
    // next undo, then a row waiting for one newer run. A fourth row with files left would find
    // pending at 2 and name that count.
    for (const RunJournal::Summary &run : runs) {
        auto *item = new QTreeWidgetItem(
            m_list, {QLocale().toString(run.started, QLocale::ShortFormat), displayName(run.source),
                     displayName(run.destination), countText(run.moved), undoneText(run)});
        item->setTextAlignment(MovedColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(SourceColumn, displayName(run.source));
        item->setToolTip(DestinationColumn, displayName(run.destination));

        auto *undo = new QPushButton(QStringLiteral("Undo"), m_list);
        undo->setObjectName(QStringLiteral("cmdUndoRun"));
        // The newest run not yet undone is the one the session takes back next.
        const bool next = !run.elsewhere && canUndo && run.left > 0 && pending == 0;
        undo->setEnabled(next && !busy);
        if (run.elsewhere)
            undo->setToolTip(QStringLiteral("Files are being moved in another window"));
        else if (run.left == 0)
            undo->setToolTip(run.moved == 0 ? QStringLiteral("This run moved no file")
                                            : QStringLiteral("This run is undone"));
        else if (next && busy)
            undo->setToolTip(QStringLiteral("Files are being moved"));
        else if (next)
            undo->setToolTip(run.left == 1
                                 ? QStringLiteral("Move the file of this run back (Ctrl+Z)")
                                 : QStringLiteral("Move the %1 files of this run back (Ctrl+Z)")
                                       .arg(countText(run.left)));
        else if (pending <= 1)
            undo->setToolTip(
                QStringLiteral("Runs are undone newest first: undo the newer run first"));
        else
            undo->setToolTip(QStringLiteral("Runs are undone newest first: undo the %1 newer "
                                            "runs first")
                                 .arg(countText(pending)));
        // The signal names no run, so only the row whose turn it is may raise it. It is connected
        // even while busy, as a disabled button sends no clicks.
        if (next)
            connect(undo, &QPushButton::clicked, this, &RunHistoryWindow::undoRequested);
        m_list->setItemWidget(item, UndoColumn, undo);
        // Counted after the row's own button is settled, so a run never waits for itself. Runs
        // with nothing left, or worked on elsewhere, do not hold up older ones.
        if (run.left > 0 && !run.elsewhere)
            ++pending;
    }
}

void RunHistoryWindow::setBusy(bool busy)
{
    showRuns(m_runs, m_canUndo, busy);
}

QPushButton *RunHistoryWindow::undoButton(int row) const
{
    return qobject_cast<QPushButton *>(m_list->itemWidget(m_list->topLevelItem(row), UndoColumn));
}
