// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "commands.h"

#include "groupingmode.h"

#include <QAbstractButton>
#include <QAction>

#include <vector>

namespace {

// Builds the table in three parts whose order is the order of all(): the fixed toolbar commands,
// one command per grouping mode, then the rest. Whatever is added here must keep that order, since
// callers walk the table as it stands.
std::vector<Command> makeTable()
{
    using Id = Command::Id;
    using Where = Command::Where;
    std::vector<Command> t{
        {.id = Id::Source,
         .objectName = QStringLiteral("actSource"),
         .key = QStringLiteral("Source"),
         .text = QStringLiteral("Source"),
         .toolTip = QStringLiteral("List the files of the folder in the file browser"),
         .shortcut = QStringLiteral("Ctrl+1")},
        {.id = Id::Destination,
         .objectName = QStringLiteral("actDestination"),
         .key = QStringLiteral("Destination"),
         .text = QStringLiteral("Destination"),
         .toolTip = QStringLiteral(
             "Sort into the folder chosen in the folder tree, into its folder Frondel"),
         .shortcut = QStringLiteral("Ctrl+2")},
        // Enabled once a source and a destination are chosen (the window's "Source" and
        // "Destination").
        {.id = Id::Organizer,
         .objectName = QStringLiteral("actOrganizer"),
         .key = QStringLiteral("Move Files"),
         .text = QStringLiteral("Organizer"),
         .toolTip = QStringLiteral("Move every listed file into its group folder"),
         .shortcut = QStringLiteral("Ctrl+3")},
    };
    // These entries all share Id::GroupingMode and are told apart by key alone. They have no text,
    // so the mode's name goes into accessibleName, which is what a screen reader has for a button
    // showing only a picture.
    for (const GroupingMode &mode : GroupingMode::all())
        t.push_back({.id = Id::GroupingMode,
                     .objectName = QStringLiteral("actMode") + QString(mode.key),
                     .key = QString(mode.key),
                     .toolTip = QString(mode.toolTip),
                     .shortcut = QString(mode.shortcut),
                     .accessibleName = QString(mode.name)});
    const Command rest[] = {
        {.id = Id::About,
         .objectName = QStringLiteral("actAbout"),
         .key = QStringLiteral("about"),
         .text = QStringLiteral("About"),
         .toolTip = QStringLiteral("The program and its author"),
         .shortcut = QStringLiteral("Shift+F1")},
        {.id = Id::Help,
         .objectName = QStringLiteral("actHelp"),
         .key = QStringLiteral("help"),
         .text = QStringLiteral("Help"),
         .toolTip = QStringLiteral("How to use Frondel"),
         .shortcut = QStringLiteral("F1")},
        // Does nothing while there is nothing to take back.
        {.id = Id::Undo,
         .objectName = QStringLiteral("actUndo"),
         .text = QStringLiteral("Undo"),
         .toolTip = QStringLiteral("Take the last run back"),
         .shortcut = QStringLiteral("Ctrl+Z")},
        {.id = Id::Runs,
         .objectName = QStringLiteral("actHistory"),
         .text = QStringLiteral("Runs"),
         .toolTip = QStringLiteral("The remembered runs"),
         .shortcut = QStringLiteral("Ctrl+H")},
        {.id = Id::Cancel,
         .objectName = QStringLiteral("cmdCancel"),
         .text = QStringLiteral("Cancel"),
         .toolTip = QStringLiteral("Stop after the file in hand"),
         .shortcut = QStringLiteral("Esc"),
         .where = Where::DuringRun},
        // %1: the group's name.
        {.id = Id::RenameGroup,
         .objectName = QStringLiteral("actRenameGroup"),
         .text = QStringLiteral("Rename group \u201c%1\u201d\u2026"),
         .toolTip = QStringLiteral("Give the row's group another name"),
         .shortcut = QStringLiteral("F2"),
         .where = Where::FileList},
        // Enabled while rows are selected.
        {.id = Id::LeaveOut,
         .objectName = QStringLiteral("actLeaveOut"),
         .text = QStringLiteral("Don't move"),
         .toolTip = QStringLiteral("Leave the selected files where they are in the next run"),
         .shortcut = QStringLiteral("Ctrl+K"),
         .where = Where::FileList,
         .undoText = QStringLiteral("Move again")},
        // The list hears the key itself (PicturePreview), with Shift too; Ctrl+Space stays
        // the list's own.
        {.id = Id::Preview,
         .objectName = QStringLiteral("actPreview"),
         .text = QStringLiteral("Preview"),
         .toolTip = QStringLiteral("Show the picture of the row"),
         .shortcut = QStringLiteral("Space"),
         .where = Where::Lists},
    };
    t.insert(t.end(), std::begin(rest), std::end(rest));
    return t;
}

} // namespace

std::span<const Command> Command::all()
{
    // Built on the first call and not changed afterwards, so the span, and the references and
    // pointers that of() and ofMode() return into it, stay valid while the program runs.
    static const std::vector<Command> table = makeTable();
    return table;
}

// Returns the first entry with this id. For Id::GroupingMode that is the first mode in the table,
// whichever mode was meant; use ofMode() to find a particular one.
const Command &Command::of(Id id)
{
    for (const Command &c : all()) {
        if (c.id == id)
            return c;
    }
    // Reaching this point is undefined behaviour, not an error that can be caught. A new Id
    // therefore needs its entry in makeTable() before anything asks for it.
    Q_UNREACHABLE();
}

const Command *Command::ofMode(QStringView modeKey)
{
    for (const Command &c : all()) {
        // The id is tested as well as the key because other commands have keys too: "Source" or
        // "about" must give null here, not a command that is no mode. The comparison is
        // case-sensitive.
        if (c.id == Id::GroupingMode && c.key == modeKey)
            return &c;
    }
    return nullptr;
}

QKeySequence Command::keySequence() const
{
    // The table's keys are written in the portable form, so they are parsed as such and not in the
    // translated names a platform may show.
    return QKeySequence(shortcut, QKeySequence::PortableText);
}

QString Command::toolTipWithKey() const
{
    // Both values go in with one call to arg(), so a percent sign and digit inside the tooltip
    // would not be taken for a place to fill.
    return QStringLiteral("%1 (%2)").arg(toolTip, keySequence().toString(QKeySequence::NativeText));
}

// The parent owns the action. The text is taken as it stands: for RenameGroup it still holds %1,
// which the caller has to fill with the group's name.
QAction *Command::makeAction(QObject *parent) const
{
    auto *action = new QAction(text, parent);
    action->setObjectName(objectName);
    action->setShortcut(keySequence());
    // A widget shortcut is heard only while a widget that holds the action has the focus. F2 and
    // Ctrl+K thus act on the file list alone and leave the key free elsewhere in the window.
    action->setShortcutContext(where == Where::FileList ? Qt::WidgetShortcut : Qt::WindowShortcut);
    action->setToolTip(toolTipWithKey());
    return action;
}

// Sets no shortcut on the button: the tooltip names the key, but hearing it is left to others,
// such as the input guard during a run.
void Command::applyTo(QWidget *button) const
{
    button->setObjectName(objectName);
    // A widget that is no QAbstractButton has no caption to set, yet still gets the name and the
    // tooltip.
    if (auto *b = qobject_cast<QAbstractButton *>(button))
        b->setText(text);
    button->setToolTip(toolTipWithKey());
    // Left alone when empty, so a name the button already has is not wiped out.
    if (!accessibleName.isEmpty())
        button->setAccessibleName(accessibleName);
}
