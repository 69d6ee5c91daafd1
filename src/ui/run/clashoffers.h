// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "sortingsession.h"

#include <QObject>
#include <QString>

#include <functional>

class RunAccount;
class RunController;
class Shell;

// What the run's account offers for the files a run left because their names were taken in
// their group folders. "Move the N identical copies to the trash": after one question naming
// them, the files at the source whose copies are in the group folders go to the trash through
// the shell (which does not ask again); the copies stay. "Keep both": the different files move
// in under new names ("name (2).jpg"), as a part of the run that its undo takes back.
class ClashOffers : public QObject
{
    Q_OBJECT
public:
    // What changed on disk, for the window to show: the lists and browsers that need it, and
    // the counts.
    using Shown = std::function<void(const SortingSession::Changed &changed)>;
    ClashOffers(SortingSession &session, Shell &shell, RunController *runs, RunAccount *account,
                Shown shown);

    // The question before the originals go: its text; true for yes. A message box by
    // default; tests answer it themselves.
    using Ask = std::function<bool(const QString &title, const QString &text)>;
    void setAsk(Ask ask) { m_ask = std::move(ask); }

    void trashIdenticalCopies();
    void keepBoth();

private:
    bool askWithBox(const QString &title, const QString &text);

    SortingSession &m_session;
    Shell &m_shell;
    RunController *m_runs;
    RunAccount *m_account;
    Shown m_shown;
    Ask m_ask;
};
