// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/clashoffers.h"

#include "accounttext.h"
#include "run/runaccount.h"
#include "run/runcontroller.h"
#include "sortingsession.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// Acts on the two offers the run's account makes for files whose names were taken. Both clicks
// start from the report the account holds. The trash offer asks first, hands the identical files
// to the session, then tells the window what changed and shows the corrected report. Keeping both
// goes to the run controller, whose run shows an account of its own. The run controller is the
// QObject parent, so it owns this object.
ClashOffers::ClashOffers(SortingSession &session, Shell &shell, RunController *runs,
                         RunAccount *account, Shown shown)
    : QObject(runs), m_session(session), m_shell(shell), m_runs(runs), m_account(account),
      m_shown(std::move(shown))
{
    setObjectName(QStringLiteral("clashOffers"));
    connect(account, &RunAccount::trashCopiesClicked, this, &ClashOffers::trashIdenticalCopies);
    connect(account, &RunAccount::keepBothClicked, this, &ClashOffers::keepBoth);
}

void ClashOffers::trashIdenticalCopies()
{
    // A copy, since its count and its list of identical files change below before it is shown
    // again.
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
    // A handler given to setAsk() takes the place of the box; a no leaves the files and the
    // account as they were.
    if (!(m_ask ? m_ask(title, text) : askWithBox(title, text)))
        return;
    // Added to what the report already counts, so that the account covers the run and this step
    // together.
    report.copiesTrashed += m_session.trashIdenticalCopies(m_shell, report.identical);
    // The offer is made once: what stayed is told and shows again in the file list. The
    // window shows the source folder afresh, as after a deletion.
    report.identical.clear();
    SortingSession::Changed changed;
    changed.files = changed.browser = true;
    if (m_shown)
        m_shown(changed);
    m_account->showReport(report, m_session.canUndo());
}

void ClashOffers::keepBoth()
{
    // A copy here too: the run may put its own report into the account before keepBoth() returns.
    const OrganizeReport report = m_account->report();
    // The run shows the lists; the counts are the window's.
    if (!report.different.empty() && m_runs->keepBoth(report) && m_shown)
        m_shown({});
}

bool ClashOffers::askWithBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton,
                    m_account->strip()->window());
    box.setObjectName(QStringLiteral("trashCopiesQuestion"));
    QPushButton *yes = box.addButton(QStringLiteral("Move to the trash"), QMessageBox::YesRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.exec();
    // Cancel, Esc and closing the box all come out as no.
    return box.clickedButton() == yes;
}
