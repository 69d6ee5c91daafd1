/*
 * Lists past runs in a modal dialog and reports whether the user chose to undo. The constructor
 * makes one row per summary, in the order given, and enables the undo button when at least one run
 * still has files left. The buttons only close the dialog as accepted or rejected; askToUndo()
 * turns that result into a bool, and the undo itself is up to its caller.
 */
#include "runhistorywindow.h"

#include "accounttext.h"
#include "nativepath.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

RunHistoryWindow::RunHistoryWindow(const std::vector<RunJournal::Summary> &runs, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("Runs"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lsvRuns"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Source"),
                             QStringLiteral("Destination"), QStringLiteral("Files moved"),
                             QStringLiteral("Undone")});
    bool undoable = false;
    for (const RunJournal::Summary &run : runs) {
        QString undone;
        // Of 10 files moved, 0 left reads "yes", 4 left "4 of 10 left" and 10 left "no". Zero is
        // tested first, so a run that moved nothing reads "yes".
        if (run.left == 0)
            undone = QStringLiteral("yes");
        else if (run.left < run.moved)
            undone = QStringLiteral("%1 of %2 left").arg(countText(run.left), countText(run.moved));
        else
            undone = QStringLiteral("no");
        undoable = undoable || run.left > 0;
        auto *item = new QTreeWidgetItem(
            m_list, {QLocale().toString(run.started, QLocale::ShortFormat), displayName(run.source),
                     displayName(run.destination), countText(run.moved), undone});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The two folders share the room left; a long path loses its middle.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all columns, which would otherwise overwrite these two modes.
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    // A stretched last column would take room from the two folders.
    m_list->header()->setStretchLastSection(false);
    m_list->setTextElideMode(Qt::ElideMiddle);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_undo = buttons->addButton(QStringLiteral("&Undo the newest"), QDialogButtonBox::AcceptRole);
    m_undo->setObjectName(QStringLiteral("cmdUndoRun"));
    m_undo->setEnabled(undoable);
    // The undo button's AcceptRole ends in accepted, Close in rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(720, 300);
}

bool RunHistoryWindow::askToUndo(const std::vector<RunJournal::Summary> &runs, QWidget *parent)
{
    RunHistoryWindow window(runs, parent);
    return window.exec() == QDialog::Accepted;
}
