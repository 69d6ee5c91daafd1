// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class FileList;
class ListPane;
class QMenu;

// What the file list offers on its rows beyond the window's keys, from its context menu and a
// key each: "Rename group..." (F2) gives every row of the group a new name; "Don't move"
// (Ctrl+K, "keep") marks the selected rows so the run leaves their files where they are, and
// on rows that are all marked takes the mark off again.
class FileListActions : public QObject
{
    Q_OBJECT
public:
    FileListActions(ListPane &lists, FileList &files, QObject *parent = nullptr);

    // Asks for a new name of row's group (rows from 0) and gives it to every row that has the
    // group. Returns whether any row changed.
    bool renameGroup(int row);
    // Marks the selected rows "Don't move", or takes the mark off when every one has it.
    // Returns whether they are marked now.
    bool toggleLeftOut();

    // How the new name is asked for: the group, its number of files; no name for "Cancel".
    // A GroupRenameDialog by default; tests answer it themselves.
    using AskName = std::function<std::optional<QString>(const QString &group, int files)>;
    void setAskName(AskName ask) { m_askName = std::move(ask); }

    // The context menu for the row at pos in the list's viewport, shown without waiting for
    // it; nothing on a place with no row.
    QMenu *showMenu(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> askWithDialog(const QString &group, int files);

    ListPane &m_lists;
    FileList &m_files;
    AskName m_askName;
    QMenu *m_menu = nullptr;
};
