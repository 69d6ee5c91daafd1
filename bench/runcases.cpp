// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "runcases.h"

#include "clashcases.h"
#include "clicases.h"
#include "previewcases.h"
#include "treecases.h"

#include "datagen.h"
#include "datecases.h"
#include "fixtures.h"
#include "harness.h"

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "frmlist.h"
#include "keptrun.h"
#include "messagesink.h"
#include "nativepath.h"
#include "organizer.h"
#include "runhistory.h"
#include "runjournal.h"
#include "shell.h"
#include "sortingsession.h"
#include "statefolder.h"
#include "stoppablefilesystem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The moves of the journal kept at start: a million, as a large run leaves; writing it takes
// no files.
constexpr std::size_t kJournalMoves = 1000000;

using Data = RunData;

Data dataOf(const BenchPaths &p)
{
    return {p.data / "source", p.data / "run-source", p.data / "run-destination", p.files};
}

// Records when the last move of a file began and ended.
class TimedFileSystem : public StoppableFileSystem
{
public:
    std::atomic<qint64> lastMoveEnd{0};
    QElapsedTimer clock;
    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        const int r = StoppableFileSystem::renameNoReplace(from, to);
        lastMoveEnd.store(clock.nsecsElapsed());
        return r;
    }
};

struct Window
{
    NullShell shell;
    RecordingSink sink;
    frmlist w{&shell, &sink};
    Window() { w.show(); }
    void command(int button) { w.tbrMain_ButtonClick(w.mainButton(button)); }
    void load(const Data &d)
    {
        pointFolderBrowser(w, displayName(d.parent));
        command(2);
        pointFileBrowser(w, displayName(d.source));
        command(1);
        QCoreApplication::processEvents();
        check(w.files().count() == int(d.files), QStringLiteral("%1 rows").arg(w.files().count()));
    }
};

// What the calling thread has used so far: CPU time and the times it went to sleep (each a
// wake-up later).
struct ThreadUse
{
    double cpuMs = 0;
    long sleeps = 0;
    static ThreadUse now()
    {
        struct rusage u;
        if (getrusage(RUSAGE_THREAD, &u) != 0)
            return {};
        auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_nvcsw};
    }
};

// The window's "Organizer" on the source's files; the longest gap between two events the
// application delivered during the moves, and what the window's thread used meanwhile, go
// into the note.
std::vector<double> windowRun(const Data &d, int reps, QString *note)
{
    std::unique_ptr<Window> win;
    EventGaps gaps;
    std::vector<double> longest, whole, windowCpu, wakeUps;
    const auto samples = measure(
        reps, false,
        [&] {
            win.reset();
            d.fresh();
            win = std::make_unique<Window>();
            win->load(d);
            QObject *bar = win->w.findChild<QObject *>(QStringLiteral("prbMove"));
            check(bar, QStringLiteral("no prbMove"));
        },
        [&] {
            qApp->installEventFilter(&gaps);
            // The gaps of the moves alone: from the first paint of the bar to its end.
            gaps.reset();
            QElapsedTimer t;
            t.start();
            const ThreadUse before = ThreadUse::now();
            win->command(3);
            const ThreadUse after = ThreadUse::now();
            qApp->removeEventFilter(&gaps);
            windowCpu.push_back(after.cpuMs - before.cpuMs);
            wakeUps.push_back(double(after.sleeps - before.sleeps));
            longest.push_back(gaps.longestMs());
            whole.push_back(double(t.nsecsElapsed()) / 1e6);
        });
    check(win->w.files().count() == 0, QStringLiteral("files left"));
    check(win->sink.m_messages.isEmpty(),
          QStringLiteral("message: ") + win->sink.m_messages.value(0));
    *note = QStringLiteral("longest gap between two delivered events during the command %1 ms "
                           "(median of the runs' longest; target <= 50 ms); the window's thread "
                           "used %2 ms of CPU during the command and woke %3 times (medians)")
                .arg(median(longest), 0, 'f', 1)
                .arg(median(windowCpu), 0, 'f', 1)
                .arg(median(wakeUps), 0, 'f', 0);
    win.reset();
    d.clean();
    return samples;
}

// A session loaded as after "Source" and "Destination" on a run's data; with journal, its
// runs keep their journals on disk as the window's do.
struct EngineState : LoadedSession
{
    explicit EngineState(const Data &d, bool journal = false)
        : LoadedSession(d.source, d.parent, journal ? runStateFolder() : std::filesystem::path())
    {}
};

// The engine's run as the window's run does it, its journal on disk included: the ratio is
// what the window adds.
std::vector<double> engineRun(const Data &d, int reps)
{
    std::unique_ptr<EngineState> s;
    OrganizeReport report;
    const auto samples = measure(
        reps, false,
        [&] {
            s.reset();
            d.fresh();
            s = std::make_unique<EngineState>(d, true);
        },
        [&] { report = s->session.organize(); });
    check(report.moved == int(d.files), QStringLiteral("moved %1").arg(report.moved));
    s.reset();
    d.clean();
    return samples;
}

// Cancel clicked 300 ms into the window's run; timed: from the click to the end of the last
// move. The whole command's rest goes into the note.
std::vector<double> cancelLatency(const Data &d, int reps, QString *note)
{
    std::vector<double> samples, tails;
    for (int r = 0; r < reps; ++r) {
        d.fresh();
        Window win;
        TimedFileSystem timed;
        win.w.setFileSystem(&timed);
        win.load(d);
        auto *cancel = win.w.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
        check(cancel, QStringLiteral("no Cancel"));
        timed.clock.start();
        qint64 clicked = 0;
        QTimer::singleShot(300, &win.w, [&] {
            clicked = timed.clock.nsecsElapsed();
            cancel->click();
        });
        win.command(3);
        const qint64 done = timed.clock.nsecsElapsed();
        check(clicked > 0, QStringLiteral("the run ended before the click"));
        check(win.w.files().count() > 0, QStringLiteral("nothing left: not cancelled"));
        samples.push_back(double(std::max<qint64>(timed.lastMoveEnd.load() - clicked, 0)) / 1e6);
        tails.push_back(double(done - clicked) / 1e6);
        win.w.setFileSystem(nullptr);
    }
    d.clean();
    *note = QStringLiteral("click to the command's end (lists rebuilt, account shown) %1 ms")
                .arg(median(tails), 0, 'f', 1);
    return samples;
}

// The undo of a whole run, as the engine does it, against a plain loop of renames back and
// rmdir of the folders.
std::vector<double> undoRun(const Data &d, int reps, bool ours)
{
    std::unique_ptr<EngineState> s;
    OrganizeReport report;
    const auto samples = measure(
        reps, false,
        [&] {
            s.reset();
            d.fresh();
            s = std::make_unique<EngineState>(d);
            check(s->session.organize().moved == int(d.files), QStringLiteral("run"));
            flushFileSystem(d.parent);
        },
        [&] {
            if (ours) {
                report = s->session.undo();
                return;
            }
            const RunJournal &j = s->session.journal();
            for (const RunJournal::Move &m : j.moves()) {
                if (::rename(j.targetOf(m).c_str(), j.sourceOf(m).c_str()) != 0)
                    throw CheckFailed{QStringLiteral("rename failed")};
            }
            for (const RunJournal::Folder &f : j.folders())
                ::rmdir(f.path.c_str());
        });
    if (ours)
        check(report.moved == int(d.files) && s->session.files().count() == int(d.files),
              QStringLiteral("moved back %1").arg(report.moved));
    s.reset();
    d.clean();
    return samples;
}

// Starts the process's peak resident set afresh from what it holds now, so that a case's
// peak is that of its timed part and not of a setup that made and dropped more (a whole run
// before its undo). False where the system cannot.
bool restartPeakRss()
{
    malloc_trim(0);
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

// The undo of a whole run from its journal, as after a restart: the run (untimed, in this
// process) leaves its journal in the state folder; timed is a new session reading it and its
// undo, lists rebuilt. The baseline renames the same files back and removes the folders. The
// peak of each side is that of the timed part: the run before it is set up in the same process.
std::vector<double> undoFromJournal(const Data &d, int reps, bool ours, QString *note)
{
    const fs::path state = runStateFolder();
    std::unique_ptr<EngineState> s;
    // After a restart: a session with nothing listed, its runs read from the state folder.
    struct Restarted
    {
        RecordingSink sink;
        SortingSession session{sink, realFileSystem(), runStateFolder()};
    };
    std::unique_ptr<Restarted> after;
    struct Back
    {
        std::string from, to;
    };
    std::vector<Back> back;
    std::vector<std::string> folders;
    OrganizeReport report;
    bool peakRestarted = true;
    const auto samples = measure(
        reps, false,
        [&] {
            s.reset();
            after.reset();
            fs::remove_all(state);
            d.fresh();
            s = std::make_unique<EngineState>(d, true);
            check(s->session.organize().moved == int(d.files), QStringLiteral("run"));
            back.clear();
            folders.clear();
            if (!ours) {
                const RunJournal &j = s->session.journal();
                back.reserve(j.moves().size());
                for (const RunJournal::Move &m : j.moves())
                    back.push_back({j.targetOf(m).native(), j.sourceOf(m).native()});
                for (const RunJournal::Folder &f : j.folders())
                    folders.push_back(f.path.native());
            }
            s.reset();
            flushFileSystem(d.parent);
            peakRestarted = restartPeakRss() && peakRestarted;
        },
        [&] {
            if (ours) {
                after = std::make_unique<Restarted>();
                report = after->session.undo();
                return;
            }
            for (const Back &b : back) {
                if (::rename(b.from.c_str(), b.to.c_str()) != 0)
                    throw CheckFailed{QStringLiteral("rename failed")};
            }
            for (auto f = folders.rbegin(); f != folders.rend(); ++f)
                ::rmdir(f->c_str());
        });
    if (ours) {
        check(report.moved == int(d.files) && report.failed == 0 &&
                  after->session.files().count() == int(d.files),
              QStringLiteral("moved back %1, failed %2").arg(report.moved).arg(report.failed));
        checkNoMessages(after->sink);
    }
    *note = peakRestarted ? QStringLiteral("peak RSS of the timed part (the run before it "
                                           "untimed, its peak left out)")
                          : QStringLiteral("peak RSS includes the run before it (could not be "
                                           "restarted)");
    s.reset();
    after.reset();
    d.clean();
    fs::remove_all(state);
    return samples;
}

// Whether the main window has painted yet, whichever of its widgets painted first.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && qobject_cast<frmlist *>(w->window()))
                painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The window made and shown up to its first paint, with a journal of moves moves kept from
// an earlier run (ours) or none (the baseline); when the runs were read goes into the note.
std::vector<double> startUp(std::size_t moves, bool withJournal, int reps, QString *note)
{
    const fs::path state = runStateFolder();
    fs::remove_all(state);
    fs::create_directories(state);
    if (withJournal) {
        QString error;
        check(testing::writeKeptRun(state, state / "gone", moves, &error), error);
    }
    FirstPaint first;
    qApp->installEventFilter(&first);
    struct Start
    {
        QElapsedTimer clock;
        std::unique_ptr<Window> win;
    };
    Start start;
    std::vector<double> read;
    // The runs read, timed from the window's making; then the window goes.
    auto settle = [&] {
        if (!start.win)
            return;
        while (start.win->w.session().history().awaitsReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        read.push_back(double(start.clock.nsecsElapsed()) / 1e6);
        check(start.win->w.session().canUndo() == withJournal,
              QStringLiteral("the kept run not read"));
        checkNoMessages(start.win->sink);
        start.win.reset();
    };
    const auto samples = measure(reps, true, settle, [&] {
        first.painted = false;
        start.clock.start();
        start.win = std::make_unique<Window>();
        while (!first.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    settle();
    qApp->removeEventFilter(&first);
    read.erase(read.begin()); // the warm-up's
    *note = QStringLiteral("the runs read %1 ms after the window was made (median)")
                .arg(median(read), 0, 'f', 0);
    fs::remove_all(state);
    return samples;
}

void startUpSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    (void)paths;
    r.samples = startUp(kJournalMoves, ours, reps, &r.note);
}

void runWindowSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const Data d = dataOf(paths);
    r.samples = ours ? windowRun(d, reps, &r.note) : engineRun(d, reps);
}

void runCancelSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    (void)ours; // no baseline
    if (paths.files < 100000) {
        r.skipped = QStringLiteral("a smaller run ends before the click");
        return;
    }
    r.samples = cancelLatency(dataOf(paths), reps, &r.note);
}

void runUndoSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = undoRun(dataOf(paths), reps, ours);
}

void undoJournalSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = undoFromJournal(dataOf(paths), reps, ours, &r.note);
}

void crossRunSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    (void)ours; // no baseline
    if (paths.memory.empty()) {
        r.skipped = QStringLiteral("no second file system");
        return;
    }
    if (paths.files < 1000000) {
        r.skipped = QStringLiteral("a case of a million files (--files 1000000)");
        return;
    }
    const Data d{paths.memory / "cross-run-pristine", paths.memory / "cross-run-source",
                 paths.data / "cross-run-destination", paths.files};
    fs::remove_all(d.pristine);
    fs::create_directories(d.pristine);
    writeFiles(d.pristine, sourceSet(paths.files).files);
    // The engine's run with its journal on disk, as the window's, every copy read back.
    r.samples = engineRun(d, reps);
    fs::remove_all(d.pristine);
    r.note = QStringLiteral("%1 B of peak RSS per file")
                 .arg(double(peakRssKib()) * 1024 / double(d.files), 0, 'f', 0);
}

const std::vector<CaseInfo> &runCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("run-window"), .run = runWindowSide,
         .title = QStringLiteral("\"Organizer\" in the window, moves on a worker thread: {files} "
                                 "files"),
         .baseline = QStringLiteral("the engine's run alone (SortingSession::organize, its "
                                    "journal on disk as the window's)"),
         .limits = {.maxRatio = 1.1}, .atMillion = {},
         // A ratio near its target on a machine whose speed drifts: more turns, each side
         // once per turn.
         .reps = 9, .rounds = 9, .gui = true},
        {.id = QStringLiteral("run-cancel"), .run = runCancelSide,
         .title = QStringLiteral("Cancel during the window's run: click to the end of the last "
                                 "move"),
         .baseline = QString(),
         .limits = {.maxMs = 100}, .atMillion = {},
         .reps = 5, .rounds = 1, .gui = true, .perFile = false},
        {.id = QStringLiteral("start-journal"), .run = startUpSide,
         .title = QStringLiteral("start-up with a 1,000,000-move journal: first paint"),
         .baseline = QStringLiteral("the same start with no journal kept"),
         .limits = {.maxMs = 300}, .atMillion = {},
         .reps = 9, .rounds = 9, .gui = true, .fixedFiles = kJournalMoves, .perFile = false},
        {.id = QStringLiteral("run-undo"), .run = runUndoSide,
         .title = QStringLiteral("undo of a {files}-file run (moves back, folders removed, lists "
                                 "rebuilt)"),
         .baseline = QStringLiteral("plain loop of rename back + rmdir"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 5, .rounds = 5},
        {.id = QStringLiteral("undo-moves"), .run = undoJournalSide,
         .title = QStringLiteral("undo of {files} moves from its journal (read by a new "
                                 "session), lists rebuilt"),
         .baseline = QStringLiteral("plain loop of rename back + rmdir"),
         .limits = {.maxRatio = 1.5}, .atMillion = {.maxRatio = 1.5, .maxPeakMib = 700},
         .reps = 3, .rounds = 3},
        {.id = QStringLiteral("cross-run-memory"), .run = crossRunSide,
         .title = QStringLiteral("a cross-disk run of {files} files (tmpfs to disk, read back, "
                                 "journal on disk)"),
         .baseline = QString(),
         .limits = {}, .atMillion = {.maxPeakMib = 700},
         .reps = 1, .rounds = 1},
    };
    // clang-format on
    return cases;
}

} // namespace

const std::vector<CaseInfo> &benchCases()
{
    static const std::vector<CaseInfo> all = [] {
        std::vector<CaseInfo> v = allCases();
        for (const std::vector<CaseInfo> *more :
             {&runCases(), &treeCases(), &previewCases(), &clashCases(), &cliCases()})
            v.insert(v.end(), more->begin(), more->end());
        v.insert(v.end(), dateCases().begin(), dateCases().end());
        return v;
    }();
    return all;
}
