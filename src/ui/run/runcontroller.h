// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "backgroundwork.h"
#include "commands.h"
#include "organizeobserver.h"
#include "run/runhistorywindow.h"
#include "runmonitor.h"
#include "runreport.h"
#include "sortingsession.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BrowserPane;
class ClashOffers;
class InputGuard;
class ListPane;
class MoveRun;
class QMessageBox;
class QWidget;
class RunAccount;
class RunProgress;
class Shell;
class StoppableFileSystem;

// The run's wing of the window: everything about an organize run and its undo there.
//
// It owns the run's strips at the canvas's foot (the progress, RunProgress, and the account
// afterwards, RunAccount, taking their room from the controls above), the offers for the
// files whose names were taken (ClashOffers), the offer at start for a run a crash stopped
// (CrashOffer), the list of remembered runs (RunHistoryWindow) and the run's keys (Ctrl+Z,
// Ctrl+H; Esc during a run).
//
// A run's moves and the reading back of both lists work off the window's thread with the
// window live, every control but Cancel looking disabled and every input of the window but
// Cancel and Esc kept away meanwhile and dropped afterwards, then the account shows. A close
// asked for during a run asks whether to cancel and closes the window once the run has
// stopped; a question still open when the run ends by itself goes away, and the window closes.
// The run itself and its journal belong to the session; this only shows them, as the run's
// observer.
//
// A Cancel while the run waits for a disk that stopped answering (its thread stuck in a call
// to it) is answered at once: the window leaves the run to its thread, which does nothing
// more once its call returns (RunMonitor::abandon()), and takes back what the thread shares
// with it (the run, its journal with its lock, the file system, the rows it may hold) for as
// long as the thread lives. The run is then as a crash at that moment would have left it:
// once the thread ends, or the program with it, the lock goes and the run is offered to be
// settled (at the next start, or in another window).
class RunController : public QObject, private OrganizeObserver
{
    Q_OBJECT
public:
    // relayout: lays the canvas's controls out again (when a strip goes).
    RunController(QWidget *window, QWidget *canvas, SortingSession &session, Shell &shell,
                  BrowserPane *browsers, ListPane *lists, std::function<void()> relayout);
    ~RunController() override;

    RunProgress *progress() const { return m_progress; }
    RunAccount *account() const { return m_account; }
    ClashOffers *clashOffers() const { return m_clashes; }

    // The file system the runs move files on (the real one by default); tests pass fakes.
    StoppableFileSystem &fileSystem() const { return *m_fs; }
    void setFileSystem(StoppableFileSystem *fs);
    // The question a close during a run asks: true to cancel the run and close afterwards.
    // A message box by default.
    void setCancelQuestion(std::function<bool()> ask) { m_askToCancel = std::move(ask); }

    bool running() const { return m_active != nullptr; }

    // The session's "Organizer" run.
    OrganizeReport organize();
    // Ctrl+Z, the account's and the runs list's "Undo": takes the session's last run back;
    // false (and nothing done) when there is nothing to take back or a run works.
    bool undo();
    // The "Keep both" of report's account (SortingSession::keepBothRun); false (and nothing
    // done) while a run works.
    bool keepBoth(const OrganizeReport &report);
    // The list of runs, opened or brought to the front.
    void showRuns();
    RunHistoryWindow *runsWindow() const { return m_history; }
    // A close of the window: false when a run works; then the user is asked once whether to
    // stop it, and on a yes the window closes after the file in hand.
    bool mayClose();

    // After any long command: what the user did while it worked is dropped, not acted on.
    static void dropInputMeanwhile();

signals:
    // The runs kept from before were read (off the window's thread, at start) and the offer
    // of those a crash stopped is about to come.
    void runsRead();
    // A run has rebuilt both lists (before the input meanwhile is dropped): the window shows
    // them again.
    void listsRebuilt();
    // A run or an offer changed what the window shows: the lists and browsers named, and the
    // counts in any case.
    void changed(const SortingSession::Changed &changed);

private:
    struct Job;
    OrganizeReport run(std::unique_ptr<MoveRun> run);
    // The account of a run left to a disk that stopped answering; takes the run's shared
    // state out of the window's hands into the job.
    OrganizeReport abandon(Job &job);
    void keepAwayFromThread(Job &job);
    // The runs kept on disk read off the window's thread (at start), then offered.
    void readRuns();
    // The runs a crash stopped before their end (m_toOffer), offered one by one (at start).
    void offerCrashedRuns();
    // Before a command that acts on the runs: a reading of them not yet ended is waited for
    // with the strip; false (the command not to act) when the offer of a crashed run came
    // instead, as it comes before anything else.
    bool runsReady();
    // The run's moves as far as they went, on the strip.
    void showPosition();
    // Cancel or Esc: the run stops after the file in hand.
    void requestCancel();
    // The moves and the reading back have ended (raised inside a question opened meanwhile).
    void workEnded();
    void askToCancel();
    // A command of the table whose key the window hears.
    void addCommand(Command::Id id, std::function<void()> slot);
    // The open list of runs shows them afresh.
    void refreshRuns();
    // The runs kept on disk, a run made since in another window followed (as undo() does),
    // read off the window's thread.
    std::vector<RunJournal::Summary> readPastRuns();
    // Runs work (which reads journals or settles a run) on the run's thread and returns when
    // it has ended, the window painting meanwhile and its input dropped; what is the strip's
    // word for it while it lasts.
    void waitOffThread(const QString &what, const std::function<void()> &work);

    // OrganizeObserver: the lists and the browsers as the run goes.
    void groupRowsReady() override;
    void progress(int value, int maximum) override;
    void refreshFileBrowser(const FileEnumerator &source) override;
    void finished() override;

    QWidget *m_window = nullptr;
    SortingSession &m_session;
    BrowserPane *m_browsers = nullptr;
    ListPane *m_lists = nullptr;
    RunProgress *m_progress = nullptr;
    RunAccount *m_account = nullptr;
    ClashOffers *m_clashes = nullptr;
    QPointer<RunHistoryWindow> m_history;

    std::unique_ptr<StoppableFileSystem> m_ownedFs;
    StoppableFileSystem *m_fs = nullptr;
    // The moves and the reading back run on the pool's one thread, the window waiting inside
    // the command's event (BackgroundWork::runToEnd).
    BackgroundWork m_work{QStringLiteral("frondel-run")};
    struct Active
    {
        MoveRun &run;
        RunMonitor &monitor;
    };
    Active *m_active = nullptr; // while the moves work
    InputGuard *m_guard = nullptr;
    // A close asked for during the run: the question is up, the window closes after the run.
    bool m_asking = false;
    QPointer<QMessageBox> m_question;
    bool m_closeAfterRun = false;
    std::function<bool()> m_askToCancel;
    // The history's reading at start works on m_work's thread; then the runs a crash stopped
    // wait here for their offer.
    bool m_readingRuns = false;
    bool m_waitingForRuns = false; // a command waits for the reading (runsReady())
    std::vector<UnfinishedRun> m_toOffer;
};
