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
#include <QTimer>
#include <QTreeView>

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

    TreeWindow()
    {
        w.show();
        QCoreApplication::processEvents();
        auto *view = w.findChild<QTreeView *>(QStringLiteral("Dir1"));
        tree = view ? qobject_cast<FolderTreeModel *>(view->model()) : nullptr;
        check(tree, QStringLiteral("no folder tree model"));
        auto *File1 = w.findChild<QListView *>(QStringLiteral("File1"));
        files = File1 ? qobject_cast<FileBrowserModel *>(File1->model()) : nullptr;
        check(files, QStringLiteral("no file browser model"));
        // The folder the window started in is read now, not in the timed part.
        waitForTree(true);
    }
    // Until the tree has every listing it asked for merged and, with browser, the file
    // browser its rows; the time the file browser's rows came goes into browserMs.
    void waitForTree(bool browser = false, double *browserMs = nullptr)
    {
        QElapsedTimer t;
        t.start();
        bool browserDone = false;
        while (true) {
            if (!browserDone && (!browser || !files->listing())) {
                browserDone = true;
                if (browserMs)
                    *browserMs = double(t.nsecsElapsed()) / 1e6;
            }
            if (browserDone && tree->pendingListings() == 0)
                break;
            check(t.elapsed() < 60000, QStringLiteral("the browsers never filled"));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The views lay out and paint what came: that is part of the fill.
        QCoreApplication::processEvents();
    }
};

// Timed: from pointing the folder browser at the source (the file browser follows) until the
// tree has every listing it asked for merged and the file browser its rows. The longest gap
// between two delivered events after the call returned goes into the note, a timer ticking
// every 5 ms keeping events coming, so that an idle window shows no gap; then "Source" on the
// last window, for the memory of the whole program.
std::vector<double> pointTree(const BenchPaths &paths, int reps, QString *note)
{
    const fs::path source = paths.data / "source";
    std::unique_ptr<TreeWindow> win;
    EventGaps gaps;
    std::vector<double> calls, longest, browserRows;
    long filledKib = 0;
    const auto samples = measure(
        reps, false,
        [&] {
            win.reset();
            win = std::make_unique<TreeWindow>();
        },
        [&] {
            QElapsedTimer t;
            t.start();
            check(win->w.setFolderBrowserFolder(displayName(source)),
                  QStringLiteral("folder browser"));
            calls.push_back(double(t.nsecsElapsed()) / 1e6);
            QTimer tick;
            tick.start(5);
            qApp->installEventFilter(&gaps);
            gaps.reset();
            double browserMs = 0;
            win->waitForTree(true, &browserMs);
            qApp->removeEventFilter(&gaps);
            longest.push_back(gaps.longestMs());
            browserRows.push_back(calls.back() + browserMs);
        });
    // The tree alone: the same steps as the window's folder browser takes, without the file
    // browser that follows it (the current row stays: setting it would move the file browser).
    std::vector<double> alone, aloneGaps;
    for (int r = 0; r < reps; ++r) {
        TreeWindow bare;
        auto *view = bare.w.findChild<QTreeView *>(QStringLiteral("Dir1"));
        QElapsedTimer t;
        t.start();
        QTimer tick;
        tick.start(5);
        qApp->installEventFilter(&gaps);
        gaps.reset();
        bare.tree->setRoot(QDir::toNativeSeparators(QDir::rootPath()));
        const QModelIndex index = bare.tree->indexOf(displayName(source));
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            view->expand(p);
        view->expand(index);
        view->scrollTo(index);
        bare.waitForTree();
        qApp->removeEventFilter(&gaps);
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
        aloneGaps.push_back(gaps.longestMs());
    }
    const QModelIndex folder = win->tree->indexOf(displayName(source));
    check(folder.isValid() && win->tree->rowCount(folder) == 0 && !win->tree->hasChildren(folder),
          QStringLiteral("the source's row is not read (%1 rows, %2 listings pending)")
              .arg(win->tree->rowCount(folder))
              .arg(win->tree->pendingListings()));
    check(win->files->rowCount() == int(paths.files),
          QStringLiteral("the file browser shows %1 rows").arg(win->files->rowCount()));
    filledKib = currentRssKib();
    win->w.tbrMain_ButtonClick(win->w.mainButton(1));
    QCoreApplication::processEvents();
    check(win->w.files().count() == int(paths.files),
          QStringLiteral("%1 rows").arg(win->w.files().count()));
    checkNoMessages(win->sink);
    *note = QStringLiteral("the call %1 ms, the file browser's rows in after %7 ms; longest "
                           "gap between two delivered events after the call while the "
                           "browsers filled %2 ms (target <= 50 ms); the tree alone, without "
                           "the file browser: filled in %5 ms, longest gap %6 ms; %3 MB after "
                           "the fill, peak %4 MB after \"Source\" (target <= 700 MB)")
                .arg(median(calls), 0, 'f', 1)
                .arg(median(longest), 0, 'f', 1)
                .arg(filledKib / 1024)
                .arg(peakRssKib() / 1024)
                .arg(median(alone), 0, 'f', 1)
                .arg(median(aloneGaps), 0, 'f', 1)
                .arg(median(browserRows), 0, 'f', 1);
    win.reset();
    return samples;
}

void treeWindowSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    if (!ours) {
        r.skipped = QStringLiteral("no baseline");
        return;
    }
    r.samples = pointTree(paths, reps, &r.note);
}

} // namespace

const std::vector<CaseInfo> &treeCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("tree-window"), .run = treeWindowSide,
         .title = QStringLiteral("folder tree pointed at the folder of {files} files: tree and "
                                 "file browser filled (then \"Source\")"),
         .baseline = QString(),
         .limits = {.maxMs = 1000, .maxPeakMib = 700},
         .atMillion = {.maxMs = 1000, .maxPeakMib = 700},
         .reps = 5, .rounds = 1, .gui = true, .everySize = true, .perFile = false},
    };
    // clang-format on
    return cases;
}
