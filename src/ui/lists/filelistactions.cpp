// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/filelistactions.h"

#include "commands.h"

#include "filelist.h"
#include "lists/grouprenamedialog.h"
#include "lists/listpane.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

// Turns keys and context-menu choices on the file list into two changes of the FileList: a group
// renamed, or rows marked as left out. The constructor hooks the view's key events and menu
// requests, and both ways end in renameGroup() or toggleLeftOut(), which change the FileList first
// and then have the view refreshed. The new name comes through m_askName, a dialog unless
// setAskName() replaces it. The ListPane and the FileList are held by reference and must outlive
// this object.
FileListActions::FileListActions(ListPane &lists, FileList &files, QObject *parent)
    : QObject(parent), m_lists(lists), m_files(files)
{
    setObjectName(QStringLiteral("fileListActions"));
    QTreeView *view = m_lists.lsvMain();
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &FileListActions::showMenu);
    m_askName = [this](const QString &group, int files) { return askWithDialog(group, files); };
}

bool FileListActions::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const bool leaveOut =
        QKeySequence(ke->keyCombination()) == Command::of(Command::Id::LeaveOut).keySequence();
    // Qt sends ShortcutOverride ahead of the key itself; once accepted, the key arrives as a plain
    // KeyPress and reaches the toggle below.
    if (type == QEvent::ShortcutOverride) {
        // The list's own key, while the list has the focus, before any shortcut of the window.
        if (leaveOut)
            ke->accept();
        return false;
    }
    if (QKeySequence(ke->keyCombination()) == Command::of(Command::Id::RenameGroup).keySequence()) {
        const int row = m_lists.selectedFileRow();
        if (row >= 0)
            renameGroup(row);
        // The key is used up even with no row selected, so the view does not act on it in its own
        // way.
        return true;
    }
    if (leaveOut) {
        toggleLeftOut();
        return true;
    }
    return false;
}

bool FileListActions::toggleLeftOut()
{
    const std::vector<int> rows = m_lists.selectedFileRows();
    if (rows.empty())
        return false;
    // A mixed selection is marked first: with rows 2 and 5 selected and only 2 marked, all is
    // false and both get the mark; the next call finds both marked and clears them.
    const bool all =
        std::all_of(rows.begin(), rows.end(), [this](int r) { return m_files.isLeftOut(r); });
    m_files.setLeftOut(rows, !all);
    // Every column of the rows shows the mark.
    m_lists.lsvMain()->viewport()->update();
    return !all;
}

QMenu *FileListActions::showMenu(const QPoint &pos)
{
    QTreeView *view = m_lists.lsvMain();
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return nullptr;
    const int row = index.row();
    if (!m_menu) {
        m_menu = new QMenu(view);
        m_menu->setObjectName(QStringLiteral("mnuFileList"));
    }
    // One menu serves every request, so the entries made for the last row go before new ones are
    // added.
    m_menu->clear();
    // The keys are shown only; they reach the list itself (eventFilter()).
    const Command &renameCommand = Command::of(Command::Id::RenameGroup);
    QAction *rename = renameCommand.makeAction(m_menu);
    rename->setText(renameCommand.text.arg(m_files.row(row).group));
    m_menu->addAction(rename);
    // Renaming acts on the row under the pointer, captured by value, while the mark below acts on
    // the whole selection.
    connect(rename, &QAction::triggered, this, [this, row] { renameGroup(row); });

    const std::vector<int> selected = m_lists.selectedFileRows();
    // std::all_of is true for an empty range; without the first test an empty selection would show
    // the undo text.
    const bool all =
        !selected.empty() && std::all_of(selected.begin(), selected.end(),
                                         [this](int r) { return m_files.isLeftOut(r); });
    const Command &leaveOutCommand = Command::of(Command::Id::LeaveOut);
    QAction *leaveOut = leaveOutCommand.makeAction(m_menu);
    if (all)
        leaveOut->setText(leaveOutCommand.undoText);
    m_menu->addAction(leaveOut);
    leaveOut->setEnabled(!selected.empty());
    connect(leaveOut, &QAction::triggered, this, &FileListActions::toggleLeftOut);
    m_menu->popup(view->viewport()->mapToGlobal(pos));
    return m_menu;
}

bool FileListActions::renameGroup(int row)
{
    if (row < 0 || row >= m_files.count())
        return false;
    // A copy, not a reference: the row's own group is overwritten by the renaming, which still
    // needs the old name.
    const QString group = m_files.row(row).group;
    const auto &rows = m_files.rows();
    const int count = int(std::count_if(rows.begin(), rows.end(),
                                        [&](const FileRow &r) { return r.group == group; }));
    const std::optional<QString> name = m_askName(group, count);
    // The name is checked once more: an answer from elsewhere than the dialog is held to the
    // same rule.
    if (!name || *name == group || !GroupRenameDialog::problemWith(*name).isEmpty())
        return false;
    m_files.renameGroup(group, *name);
    m_lists.fileGroupsChanged();
    return true;
}

// Blocks until the dialog closes; closing it by Escape counts as "Cancel" and gives no name.
std::optional<QString> FileListActions::askWithDialog(const QString &group, int files)
{
    GroupRenameDialog dialog(group, files, m_lists.lsvMain()->window());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}
