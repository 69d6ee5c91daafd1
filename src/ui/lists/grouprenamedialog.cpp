// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/grouprenamedialog.h"
#include "accessiblenames.h"
#include "readablecolours.h"

#include "organizer.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Checks a group's new name at each change of the text, with one static rule, problemWith(),
// deciding both the message shown and whether the "Rename" button works. The constructor builds
// the widgets, connects the field to check() and runs it once by hand. The caller reads name()
// after the dialog is accepted, and can put a name from elsewhere to problemWith() without a
// dialog, as FileListActions::renameGroup() does.
GroupRenameDialog::GroupRenameDialog(const QString &group, int files, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgRenameGroup"));
    setWindowTitle(QStringLiteral("Rename group"));

    auto *prompt = new QLabel(
        files == 1 ? QStringLiteral("New name of the group \u201c%1\u201d (1 file):").arg(group)
                   : QStringLiteral("New name of the group \u201c%1\u201d (%2 files):")
                         .arg(group)
                         .arg(files),
        this);
    // Plain text, so that a group name with markup in it, such as "<b>", shows as it is written.
    prompt->setTextFormat(Qt::PlainText);
    m_txtName = new QLineEdit(group, this);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtName->selectAll();
    prompt->setBuddy(m_txtName);

    m_lblProblem = new QLabel(this);
    m_lblProblem->setObjectName(QStringLiteral("lblProblem"));
    m_lblProblem->setTextFormat(Qt::PlainText);
    m_lblProblem->setWordWrap(true);
    QPalette pal = m_lblProblem->palette();
    pal.setColor(QPalette::WindowText, ReadableColours::alert(pal));
    m_lblProblem->setPalette(pal);

    auto *note = new QLabel(QStringLiteral("The grouping buttons and the slider name the groups "
                                           "afresh, this one too."),
                            this);
    note->setWordWrap(true);
    // Of lesser weight than the prompt, but not greyed as a disabled control: it is read.
    QPalette notePal = note->palette();
    notePal.setColor(QPalette::WindowText, ReadableColours::mutedOnWindow(notePal));
    note->setPalette(notePal);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("Rename"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_txtName);
    layout->addWidget(m_lblProblem);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    connect(m_txtName, &QLineEdit::textChanged, this, &GroupRenameDialog::check);
    // The field got its text before the connection was made, so the first check is run here; it
    // needs m_lblProblem and m_ok to exist already.
    check();
    AccessibleNames::apply(this);
}

// The text exactly as typed: spaces at either end are kept.
QString GroupRenameDialog::name() const
{
    return m_txtName->text();
}

QString GroupRenameDialog::problem() const
{
    return m_lblProblem->text();
}

// Gives an empty string for a usable name, otherwise the sentence to show. The list of forbidden
// characters follows the platform: "/" alone where that is the separator, and "/", "\" and ":" on
// Windows.
QString GroupRenameDialog::problemWith(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Type the group's new name.");
    if (isGroupFolderName(name))
        return {};
    // The rule itself is isGroupFolderName's; this only tells it.
    QString forbidden = QStringLiteral("\u201c/\u201d");
    if (QDir::separator() != u'/')
        forbidden += QStringLiteral(", \u201c%1\u201d").arg(QDir::separator());
#ifdef Q_OS_WIN
    forbidden += QStringLiteral(", \u201c:\u201d");
#endif
    return QStringLiteral("A group is the name of one folder: it cannot hold %1 or a NUL "
                          "character, and cannot be \u201c.\u201d or \u201c..\u201d.")
        .arg(forbidden);
}

// Text and button are set before the early return, because one problem can replace another while
// the label stays visible, as when an empty field becomes "..".
void GroupRenameDialog::check()
{
    const QString problem = problemWith(name());
    m_lblProblem->setText(problem);
    const bool shown = !problem.isEmpty();
    m_ok->setEnabled(!shown);
    // isVisibleTo() tells whether the label would show along with the dialog; isVisible() would be
    // false for it until the dialog itself is on screen.
    if (m_lblProblem->isVisibleTo(this) == shown)
        return;
    m_lblProblem->setVisible(shown);
    // The message takes two lines or more: the dialog grows to show them, and shrinks after.
    if (isVisible())
        adjustSize();
}
