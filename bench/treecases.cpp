// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "treecases.h"

#include "fixtures.h"
#include "harness.h"

#include "browsers/filebrowsermodel.h"
#include "browsers/foldertreemodel.h"
#include "frmlist.h"
#include "nativepath.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct TreeWindow
{
    NullShell shell;
    RecordingSink sink;
    frmlist w{&shell, &sink};
    FolderTreeModel *tree = nullptr;
    FileBrowserModel *files = nullptr;
    QListView *File1 = nullptr;

    TreeWindow()
    {
        w.show();
        QCoreApplication::processEvents();
        auto *view = w.findChild<QTreeView *>(QStringLiteral("Dir1"));
        tree = view ? qobject_cast<FolderTreeModel *>(view->model()) : nullptr;
        check(tree, QStringLiteral("no folder tree model"));
        File1 = w.findChild<QListView *>(QStringLiteral("File1"));
        files = File1 ? qobject_cast<FileBrowserModel *>(File1->model()) : nullptr;
        check(files, QStringLiteral("no file browser model"));
        followLayout();
        // The folder the window started in is read now, not in the timed part.
        waitForTree(true);
    }
    // The file browser has placed all of its rows: it lays them out in batches between
    // events after every reset, its scroll bar (one step a row) growing with each batch.
    bool m_laidOut = true;
    void followLayout()
    {
        QObject::connect(files, &QAbstractItemModel::modelReset, File1,
                         [this] { m_laidOut = files->rowCount() < 2000; });
        QObject::connect(File1->verticalScrollBar(), &QScrollBar::rangeChanged, File1,
                         [this](int, int max) {
                             if (max >= files->rowCount() - 1000)
                                 m_laidOut = true;
                         });
    }
    bool laidOut() const { return m_laidOut; }
    // Until the tree has every listing it asked for merged and, with browser, the file
    // browser its rows (rows of them, when given) laid out; the time the file browser's rows
    // came goes into browserMs.
    void waitForTree(bool browser = false, double *browserMs = nullptr, int rows = -1)
    {
        QElapsedTimer t;
        t.start();
        bool browserDone = false;
        while (true) {
            if (!browserDone &&
                (!browser || (!files->listing() && (rows < 0 || files->rowCount() == rows)))) {
                browserDone = true;
                if (browserMs)
                    *browserMs = double(t.nsecsElapsed()) / 1e6;
            }
            if (browserDone && tree->pendingListings() == 0 && (!browser || laidOut()))
                break;
            check(t.elapsed() < 60000, QStringLiteral("the browsers never filled"));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The views paint what came: that is part of the fill.
        QCoreApplication::processEvents();
    }
    // The native names of the file browser's selected rows, in its order, and its current one.
    std::vector<fs::path> selection() const
    {
        std::vector<fs::path> names;
        const QItemSelectionModel *sel = File1->selectionModel();
        for (const QItemSelectionRange &range : sel->selection())
            for (int r = range.top(); r <= range.bottom(); ++r)
                names.push_back(files->enumerator().nativeName(r));
        std::sort(names.begin(), names.end());
        const QModelIndex current = sel->currentIndex();
        names.push_back(current.isValid() ? files->enumerator().nativeName(current.row())
                                          : fs::path());
        return names;
    }
    // A few rows at the top, the middle and the end selected, the middle one current.
    void selectSome()
    {
        const int rows = files->rowCount();
        QItemSelectionModel *sel = File1->selectionModel();
        sel->setCurrentIndex(files->index(rows / 2), QItemSelectionModel::ClearAndSelect);
        sel->select(QItemSelection(files->index(10), files->index(40)),
                    QItemSelectionModel::Select);
        sel->select(files->index(rows - 3), QItemSelectionModel::Select);
    }
};

// The longest gap between two events the window's thread delivers while it lives, a timer
// ticking every 5 ms keeping events coming, so that an idle window shows no gap.
class GapWatch
{
public:
    GapWatch()
    {
        m_tick.start(5);
        qApp->installEventFilter(&m_gaps);
        m_gaps.reset();
    }
    ~GapWatch() { qApp->removeEventFilter(&m_gaps); }
    double longestMs() const { return m_gaps.longestMs(); }

private:
    EventGaps m_gaps;
    QTimer m_tick;
};

// One repetition: the folder browser pointed at the source (the file browser follows), and
// for the gaps F5 with some files selected, then a file made and removed in the folder, each
// read again after the watch's pause.
struct BrowserSteps
{
    double callMs = 0;
    double rowsMs = 0; // from pointing the folder browser until the file browser's rows came
    double fillGap = 0;
    double rereadMs = 0; // F5 until the rows read again came
    double rereadGap = 0;
    double changeMs = 0; // from a file made until its row came, the watch's pause included
    double changeGap = 0;
};

BrowserSteps browserSteps(TreeWindow &win, const fs::path &source, bool gapsToo)
{
    BrowserSteps s;
    {
        QElapsedTimer t;
        t.start();
        check(win.w.setFolderBrowserFolder(displayName(source)), QStringLiteral("folder browser"));
        s.callMs = double(t.nsecsElapsed()) / 1e6;
        const GapWatch watch;
        double browserMs = 0;
        win.waitForTree(true, &browserMs);
        s.fillGap = watch.longestMs();
        s.rowsMs = s.callMs + browserMs;
    }
    if (!gapsToo)
        return s;
    const int rows = win.files->rowCount();
    win.selectSome();
    {
        const GapWatch watch;
        QElapsedTimer t;
        t.start();
        win.w.File1_KeyDown(frmlist::vbKeyF5, Qt::NoModifier);
        const double callMs = double(t.nsecsElapsed()) / 1e6;
        double browserMs = 0;
        win.waitForTree(true, &browserMs, rows);
        s.rereadGap = watch.longestMs();
        s.rereadMs = callMs + browserMs;
    }
    win.selectSome();
    const std::vector<fs::path> selected = win.selection();
    // The file is made and removed between the watches: that is the bench's doing, not the
    // window's. The view stands at the middle, where it must stay.
    const fs::path made = source / "Mid made 0001.jpg";
    win.File1->scrollTo(win.files->index(rows / 2));
    QCoreApplication::processEvents();
    const int scrolledBefore = win.File1->verticalScrollBar()->value();
    std::ofstream(made) << 'x';
    {
        const GapWatch watch;
        double browserMs = 0;
        win.waitForTree(true, &browserMs, rows + 1);
        s.changeMs = browserMs;
        s.changeGap = watch.longestMs();
    }
    check(win.File1->verticalScrollBar()->value() == scrolledBefore,
          QStringLiteral("the view scrolled away on a re-read"));
    check(win.selection() == selected, QStringLiteral("the selection moved on a re-read"));
    fs::remove(made);
    {
        const GapWatch watch;
        win.waitForTree(true, nullptr, rows);
        s.changeGap = std::max(s.changeGap, watch.longestMs());
    }
    check(win.selection() == selected, QStringLiteral("the selection moved on a re-read"));
    return s;
}

std::vector<double> column(const std::vector<BrowserSteps> &steps, double BrowserSteps::*field)
{
    std::vector<double> values;
    for (const BrowserSteps &s : steps)
        values.push_back(s.*field);
    return values;
}

QString spread(const std::vector<double> &values)
{
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 ms (%2-%3)")
        .arg(median(values), 0, 'f', 1)
        .arg(*lo, 0, 'f', 1)
        .arg(*hi, 0, 'f', 1);
}

// Timed: from pointing the folder browser at the source until the file browser's rows came
// (rows), or the longest gap between two delivered events from then until both browsers
// have filled and laid out, over F5 and over a change on disk too (gaps). Then "Source" on
// the last window, for the memory of the whole program.
std::vector<double> pointTree(const BenchPaths &paths, int reps, bool gaps, QString *note)
{
    const fs::path source = paths.data / "source";
    std::unique_ptr<TreeWindow> win;
    std::vector<BrowserSteps> steps;
    measure(
        reps, false,
        [&] {
            win.reset();
            win = std::make_unique<TreeWindow>();
        },
        [&] { steps.push_back(browserSteps(*win, source, gaps)); });
    const QModelIndex folder = win->tree->indexOf(displayName(source));
    check(folder.isValid() && win->tree->rowCount(folder) == 0 && !win->tree->hasChildren(folder),
          QStringLiteral("the source's row is not read (%1 rows, %2 listings pending)")
              .arg(win->tree->rowCount(folder))
              .arg(win->tree->pendingListings()));
    check(win->files->rowCount() == int(paths.files),
          QStringLiteral("the file browser shows %1 rows").arg(win->files->rowCount()));
    if (gaps) {
        std::vector<double> longest;
        for (const BrowserSteps &s : steps)
            longest.push_back(std::max({s.fillGap, s.rereadGap, s.changeGap}));
        *note = QStringLiteral("longest gap between two delivered events, median (spread) of "
                               "the repetitions: while both browsers filled %1, while F5 read "
                               "them again with 33 files selected %2 (the rows in after %3), "
                               "while the watch read a file made and then removed %4 (the "
                               "made file's row in after %5, the watch's pause of 250 ms "
                               "included); target <= 50 ms")
                    .arg(spread(column(steps, &BrowserSteps::fillGap)),
                         spread(column(steps, &BrowserSteps::rereadGap)),
                         spread(column(steps, &BrowserSteps::rereadMs)),
                         spread(column(steps, &BrowserSteps::changeGap)),
                         spread(column(steps, &BrowserSteps::changeMs)));
        win.reset();
        return longest;
    }

    // The tree alone: the same steps as the window's folder browser takes, without the file
    // browser that follows it (the current row stays: setting it would move the file browser).
    std::vector<double> alone, aloneGaps;
    for (int r = 0; r < reps; ++r) {
        TreeWindow bare;
        auto *view = bare.w.findChild<QTreeView *>(QStringLiteral("Dir1"));
        QElapsedTimer t;
        t.start();
        const GapWatch watch;
        bare.tree->setRoot(QDir::toNativeSeparators(QDir::rootPath()));
        const QModelIndex index = bare.tree->indexOf(displayName(source));
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            view->expand(p);
        view->expand(index);
        view->scrollTo(index);
        bare.waitForTree();
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
        aloneGaps.push_back(watch.longestMs());
    }
    const long filledKib = currentRssKib();
    win->w.tbrMain_ButtonClick(win->w.mainButton(1));
    QCoreApplication::processEvents();
    check(win->w.files().count() == int(paths.files),
          QStringLiteral("%1 rows").arg(win->w.files().count()));
    checkNoMessages(win->sink);
    *note =
        QStringLiteral("the call %1 ms, the file browser's rows in after %2 (median and "
                       "spread; target <= 1 s), both browsers filled and laid out with a "
                       "longest gap of %3; the tree alone, without the file browser: "
                       "filled in %4, longest gap %5; %6 MB after the fill, peak %7 MB "
                       "after \"Source\" (target <= 700 MB)")
            .arg(median(column(steps, &BrowserSteps::callMs)), 0, 'f', 1)
            .arg(spread(column(steps, &BrowserSteps::rowsMs)),
                 spread(column(steps, &BrowserSteps::fillGap)), spread(alone), spread(aloneGaps))
            .arg(filledKib / 1024)
            .arg(peakRssKib() / 1024);
    win.reset();
    return column(steps, &BrowserSteps::rowsMs);
}

void treeRowsSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    if (!ours) {
        r.skipped = QStringLiteral("no baseline");
        return;
    }
    r.samples = pointTree(paths, reps, false, &r.note);
}

void treeGapsSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    if (!ours) {
        r.skipped = QStringLiteral("no baseline");
        return;
    }
    r.samples = pointTree(paths, reps, true, &r.note);
}

} // namespace

const std::vector<CaseInfo> &treeCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("tree-window"), .run = treeRowsSide,
         .title = QStringLiteral("folder tree pointed at the folder of {files} files: the file "
                                 "browser's rows in (then \"Source\")"),
         .baseline = QString(),
         .limits = {.maxMs = 1000, .maxPeakMib = 700},
         .atMillion = {.maxMs = 1000, .maxPeakMib = 700},
         .reps = 9, .rounds = 1, .gui = true, .everySize = true, .perFile = false},
        {.id = QStringLiteral("tree-window-gaps"), .run = treeGapsSide,
         .title = QStringLiteral("folder tree pointed at the folder of {files} files, F5, a "
                                 "file made and removed: the window's longest gap"),
         .baseline = QString(),
         .limits = {.maxMs = 50},
         .atMillion = {.maxMs = 50},
         .reps = 9, .rounds = 1, .gui = true, .everySize = true, .perFile = false},
    };
    // clang-format on
    return cases;
}
