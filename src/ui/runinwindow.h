#pragma once

#include "organizer.h"
#include "runjournal.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BrowserPane;
class InputGuard;
class QMessageBox;
class QWidget;
class RunAccount;
class RunMonitor;
class RunProgress;
class StoppableFileSystem;

// The window's side of an organize run and of its undo: the moves and the reading back of
// both lists on a thread of their own with the window live, every control but Cancel looking
// disabled and every input of the window but Cancel and Esc kept away meanwhile and dropped
// afterwards, then the account. A close asked for during a run asks whether to cancel and
// closes the window once the run has stopped; a question still open when the run ends by
// itself goes away, and the window closes. The run itself and its journal are plain objects
// of the file operations; this only shows them.
class RunInWindow : public QObject
{
    Q_OBJECT
public:
    RunInWindow(QWidget *window, RunProgress *progress, RunAccount *account, BrowserPane *browsers);
    ~RunInWindow() override;

    // The file system the runs move files on (the real one by default); tests pass fakes.
    StoppableFileSystem &fileSystem() const { return *m_fs; }
    void setFileSystem(StoppableFileSystem *fs);
    // The question a close during a run asks: true to cancel the run and close afterwards.
    // A message box by default.
    void setCancelQuestion(std::function<bool()> ask) { m_askToCancel = std::move(ask); }

    const RunJournal &journal() const { return m_journal; }
    bool running() const { return m_activeRun != nullptr; }

    OrganizeReport organize(OrganizeContext &ctx);
    // Takes the last run back; false (and nothing done) when there is nothing to take back or
    // a run works.
    bool undo(OrganizeContext &ctx);
    // A close during a run: asks once, and on a yes stops the run after the file in hand.
    void askToCancel();
    // The run's lists are shown again: what the user did meanwhile is dropped.
    void dropQueuedInput();

    // After any long command: what the user did while it worked is dropped, not acted on.
    static void dropInputMeanwhile();

private:
    template <typename Run> OrganizeReport run(Run &run);

    QWidget *m_window = nullptr;
    RunProgress *m_progress = nullptr;
    RunAccount *m_account = nullptr;
    BrowserPane *m_browsers = nullptr;

    std::unique_ptr<StoppableFileSystem> m_ownedFs;
    StoppableFileSystem *m_fs = nullptr;
    RunJournal m_journal;
    RunMonitor *m_activeRun = nullptr;
    InputGuard *m_guard = nullptr;
    bool m_askingToCancel = false;
    QPointer<QMessageBox> m_question;
    bool m_endedWhileAsking = false;
    bool m_closeAfterRun = false;
    std::function<bool()> m_askToCancel;
};
