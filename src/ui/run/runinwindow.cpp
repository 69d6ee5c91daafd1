// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runinwindow.h"

#include "browsers/browserpane.h"
#include "lists/listpane.h"
#include "moverun.h"
#include "run/inputguard.h"
#include "run/runaccount.h"
#include "run/runhistorywindow.h"
#include "run/runlock.h"
#include "run/runprogress.h"
#include "runmonitor.h"
#include "sortingsession.h"
#include "stoppablefilesystem.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

RunInWindow::RunInWindow(QWidget *window, RunProgress *progress, RunAccount *account,
                         BrowserPane *browsers, ListPane *lists)
    : QObject(window), m_window(window), m_progress(progress), m_account(account),
      m_browsers(browsers), m_lists(lists), m_ownedFs(std::make_unique<StoppableFileSystem>()),
      m_fs(m_ownedFs.get())
{
    connect(m_account, &RunAccount::runsClicked, this, &RunInWindow::showRuns);
    // The moves ended by themselves while the close question was up: it is answered.
    connect(m_progress, &RunProgress::workDone, this, [this] {
        if (!m_askingToCancel)
            return;
        m_endedWhileAsking = true;
        if (m_question)
            m_question->reject();
    });
}

RunInWindow::~RunInWindow() = default;

void RunInWindow::setFileSystem(StoppableFileSystem *fs)
{
    m_fs = fs ? fs : m_ownedFs.get();
}

OrganizeReport RunInWindow::organize(SortingSession &session)
{
    return run(*session.organizeRun(*m_fs, this), session);
}

bool RunInWindow::undo(SortingSession &session)
{
    if (m_activeRun || !session.canUndo())
        return false;
    run(*session.undoRun(*m_fs, this), session);
    return true;
}

bool RunInWindow::keepBoth(SortingSession &session, const OrganizeReport &report)
{
    if (m_activeRun)
        return false;
    run(*session.keepBothRun(*m_fs, report, this), session);
    return true;
}

OrganizeReport RunInWindow::run(MoveRun &run, const SortingSession &session)
{
    InputGuard guard;
    guard.guardOnly(m_window);
    guard.allow(m_progress->cmdCancel());
    guard.allowClose(m_window);
    guard.onEscape([this] { m_progress->requestCancel(); });
    m_guard = &guard;
    m_account->dismiss();
    m_progress->start();
    // The folder tree's watcher would re-read every folder the run changes, in a thread of
    // its own, competing with the moves for the folders' locks; the tree is read afresh once
    // the run is over.
    m_browsers->stopWatchingFolders();

    RunMonitor monitor;
    // The window knows of the run only while its moves work.
    struct Active
    {
        RunInWindow *w;
        ~Active()
        {
            w->m_fs->setMonitor(nullptr);
            w->m_activeRun = nullptr;
        }
    };
    if (run.prepare()) {
        Active active{this};
        const RunLock lock(m_progress->strip()->parentWidget(), m_progress->strip());
        m_activeRun = &monitor;
        // The open list of runs offers no undo meanwhile; it is read again at the end.
        if (m_history)
            m_history->setBusy(true);
        m_fs->setMonitor(&monitor);
        // The lists are read back from the disk on the same thread, after the moves; the
        // window only takes what was read.
        m_progress->runInBackground(
            monitor,
            [&run, &monitor] {
                run.moveFiles(monitor);
                run.readLists();
            },
            [&run](int row) { return run.fileName(row); });
    }
    // The lists are rebuilt and what came in meanwhile dropped (the observer's finished())
    // before a failure message shows.
    const OrganizeReport report = run.finish();
    guard.drain();
    m_guard = nullptr;

    m_account->showReport(report, session.canUndo());
    refreshRuns();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    }
    return report;
}

void RunInWindow::addUndoCommands(const SortingSession &session, std::function<void()> undo)
{
    auto shortcut = [this](const char *name, const QString &text, const QKeySequence &key,
                           std::function<void()> slot) {
        auto *action = new QAction(text, m_window);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(slot));
        m_window->addAction(action);
    };
    m_session = &session;
    m_undo = undo;
    shortcut("actUndo", QStringLiteral("Undo"), QKeySequence::Undo, undo);
    shortcut("actHistory", QStringLiteral("Runs"), QKeySequence(Qt::CTRL | Qt::Key_H),
             [this] { showRuns(); });
}

void RunInWindow::showRuns()
{
    if (!m_session)
        return;
    if (!m_history) {
        m_history = new RunHistoryWindow(m_window);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
        // The same undo as Ctrl+Z: the run strip, Cancel and the account in the main window.
        connect(m_history, &RunHistoryWindow::undoRequested, this, [this] {
            if (!running() && m_undo)
                m_undo();
        });
    }
    refreshRuns();
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void RunInWindow::refreshRuns()
{
    if (m_history && m_session)
        m_history->showRuns(m_session->history().pastRuns(), m_session->canUndo(), running());
}

void RunInWindow::groupRowsReady()
{
    m_lists->destinationRowsShown();
}

void RunInWindow::progress(int value, int maximum)
{
    m_progress->progress(value, maximum);
}

void RunInWindow::refreshFileBrowser(const FileEnumerator &source)
{
    m_browsers->refreshFileBrowser(&source);
}

void RunInWindow::finished()
{
    m_progress->finished();
    m_browsers->rereadFolders();
    if (m_listsRebuilt)
        m_listsRebuilt();
    dropQueuedInput();
}

void RunInWindow::askToCancel()
{
    if (m_askingToCancel)
        return;
    m_askingToCancel = true;
    m_endedWhileAsking = false;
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
    m_askingToCancel = false;
    // Nothing is left to stop: the window closes, as the user asked.
    if (m_endedWhileAsking)
        cancel = true;
    if (cancel) {
        m_closeAfterRun = true;
        m_progress->requestCancel();
    }
}

void RunInWindow::dropQueuedInput()
{
    if (m_guard)
        m_guard->drain();
}

void RunInWindow::dropInputMeanwhile()
{
    InputGuard guard;
    guard.drain();
}
