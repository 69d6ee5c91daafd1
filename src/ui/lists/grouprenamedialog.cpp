// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/grouprenamedialog.h"
#include "accessiblenames.h"
#include "readablecolours.h"

#include "organizer.h"
#include "windowsnames.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool takesWindowsNames(bool windowsNames)
{
#ifdef Q_OS_WIN
    (void)windowsNames;
    return true;
#else
    return windowsNames;
#endif
}

} // namespace

GroupRenameDialog::GroupRenameDialog(const QString &group, int files, QWidget *parent,
                                     bool windowsNames)
    : QDialog(parent), m_windowsNames(takesWindowsNames(windowsNames))
{
    setObjectName(QStringLiteral("dlgRenameGroup"));
    setWindowTitle(QStringLiteral("Rename group"));

    auto *prompt = new QLabel(
        files == 1 ? QStringLiteral("New name of the group \u201c%1\u201d (1 file):").arg(group)
                   : QStringLiteral("New name of the group \u201c%1\u201d (%2 files):")
                         .arg(group)
                         .arg(files),
        this);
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

    m_lblHint = new QLabel(this);
    m_lblHint->setObjectName(QStringLiteral("lblHint"));
    m_lblHint->setTextFormat(Qt::PlainText);
    m_lblHint->setWordWrap(true);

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
    layout->addWidget(m_lblHint);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    connect(m_txtName, &QLineEdit::textChanged, this, &GroupRenameDialog::check);
    check();
    AccessibleNames::apply(this);
}

QString GroupRenameDialog::name() const
{
    return m_txtName->text();
}

QString GroupRenameDialog::problem() const
{
    return m_lblProblem->text();
}

QString GroupRenameDialog::hint() const
{
    return m_lblHint->text();
}

QString GroupRenameDialog::problemWith(const QString &name, bool windowsNames)
{
    if (name.isEmpty())
        return QStringLiteral("Type the group's new name.");
    if (isGroupFolderName(name)) {
        // The run's own words for a name the destination's disk would refuse.
        const QString refusal = groupNameRefusal(name, takesWindowsNames(windowsNames));
        return refusal.isEmpty() ? refusal : refusal + u'.';
    }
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

QString GroupRenameDialog::hintFor(const QString &name, bool windowsNames)
{
    if (!problemWith(name, windowsNames).isEmpty())
        return {};
    if (takesWindowsNames(windowsNames)) {
        const QString stored = windowsStoredName(name);
        if (stored != name)
            return QStringLiteral("This disk drops a name's final dots and spaces: the folder "
                                  "will be \u201c%1\u201d.")
                .arg(stored);
        return {};
    }
    // Kept by this disk, and easily missed: the open box shows a space as the last character.
    qsizetype n = name.size();
    while (n > 0 && name[n - 1] == u' ')
        --n;
    if (n == name.size())
        return {};
    return QStringLiteral("The name ends in a space: \u201c%1\u201d.")
        .arg(name.first(n) + QString(name.size() - n, QChar(0x2420)));
}

void GroupRenameDialog::check()
{
    const QString problem = problemWith(name(), m_windowsNames);
    const QString hint = hintFor(name(), m_windowsNames);
    m_lblProblem->setText(problem);
    m_lblHint->setText(hint);
    m_ok->setEnabled(problem.isEmpty());
    m_lblProblem->setVisible(!problem.isEmpty());
    m_lblHint->setVisible(!hint.isEmpty());
    fitToMessages();
}

void GroupRenameDialog::fitToMessages()
{
    // A message takes one line or several: the dialog grows to show every line of it, and
    // shrinks again after, at the width it has.
    if (!isVisible())
        return;
    layout()->activate();
    const int height = std::max(layout()->totalHeightForWidth(width()), minimumSizeHint().height());
    if (height != this->height())
        resize(width(), height);
}
