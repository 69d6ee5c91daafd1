/*
 * Lets the user rename a group from the file list, by F2 or by the context menu. Both ways end in
 * renameGroup(), which asks for the name, checks it, changes the file list and then tells the list
 * pane that the groups changed.
 */
#include "filelistactions.h"

#include "filelist.h"
#include "grouprenamedialog.h"
#include "listpane.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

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
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
        const int row = m_lists.selectedFileRow();
        if (row >= 0)
            renameGroup(row);
        // F2 is used up even when no row is selected, so the view never acts on it itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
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
    // The one menu is reused. Clearing it deletes the old action, which it owns, and with it the
    // connection that held the row of the previous opening.
    m_menu->clear();
    QAction *rename = m_menu->addAction(
        QStringLiteral("Rename group \u201c%1\u201d\u2026").arg(m_files.row(row).group));
    rename->setObjectName(QStringLiteral("actRenameGroup"));
    rename->setShortcut(Qt::Key_F2); // shown only; F2 reaches the list itself
    rename->setShortcutContext(Qt::WidgetShortcut);
    connect(rename, &QAction::triggered, this, [this, row] { renameGroup(row); });
    // popup() returns at once, so the menu has to live on after this method; the view owns it. The
    // row may be out of range by the time the entry is chosen, which renameGroup() checks.
    m_menu->popup(view->viewport()->mapToGlobal(pos));
    return m_menu;
}

bool FileListActions::renameGroup(int row)
{
    if (row < 0 || row >= m_files.count())
        return false;
    // A copy, because the name is still needed while the rows that hold it are being renamed.
    const QString group = m_files.row(row).group;
    const auto &rows = m_files.rows();
    // Every row of the group is counted, not just the selected one, since the rename affects them
    // all; the count is passed to the question.
    const int count = int(std::count_if(rows.begin(), rows.end(),
                                        [&](const FileRow &r) { return r.group == group; }));
    const std::optional<QString> name = m_askName(group, count);
    // The name is checked once more: an answer from elsewhere than the dialog is held to the
    // same rule.
    if (!name || *name == group || !GroupRenameDialog::problemWith(*name).isEmpty())
        return false;
    // The data changes first and the pane is told second, so that views read the new names.
    m_files.renameGroup(group, *name);
    m_lists.fileGroupsChanged();
    return true;
}

std::optional<QString> FileListActions::askWithDialog(const QString &group, int files)
{
    GroupRenameDialog dialog(group, files, m_lists.lsvMain()->window());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}
