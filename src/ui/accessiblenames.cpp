// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "accessiblenames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QWidget>

namespace AccessibleNames {

namespace {

// One row of the table. Both pointers refer to string literals, which live as long as the program,
// so nothing here is owned or freed.
struct Entry
{
    // Set in each row of the table; name() converts it without testing for null.
    const char *name;
    // Null where a row gives {}, which name() checks before converting it.
    const char *description;
};

// The keys are object names, matched exactly and with case. A control renamed at its
// setObjectName() without its key here is no longer found, and nothing reports it.
const QHash<QString, Entry> &table()
{
    // Built at the first call and shared from then on. name() calls table() twice and compares the
    // iterators, which is valid only because both come from this one hash.
    static const QHash<QString, Entry> entries{
        {QStringLiteral("Drive1"),
         {"Drive", "The drive or volume whose folders the folder browser shows"}},
        {QStringLiteral("Dir1"),
         {"Folders", "The folder browser: the folder to sort, or the one its groups go into"}},
        {QStringLiteral("File1"), {"Files in the folder", "The files of the chosen folder"}},
        {QStringLiteral("lsvMain"),
         {"File list",
          "Each file of the source folder with its path and the group folder it goes to"}},
        {QStringLiteral("trvOutDir"),
         {"Destination folders", "The group folders of the destination and their file counts"}},
        {QStringLiteral("runStrip"), {"Run", "The progress of the run"}},
        {QStringLiteral("prbMove"), {"Progress", "How far the run has got"}},
        {QStringLiteral("lblRunCount"), {"Files done", {}}},
        {QStringLiteral("lblRunFile"), {"File in hand", {}}},
        {QStringLiteral("runAccount"), {"Account of the run", {}}},
        {QStringLiteral("lblAccount"), {"Account", "What the run moved, left and could not move"}},
        {QStringLiteral("lstRunDetails"),
         {"Details of the run", "Each file the run left or could not move, with the reason"}},
        {QStringLiteral("cmdTrashCopies"),
         {"Move the identical copies to the trash",
          "The files whose identical copies are already in their group folders go to the trash"}},
        {QStringLiteral("cmdAccountClose"), {"Close the account", {}}},
        {QStringLiteral("accountOffers"), {"Names already taken", {}}},
        {QStringLiteral("lsvRuns"),
         {"Remembered runs", "The last runs, newest first: when, from where, to where, undone"}},
        {QStringLiteral("frmPreview"), {"Preview", {}}},
        {QStringLiteral("lblPicture"), {"Picture", {}}},
        {QStringLiteral("lblInfo"), {"About the picture", "Its name, size and place in the list"}},
        {QStringLiteral("txtName"), {"New group name", {}}},
        {QStringLiteral("lblProblem"), {"Why the name cannot be used", {}}},
        {QStringLiteral("stbMainPanel1"), {"Status", {}}},
        {QStringLiteral("stbMainPanel2"), {"Source files", {}}},
        {QStringLiteral("stbMainPanel3"), {"Destination paths", {}}},
        {QStringLiteral("Text1"), {"Help text", {}}},
        {QStringLiteral("Picture1"), {"Frondel's picture", {}}},
    };
    return entries;
}

// Fills in only what is still empty, so texts set earlier stay and a second pass changes nothing.
// As a label, lblRunCount gets the description "Files done", and lblAccount gets "Account: What
// the run moved, left and could not move".
void name(QWidget *w)
{
    const auto it = table().constFind(w->objectName());
    // A control without a row, or without an object name, is left as it is.
    if (it == table().constEnd())
        return;
    const QString what = QString::fromUtf8(it->name);
    const QString more = it->description ? QString::fromUtf8(it->description) : QString();
    if (qobject_cast<QLabel *>(w)) {
        // A label's name is its text, which is what there is to hear: what the label is
        // for goes into its description.
        if (w->accessibleDescription().isEmpty())
            w->setAccessibleDescription(more.isEmpty() ? what : what + QStringLiteral(": ") + more);
        return;
    }
    if (w->accessibleName().isEmpty())
        w->setAccessibleName(what);
    // Tested apart from the name: a control that brought its own name can still take its
    // description from the table.
    if (!more.isEmpty() && w->accessibleDescription().isEmpty())
        w->setAccessibleDescription(more);
}

} // namespace

// The drop-downs come last because their lists build on the names given just before: Drive1 is
// named "Drive", so its list becomes "Drive choices". Controls made after this call need another
// one.
void apply(QWidget *root)
{
    // findChildren() leaves out root itself, so it is named separately.
    name(root);
    for (QWidget *w : root->findChildren<QWidget *>())
        name(w);
    // A drop-down's list is a list of its own to a screen reader.
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        if (combo->view() && combo->view()->accessibleName().isEmpty())
            combo->view()->setAccessibleName(QStringLiteral("%1 choices")
                                                 .arg(combo->accessibleName().isEmpty()
                                                          ? combo->objectName()
                                                          : combo->accessibleName()));
}

} // namespace AccessibleNames
