// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runcontroller.h"

#include "browsers/browserpane.h"
#include "commands.h"
#include "lists/listpane.h"
#include "moverun.h"
#include "run/clashoffers.h"
#include "run/crashoffer.h"
#include "run/inputguard.h"
#include "run/runaccount.h"
#include "run/runhistorywindow.h"
#include "run/runlock.h"
#include "run/runprogress.h"
#include "run/striproom.h"
#include "runhistory.h"
#include "runmonitor.h"
#include "sortingsession.h"
#include "stoppablefilesystem.h"

#include <QAction>
#include <QCoreApplication>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <optional>

// What a run's thread touches besides the session, shared with it: when the window leaves the
// run to a disk that stopped answering, the thread keeps all of it alive until it ends. The run
// goes first: it may refer to the others.
struct RunController::Job
{
    std::unique_ptr<StoppableFileSystem> fs; // the window's, handed over when it is left
    RunMonitor monitor;
    RunJournal journal;             // the run's, with its lock, likewise
    std::vector<FileRow> rows;      // the file list's rows as the run may still hold them
    std::unique_ptr<MoveRun> owned; // the run, once the window left it
    MoveRun *run = nullptr;
};

RunController::RunController(QWidget *window, QWidget *canvas, SortingSession &session,
                             Shell &shell, BrowserPane *browsers, ListPane *lists,
                             std::function<void()> relayout)
    : QObject(window), m_window(window), m_session(session), m_browsers(browsers), m_lists(lists),
      m_ownedFs(std::make_unique<StoppableFileSystem>()), m_fs(m_ownedFs.get())
{
    // Made after the canvas's other controls, so that the strips lie above them.
    m_progress = new RunProgress(canvas);
    m_account = new RunAccount(canvas, this);
    new StripRoom(canvas, {m_progress, m_account->strip(), m_account->details()},
                  std::move(relayout));
    m_clashes = new ClashOffers(session, shell, this, m_account,
                                [this](const SortingSession::Changed &c) { emit changed(c); });

    connect(m_progress, &RunProgress::cancelClicked, this, &RunController::requestCancel);
    connect(m_account, &RunAccount::undoClicked, this, &RunController::undo);
    connect(m_account, &RunAccount::runsClicked, this, &RunController::showRuns);
    addCommand(Command::Id::Undo, [this] { undo(); });
    addCommand(Command::Id::Runs, [this] { showRuns(); });
    // A run that a crash stopped is offered once the window is up; a journal of a million
    // moves takes a second to read, and the window paints meanwhile.
    if (session.history().awaitsReading()) {
        readRuns();
    } else {
        QTimer::singleShot(0, this, [this] {
            m_toOffer = m_session.history().unfinishedRuns();
            offerCrashedRuns();
        });
    }
}

RunController::~RunController() = default;

void RunController::setFileSystem(StoppableFileSystem *fs)
{
    m_fs = fs ? fs : m_ownedFs.get();
}

OrganizeReport RunController::organize()
{
    if (!runsReady())
        return {};
    return run(m_session.organizeRun(*m_fs, this));
}

bool RunController::undo()
{
    if (running() || !runsReady())
        return false;
    // A run made since in another window or a terminal is the one to take back, also when
    // this window had nothing left to undo.
    m_session.history().followNewerRuns();
    if (!m_session.canUndo())
        return false;
    run(m_session.undoRun(*m_fs, this));
    emit changed({});
    return true;
}

bool RunController::keepBoth(const OrganizeReport &report)
{
    if (running())
        return false;
    run(m_session.keepBothRun(*m_fs, report, this));
    return true;
}

void RunController::readRuns()
{
    m_readingRuns = true;
    RunHistory &history = m_session.history();
    m_work.run(
        this,
        [&fs = history.fileSystem(), folder = history.stateFolder()] {
            return RunHistory::read(fs, folder);
        },
        [this](RunHistory::Kept kept) {
            m_toOffer = m_session.history().adopt(std::move(kept));
            m_readingRuns = false;
            emit runsRead();
            // A command waiting for the reading offers them itself, in its place.
            if (!m_waitingForRuns)
                QTimer::singleShot(0, this, &RunController::offerCrashedRuns);
        });
}

bool RunController::runsReady()
{
    if (m_readingRuns) {
        InputGuard guard;
        guard.guardOnly(m_window);
        m_progress->showWaiting(QStringLiteral("Reading the past runs ..."));
        m_waitingForRuns = true;
        // The reading is the one job ahead of this empty one on the pool's one thread; its
        // result is on its way to this thread once this one has ended.
        m_work.runToEnd([] {});
        while (m_readingRuns)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        m_waitingForRuns = false;
        m_progress->finished();
        guard.drain();
    }
    if (m_toOffer.empty())
        return true;
    offerCrashedRuns();
    return false;
}

void RunController::offerCrashedRuns()
{
    // Taken first: "Undo it" runs the undo from inside the offer.
    const std::vector<UnfinishedRun> runs = std::move(m_toOffer);
    m_toOffer.clear();
    // Nothing left for the undo (only copies, taken away already): its account is what
    // settling put back, shown as Ctrl+Z's would be.
    CrashOffer::ask(
        m_session, runs, m_window,
        [this](const std::function<void()> &work) {
            waitOffThread(QStringLiteral("Putting right what the stopped run left ..."), work);
        },
        [this](const OrganizeReport &putBack) {
            if (!undo()) {
                m_account->showReport(putBack, m_session.canUndo());
                return;
            }
            // What settling put back before (copies taken away, folders it left empty) is
            // part of this undo's account too.
            if (putBack.moved > 0 || putBack.copiesDeleted > 0 || putBack.folders > 0) {
                OrganizeReport whole = m_account->report();
                whole.addSettled(putBack);
                m_account->showReport(whole, m_session.canUndo());
            }
        },
        [this](const OrganizeReport &kept) { m_account->showReport(kept, m_session.canUndo()); });
}

bool RunController::mayClose()
{
    if (!running())
        return true;
    askToCancel();
    return false;
}

OrganizeReport RunController::run(std::unique_ptr<MoveRun> owned)
{
    MoveRun &run = *owned;
    InputGuard guard;
    guard.guardOnly(m_window);
    guard.allow(m_progress->cmdCancel());
    guard.allowClose(m_window);
    guard.onEscape([this] { requestCancel(); });
    m_guard = &guard;
    m_account->dismiss();
    m_progress->start();
    // The folder tree's watcher would re-read every folder the run changes, in a thread of
    // its own, competing with the moves for the folders' locks; the tree is read afresh once
    // the run is over.
    m_browsers->stopWatchingFolders();

    std::optional<OrganizeReport> left;
    if (run.prepare()) {
        const auto job = std::make_shared<Job>();
        job->run = &run;
        Active active{run, job->monitor};
        const RunLock lock(m_progress->parentWidget(), m_progress);
        // The window knows of the run only while its moves work.
        m_active = &active;
        m_fs->setMonitor(&job->monitor);
        bool ended = false;
        const auto forget = qScopeGuard([this, &ended] {
            // A run left to its thread keeps its monitor: its next call is refused.
            if (ended)
                m_fs->setMonitor(nullptr);
            m_active = nullptr;
        });
        // The open list of runs offers no undo meanwhile; it is read again at the end.
        if (m_history)
            m_history->setBusy(true);
        showPosition();
        // The lists are read back from the disk on the same thread, after the moves; the
        // window only takes what was read. A Cancel while the disk does not answer leaves
        // the run to its thread.
        ended = m_work.runToEndOrLeave(
            [job] {
                job->run->moveFiles(job->monitor);
                job->run->readLists();
            },
            RunProgress::ShowEveryMs, [this] { showPosition(); }, [this] { workEnded(); },
            [&monitor = job->monitor] { return monitor.abandonIfCancelledWhileStalled(); });
        showPosition();
        if (!ended) {
            left = abandon(*job);
            job->owned = std::move(owned);
        }
    }
    // The lists are rebuilt and what came in meanwhile dropped (the observer's finished())
    // before a failure message shows. A run left to its disk rebuilds nothing: reading that
    // disk would hold the window up in its turn.
    OrganizeReport report;
    if (left) {
        report = std::move(*left);
        m_progress->finished();
    } else {
        report = run.finish();
    }
    guard.drain();
    m_guard = nullptr;

    m_account->showReport(report, m_session.canUndo());
    refreshRuns();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    }
    return report;
}

OrganizeReport RunController::abandon(Job &job)
{
    OrganizeReport report = job.run->leftAccount(job.monitor);
    // Stuck in its moves, the run leaves its journal as it is on disk, locked while the thread
    // may still act on the files: it lives with the thread from now on. Stuck reading the
    // lists back, the moves and their journal are whole: it stays the next undo's.
    if (!job.monitor.movesEnded())
        job.journal = m_session.history().abandonJournal();
    keepAwayFromThread(job);
    return report;
}

void RunController::keepAwayFromThread(Job &job)
{
    // The thread may still hold the rows and the file system: they live with it from now on.
    job.rows = m_session.files().rows();
    m_session.files().swapRows(job.rows);
    // The file system stays bound to the left run's monitor, refusing every call of its
    // thread; later runs get one of their own. (One given by setFileSystem() stays its
    // giver's to keep.)
    if (m_fs == m_ownedFs.get())
        job.fs = std::move(m_ownedFs);
    m_ownedFs = std::make_unique<StoppableFileSystem>();
    m_fs = m_ownedFs.get();
}

void RunController::addCommand(Command::Id id, std::function<void()> slot)
{
    QAction *action = Command::of(id).makeAction(m_window);
    connect(action, &QAction::triggered, this, std::move(slot));
    m_window->addAction(action);
}

void RunController::showRuns()
{
    if (!runsReady())
        return;
    // Read before the list is made: a list closed just now goes while the reading waits.
    const std::vector<RunJournal::Summary> runs = readPastRuns();
    if (!m_history) {
        m_history = new RunHistoryWindow(m_window);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
        // The same undo as Ctrl+Z: the run strip, Cancel and the account in the main window.
        connect(m_history, &RunHistoryWindow::undoRequested, this, [this] {
            if (!running())
                undo();
        });
    }
    m_history->showRuns(runs, m_session.canUndo(), running());
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void RunController::refreshRuns()
{
    if (!m_history)
        return;
    const std::vector<RunJournal::Summary> runs = readPastRuns();
    // The list may have been closed while its runs were read.
    if (m_history)
        m_history->showRuns(runs, m_session.canUndo(), running());
}

std::vector<RunJournal::Summary> RunController::readPastRuns()
{
    RunHistory &history = m_session.history();
    // The run's thread is the run's while it works.
    if (running())
        return history.pastRuns();
    // A changed journal of a million moves takes a second to read.
    std::vector<RunJournal::Summary> runs;
    waitOffThread(QStringLiteral("Reading the past runs ..."), [&history, &runs] {
        history.followNewerRuns();
        runs = history.pastRuns();
    });
    return runs;
}

void RunController::waitOffThread(const QString &what, const std::function<void()> &work)
{
    // Every window's input: the Undo of the list of runs would act on the history meanwhile.
    InputGuard guard;
    // Told on the strip only when it takes long enough to be seen.
    constexpr int ToldAfterMs = 300;
    bool told = false;
    m_work.runToEnd(work, ToldAfterMs, [&] {
        if (!told)
            m_progress->showWaiting(what);
        told = true;
    });
    if (told)
        m_progress->finished();
    guard.drain();
}

void RunController::groupRowsReady()
{
    m_lists->destinationRowsShown();
}

void RunController::progress(int value, int maximum)
{
    m_progress->progress(value, maximum);
}

void RunController::refreshFileBrowser(const FileEnumerator &source)
{
    m_browsers->refreshFileBrowser(&source);
}

void RunController::finished()
{
    m_progress->finished();
    m_browsers->rereadFolders();
    emit listsRebuilt();
    // What the user did meanwhile is dropped.
    if (m_guard)
        m_guard->drain();
}

void RunController::showPosition()
{
    if (m_active)
        m_progress->showPosition(m_active->monitor,
                                 [&run = m_active->run](int row) { return run.fileName(row); });
}

void RunController::requestCancel()
{
    if (!m_active)
        return;
    m_active->monitor.requestCancel();
    showPosition();
}

void RunController::workEnded()
{
    // The moves ended by themselves while the close question was up: it is answered, and the
    // window closes as the user asked, with nothing left to stop.
    if (!m_asking)
        return;
    m_closeAfterRun = true;
    if (m_question)
        m_question->reject();
}

void RunController::askToCancel()
{
    if (m_asking)
        return;
    m_asking = true;
    bool cancel = false;
    if (m_askToCancel) {
        cancel = m_askToCancel();
    } else {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Frondel"),
                        QStringLiteral("Files are still being moved.\nStop after the file in "
                                       "hand and close the window?"),
                        QMessageBox::Yes | QMessageBox::No, m_window);
        box.setDefaultButton(QMessageBox::No);
        m_question = &box;
        cancel = box.exec() == QMessageBox::Yes;
    }
    m_asking = false;
    if (cancel) {
        m_closeAfterRun = true;
        requestCancel();
    }
}

void RunController::dropInputMeanwhile()
{
    InputGuard guard;
    guard.drain();
}
