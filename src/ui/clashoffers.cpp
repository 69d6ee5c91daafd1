/*
 * Answers the two offers that the run's account makes about files whose names were already taken
 * in their group folder. The account's signals start both paths. The copies path asks the user,
 * trashes through the session, then corrects the report and hands it back to the account. The
 * keep-both path passes the report on to the run code.
 */
#include "clashoffers.h"

#include "accounttext.h"
#include "runaccount.h"
#include "runinwindow.h"
#include "sortingsession.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

ClashOffers::ClashOffers(SortingSession &session, Shell &shell, RunInWindow *runs,
                         RunAccount *account, QWidget *window)
    : QObject(window), m_session(session), m_shell(shell), m_runs(runs), m_account(account),
      m_window(window)
{
    setObjectName(QStringLiteral("clashOffers"));
    connect(account, &RunAccount::trashCopiesClicked, this, &ClashOffers::trashIdenticalCopies);
    connect(account, &RunAccount::keepBothClicked, this, &ClashOffers::keepBoth);
}

void ClashOffers::trashIdenticalCopies()
{
    // A copy of the account's report, changed below and then shown in place of the old one. A
    // click that comes while a run works, or with no copies left to offer, does nothing.
    OrganizeReport report = m_account->report();
    if (report.identical.empty() || m_runs->running())
        return;
    QStringList names;
    for (const NameClash &c : report.identical)
        names << c.fileName;
    const int n = int(names.size());
    const QString text =
        (n == 1 ? QStringLiteral("Move this file to the trash? An identical copy of it is in its "
                                 "group folder and stays there.")
                : QStringLiteral("Move these %1 files to the trash? An identical copy of each is "
                                 "in its group folder and stays there.")
                      .arg(countText(n))) +
        QStringLiteral("\n\n") + shortNameList(names);
    const QString title = QStringLiteral("Identical copies");
    // m_ask, when set, answers in place of the message box; either way the same title and text are
    // used.
    if (!(m_ask ? m_ask(title, text) : askWithBox(title, text)))
        return;
    // Added to the count, not assigned, so copies trashed earlier for this report stay counted.
    report.copiesTrashed += m_session.trashIdenticalCopies(m_shell, report.identical);
    // What the user did while the trash worked is dropped, as after a deletion.
    RunInWindow::dropInputMeanwhile();
    // The offer is made once: what stayed is told and shows again in the file list.
    report.identical.clear();
    m_runs->listsChanged();
    m_account->showReport(report, m_session.canUndo());
}

void ClashOffers::keepBoth()
{
    const OrganizeReport report = m_account->report();
    if (!report.different.empty())
        m_runs->keepBoth(m_session, report);
}

bool ClashOffers::askWithBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_window);
    box.setObjectName(QStringLiteral("trashCopiesQuestion"));
    QPushButton *yes = box.addButton(QStringLiteral("Move to the trash"), QMessageBox::YesRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.exec();
    // The clicked button is compared because exec() gives no standard button value for a button
    // added by text and role. Cancel, Esc and closing the box all count as no.
    return box.clickedButton() == yes;
}
