// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QKeySequence>
#include <QString>

#include <span>

class QAction;
class QObject;
class QWidget;

// One command of the window with what the user sees of it: its text, its key, its tooltip,
// its accessible name and where it acts. all() is the one table of them (the grouping modes
// come from their own table, GroupingMode::all()); the toolbar, the file list's context menu,
// the run's wing and the README's key list take them from here.
struct Command
{
    enum class Id
    {
        Source,
        Destination,
        Organizer,
        GroupingMode, // one per grouping mode
        About,
        Help,
        Undo,
        Runs,
        Cancel,
        RenameGroup,
        LeaveOut,
        Preview,
    };
    // Where the command acts, and so where its key is heard.
    enum class Where
    {
        Window,    // the main window, between runs
        DuringRun, // while a run works (its input guard hears the key)
        FileList,  // on the selected rows of the file list, which has the focus
        Lists,     // on the current row of the file list or the file browser, with the focus
    };

    Id id;
    QString objectName;     // of its action
    QString key;            // what the toolbar's handlers are given
    QString text;           // the caption; empty for a button that shows only a picture
    QString toolTip;        // what it does; the tooltip adds the key
    QString shortcut;       // in the portable form of a key sequence ("Ctrl+1")
    QString accessibleName; // for a button without a caption
    Where where = Where::Window;
    // The text while the command would take back what it did ("Move again"), if it has one.
    QString undoText;

    QKeySequence keySequence() const;
    // "What it does (Ctrl+1)", the key in the platform's form.
    QString toolTipWithKey() const;
    // An action with the command's name, text, keys and tooltip; its keys are heard where
    // the command acts.
    QAction *makeAction(QObject *parent) const;
    // The same on a button that is no action's (Cancel).
    void applyTo(QWidget *button) const;

    // Every command, in the order of the toolbar and then of the rest.
    static std::span<const Command> all();
    static const Command &of(Id id);
    // The command of a grouping mode's button key; null for any other key.
    static const Command *ofMode(QStringView modeKey);
};
