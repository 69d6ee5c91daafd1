// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "backgroundwork.h"
#include "organizeobserver.h"
#include "run/runhistorywindow.h"
#include "runmonitor.h"
#include "runreport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BrowserPane;
class InputGuard;
class ListPane;
class MoveRun;
class QMessageBox;
class QWidget;
class RunAccount;
class RunProgress;
class SortingSession;
class StoppableFileSystem;

// The window's side of an organize run and of its undo: the moves and the reading back of
// both lists on a thread of their own with the window live, every control but Cancel looking
// disabled and every input of the window but Cancel and Esc kept away meanwhile and dropped
// afterwards, then the account. A close asked for during a run asks whether to cancel and
// closes the window once the run has stopped; a question still open when the run ends by
// itself goes away, and the window closes. The run itself and its journal belong to the
// session; this only shows them, as the run's observer.
class RunInWindow : public QObject, private OrganizeObserver
{
    Q_OBJECT
public:
    RunInWindow(QWidget *window, RunProgress *progress, RunAccount *account, BrowserPane *browsers,
                ListPane *lists);
    ~RunInWindow() override;

    // The file system the runs move files on (the real one by default); tests pass fakes.
    StoppableFileSystem &fileSystem() const { return *m_fs; }
    void setFileSystem(StoppableFileSystem *fs);
    // The question a close during a run asks: true to cancel the run and close afterwards.
    // A message box by default.
    void setCancelQuestion(std::function<bool()> ask) { m_askToCancel = std::move(ask); }

    bool running() const { return m_active != nullptr; }
    // Called when a run has rebuilt both lists, before the input meanwhile is dropped: the
    // window shows them again.
    void setListsRebuilt(std::function<void()> shown) { m_listsRebuilt = std::move(shown); }

    // The session's "Organizer" run.
    OrganizeReport organize(SortingSession &session);
    // Takes the session's last run back; false (and nothing done) when there is nothing to
    // take back or a run works.
    bool undo(SortingSession &session);
    // The "Keep both" of report's account (SortingSession::keepBothRun); false (and nothing
    // done) while a run works.
    bool keepBoth(SortingSession &session, const OrganizeReport &report);
    // Ctrl+Z, and Ctrl+H (and the account's "Runs") for the list of runs with its undo of
    // the newest, on the window; both call undo (the window's handler) for the undo itself.
    void addUndoCommands(const SortingSession &session, std::function<void()> undo);
    // The list of runs, opened or brought to the front.
    void showRuns();
    RunHistoryWindow *runsWindow() const { return m_history; }
    // A close during a run: asks once, and on a yes stops the run after the file in hand.
    void askToCancel();
    // The run's lists are shown again: what the user did meanwhile is dropped.
    void dropQueuedInput();

    // After any long command: what the user did while it worked is dropped, not acted on.
    static void dropInputMeanwhile();

private:
    OrganizeReport run(MoveRun &run, const SortingSession &session);
    // The run's moves as far as they went, on the strip.
    void showPosition();
    // Cancel or Esc: the run stops after the file in hand.
    void requestCancel();
    // The moves and the reading back have ended (raised inside a question opened meanwhile).
    void workEnded();
    // The open list of runs shows them afresh.
    void refreshRuns();

    // OrganizeObserver: the lists and the browsers as the run goes.
    void groupRowsReady() override;
    void progress(int value, int maximum) override;
    void refreshFileBrowser(const FileEnumerator &source) override;
    void finished() override;

    QWidget *m_window = nullptr;
    RunProgress *m_progress = nullptr;
    RunAccount *m_account = nullptr;
    BrowserPane *m_browsers = nullptr;
    ListPane *m_lists = nullptr;
    std::function<void()> m_listsRebuilt;

    std::unique_ptr<StoppableFileSystem> m_ownedFs;
    StoppableFileSystem *m_fs = nullptr;
    // The moves and the reading back run on the pool's one thread, the window waiting inside
    // the command's event (BackgroundWork::runToEnd).
    BackgroundWork m_work{QStringLiteral("frondel-run")};
    struct Active
    {
        MoveRun &run;
        RunMonitor monitor;
    };
    Active *m_active = nullptr; // while the moves work
    InputGuard *m_guard = nullptr;
    // A close asked for during the run: the question is up, the window closes after the run.
    bool m_asking = false;
    QPointer<QMessageBox> m_question;
    bool m_closeAfterRun = false;
    std::function<bool()> m_askToCancel;
    const SortingSession *m_session = nullptr;
    std::function<void()> m_undo;
    QPointer<RunHistoryWindow> m_history;
};
