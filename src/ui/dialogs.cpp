// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "dialogs.h"

#include "desktopshell.h"
#include "nativepath.h"

#include <QMessageBox>

MessageBoxSink::MessageBoxSink(QWidget *parent) : m_parent(parent) {}

// Returns only when the user has closed the box, so the caller's next step waits for that.
void MessageBoxSink::showMessage(const QString &text, const QString &title)
{
    // Names in a message may hold escaped bytes; they show as replacement characters.
    QMessageBox box(QMessageBox::NoIcon, title, shownText(text), QMessageBox::Ok, m_parent);
    box.exec();
}

// With seven files the names are the first five and then "... and 2 more"; with five or fewer each
// is listed and no such line follows.
TrashQuestion trashQuestion(const std::vector<std::filesystem::path> &files)
{
    // Enough names to recognise the selection; the rest are counted.
    constexpr size_t NamesShown = 5;
    TrashQuestion q;
    if (files.size() == 1) {
        q.title = QStringLiteral("Delete File");
        q.text = QStringLiteral("Are you sure you want to move this file to the trash?");
        // Both names are filled in by one call, so a file name that itself contains "%1" is shown
        // as it is.
        q.names = QStringLiteral("%1\nin %2")
                      .arg(displayName(files.front().filename()),
                           displayName(files.front().parent_path()));
        return q;
    }
    q.title = QStringLiteral("Delete Multiple Items");
    q.text = QStringLiteral("Are you sure you want to move these %1 items to the trash?")
                 .arg(files.size());
    QStringList names;
    for (size_t i = 0; i < files.size() && i < NamesShown; ++i)
        names << displayName(files[i].filename());
    if (files.size() > NamesShown)
        names << QStringLiteral("... and %1 more").arg(files.size() - NamesShown);
    q.names = names.join(u'\n');
    return q;
}

// Both callbacks keep the bare parent pointer and use it whenever the shell asks or reports, so
// the parent must outlive the shell.
std::unique_ptr<Shell> makeDesktopShell(QWidget *parent)
{
    auto confirm = [parent](const std::vector<std::filesystem::path> &files) {
        const TrashQuestion q = trashQuestion(files);
        QMessageBox box(QMessageBox::Question, q.title, q.text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setObjectName(QStringLiteral("trashQuestion"));
        box.setInformativeText(q.names);
        box.setDefaultButton(QMessageBox::Yes);
        // Enter answers Yes, the default button. Esc or closing the box gives No, so files go to
        // the trash only on a plain Yes.
        return box.exec() == QMessageBox::Yes;
    };
    auto report = [parent](const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, oopsTitle(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    return std::make_unique<DesktopShell>(confirm, report);
}
