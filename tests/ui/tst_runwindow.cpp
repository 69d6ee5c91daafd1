// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The organize run and its undo as the user sees them in the window: live while the moves
// work, every input but Cancel and Esc kept away, the account afterwards.
#include "frmlist.h"

#include "../fileops/runfakes.h"
#include "browserlisting.h"
#include "disk.h"
#include "modelcolumn.h"
#include "nativepath.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "run/clashoffers.h"
#include "run/runaccount.h"
#include "run/runhistorywindow.h"
#include "statehome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using testing::RecordingShell;
using testing::RecordingSink;
using testing::ScriptedFileSystem;

namespace {

const QStringList SixNames{"a1.jpg", "a2.jpg", "a3.jpg", "b1.jpg", "b2.jpg", "b3.jpg"};

using testing::writeFile;

// Every file under a folder by its relative path and content.
std::map<QString, QByteArray> filesUnder(const QString &folder)
{
    std::map<QString, QByteArray> out;
    for (const auto &e : fs::recursive_directory_iterator(folder.toStdString())) {
        if (!e.is_regular_file())
            continue;
        QFile f(QString::fromStdString(e.path().generic_string()));
        f.open(QIODevice::ReadOnly);
        out[QString::fromStdString(fs::relative(e.path(), folder.toStdString()).generic_string())] =
            f.readAll();
    }
    return out;
}

using testing::column;

} // namespace

class tst_RunWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<RecordingSink> m_messages;
    std::unique_ptr<ScriptedFileSystem> m_fs;
    std::unique_ptr<frmlist> m_window;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_src;
    QString m_dest;
    QString m_root;

    template <typename T> T *control(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    QToolButton *button(const char *toolbar, int index) const
    {
        auto *bar = control<QToolBar>(toolbar);
        return qobject_cast<QToolButton *>(bar->widgetForAction(bar->actions().at(index - 1)));
    }
    void click(const char *toolbar, int index)
    {
        QTest::mouseClick(button(toolbar, index), Qt::LeftButton);
    }
    QString mk(const QString &relative)
    {
        // In the form the browsers give: native separators.
        const QString p = QDir::toNativeSeparators(m_tmp->filePath(relative));
        QDir().mkpath(p);
        return p;
    }
    // Six files listed and a destination chosen, as before "Organizer".
    void ready()
    {
        for (const QString &n : SixNames)
            writeFile(m_src + u'/' + n, "content of " + n.toUtf8());
        QVERIFY(m_window->setFolderBrowserFolder(m_dest));
        click("tbrMain", 2);
        QVERIFY(m_window->setFileBrowserFolder(m_src));
        click("tbrMain", 1);
        QCOMPARE(m_window->files().count(), 6);
    }
    // Runs f inside the run once the moves are held at file pauseAt, then lets them go on.
    void whileHeldAt(int pauseAt, std::function<void()> f)
    {
        m_fs->pauseAt = pauseAt;
        QTimer::singleShot(0, m_window.get(), [this, f] {
            m_fs->arrived.acquire();
            f();
            m_fs->go.release();
        });
    }
    QStringList listed() const { return column(control<QTreeView>("lsvMain")->model(), 0); }
    RunAccount *account() const { return m_window->findChild<RunAccount *>(); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void liveWhileMoving();
    void cancel_data();
    void cancel();
    void inputDuringARunDoesNothing();
    void closeDuringARun_data();
    void closeDuringARun();
    void undoWithCtrlZ();
    void undoAfterRestart();
    void runHistory();
    void runOfAnotherWindowAfterNothingToUndo();
    void runListButtons();
    void undoButtonAndTakenName();
    void listsShowTheDiskAfterRunAndUndo_data();
    void listsShowTheDiskAfterRunAndUndo();
    void accountListsSkips();
    void clashOffers();
    void deletionDropsInputMeanwhile();
    void escapeInHelpClosesHelp();
    void controlsLookDisabledDuringARun();
    void closeQuestionGoesWhenTheRunEnds();
    void messageBoxesTakeClicks_data();
    void messageBoxesTakeClicks();
    void inputDuringTheRebuildOfABigRun();
    void stripsCoverNoControl();
};

void tst_RunWindow::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    testing::keepStateIn(m_tmp->filePath(QStringLiteral("state")));
    m_src = mk(QStringLiteral("pics"));
    m_dest = mk(QStringLiteral("out"));
    m_root = m_dest + QStringLiteral("/Frondel");
    m_shell = std::make_unique<RecordingShell>(true);
    m_messages = std::make_unique<RecordingSink>();
    m_fs = std::make_unique<ScriptedFileSystem>();
    m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
    m_window->setFileSystem(m_fs.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The runs kept from before are read off the window's thread; a run that whileHeldAt()
    // holds must not begin behind that reading (its pause would block it).
    QTRY_VERIFY(!m_window->session().history().awaitsReading());
}

void tst_RunWindow::cleanup()
{
    m_window.reset();
    m_fs.reset();
    m_shell.reset();
    m_messages.reset();
    m_tmp.reset();
}

void tst_RunWindow::liveWhileMoving()
{
    ready();
    bool seen = false;
    whileHeldAt(3, [&] {
        // The window goes on painting and timing while the moves are held at the third file.
        QTest::qWait(80);
        QVERIFY(m_window->runInProgress());
        auto *bar = control<QProgressBar>("prbMove");
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 6);
        QCOMPARE(bar->value(), 3);
        QCOMPARE(control<QLabel>("lblRunCount")->text(), QStringLiteral("3 of 6"));
        QCOMPARE(control<QLabel>("lblRunFile")->toolTip(), QStringLiteral("a3.jpg"));
        QVERIFY(control<QPushButton>("cmdCancel")->isVisible());
        QVERIFY(control<QPushButton>("cmdCancel")->isEnabled());
        // The destination list shows the run's groups meanwhile.
        QCOMPARE(column(control<QTreeView>("trvOutDir")->model(), 0), (QStringList{"a", "b"}));
        seen = true;
    });
    click("tbrMain", 3);
    QVERIFY(seen);
    QVERIFY(!m_window->runInProgress());
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());
    QVERIFY(listed().isEmpty());
    QCOMPARE(filesUnder(m_root).size(), size_t(6));
    // The account, without anything to click away.
    QVERIFY(account()->strip()->isVisible());
    QCOMPARE(account()->summary()->text(), QStringLiteral("Moved 6 files into 2 folders."));
    QVERIFY(!account()->cmdDetails()->isEnabled());
    QVERIFY(account()->cmdUndo()->isEnabled());
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::cancel_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::addColumn<bool>("copying");
    QTest::newRow("Cancel button, renames") << false << false;
    QTest::newRow("Esc, renames") << true << false;
    QTest::newRow("Cancel button, copies") << false << true;
}

void tst_RunWindow::cancel()
{
    QFETCH(bool, byEsc);
    QFETCH(bool, copying);
    ready();
    m_fs->crossing = copying;
    whileHeldAt(4, [&] {
        if (byEsc)
            QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Escape);
        else
            QTest::mouseClick(control<QPushButton>("cmdCancel"), Qt::LeftButton);
        QTest::qWait(40);
        QVERIFY(control<QLabel>("lblRunFile")->text().startsWith(QStringLiteral("Cancelling")));
        QVERIFY(!control<QPushButton>("cmdCancel")->isEnabled());
    });
    click("tbrMain", 3);
    // A rename in hand finishes; a copy in hand is abandoned.
    const int moved = copying ? 3 : 4;
    QCOMPARE(listed(), SixNames.mid(moved));
    QCOMPARE(int(filesUnder(m_root).size()), moved);
    QCOMPARE(int(filesUnder(m_src).size()), 6 - moved);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Cancelled: moved %1 of 6 files into %2. %3 left at the source.")
                 .arg(moved)
                 .arg(copying ? QStringLiteral("1 folder") : QStringLiteral("2 folders"))
                 .arg(6 - moved));
    QCOMPARE(m_window->statusPanel(2)->text(), QStringLiteral("Source files: %1").arg(6 - moved));
}

void tst_RunWindow::inputDuringARunDoesNothing()
{
    ready();
    // Another folder in the file browser: "Source" acting would list it.
    const QString other = mk(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/zz1.jpg"), "z");
    QTreeView *lsvMain = control<QTreeView>("lsvMain");
    const SortState sortBefore = m_window->files().sortState();
    whileHeldAt(2, [&] {
        QVERIFY(m_window->setFileBrowserFolder(other));
        // Clicks, keys and a header click, sent and posted while the moves are held.
        QTest::mouseClick(button("tbrMain", 1), Qt::LeftButton);
        QTest::mouseClick(button("tbrUtil", 1), Qt::LeftButton);
        QTest::keyClick(lsvMain, Qt::Key_Delete);
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::postEvent(
            lsvMain, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
        QCoreApplication::postEvent(
            lsvMain, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QHeaderView *h = lsvMain->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
        QTest::mouseDClick(lsvMain->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    });
    click("tbrMain", 3);
    QTest::qWait(50);
    QApplication::processEvents();

    // Nothing of it acted, during the run or after it.
    QCOMPARE(m_shell->deletes.size(), 0);
    QCOMPARE(m_shell->opens.size(), 0);
    QVERIFY(m_window->isEnabled()); // About would have disabled it
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(w == m_window.get() || !w->isVisible(), qPrintable(w->objectName()));
    QCOMPARE(m_window->files().sortState().sorted, sortBefore.sorted);
    QCOMPARE(m_window->files().sortState().column, sortBefore.column);
    QVERIFY(m_window->files().SourcePath().startsWith(m_src));
    QVERIFY(listed().isEmpty());
    QCOMPARE(filesUnder(m_root).size(), size_t(6));
    QVERIFY(!m_window->journal().isEmpty()); // Ctrl+Z did not undo the run after it
}

void tst_RunWindow::closeDuringARun_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes: cancel and close") << true;
    QTest::newRow("no: go on") << false;
}

void tst_RunWindow::closeDuringARun()
{
    QFETCH(bool, answer);
    ready();
    m_fs->crossing = true;
    int asked = 0;
    m_window->setCancelQuestion([&] {
        ++asked;
        return answer;
    });
    whileHeldAt(3, [&] {
        m_window->close();
        // Never in the middle of a copy: still open while the run works.
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->runInProgress());
    });
    click("tbrMain", 3);
    QCOMPARE(asked, 1);
    if (answer)
        QTRY_VERIFY(!m_window->isVisible());
    else
        QVERIFY(m_window->isVisible());
    // Every file whole, moved or at its source; no copy left behind.
    const int moved = answer ? 2 : 6;
    QCOMPARE(int(filesUnder(m_root).size()), moved);
    QCOMPARE(int(filesUnder(m_src).size()), 6 - moved);
    for (const auto &[name, content] : filesUnder(m_root))
        QVERIFY2(content == "content of " + QFileInfo(name).fileName().toUtf8(), qPrintable(name));
}

void tst_RunWindow::undoWithCtrlZ()
{
    ready();
    mk(QStringLiteral("out/Frondel/b"));
    writeFile(m_root + QStringLiteral("/b/b0.jpg"), "the user's");
    const auto before = filesUnder(m_src);
    const auto destBefore = filesUnder(m_root);
    click("tbrMain", 3);
    QCOMPARE(filesUnder(m_src).size(), size_t(0));

    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(filesUnder(m_src) == before);
    QVERIFY(filesUnder(m_root) == destBefore);
    QCOMPARE(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"b"});
    QCOMPARE(listed(), SixNames);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 6 files back, removed 1 empty folder."));
    QVERIFY(!account()->cmdUndo()->isEnabled());
    QCOMPARE(m_window->statusPanel(2)->text(), QStringLiteral("Source files: 6"));

    // A second Ctrl+Z does nothing.
    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(filesUnder(m_src) == before);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 6 files back, removed 1 empty folder."));
}

void tst_RunWindow::undoAfterRestart()
{
    // Two runs, the program closed and started again: Ctrl+Z takes back the newer run, then
    // the older one.
    ready();
    const auto six = filesUnder(m_src);
    click("tbrMain", 3);
    writeFile(m_src + QStringLiteral("/c1.jpg"), "c1");
    writeFile(m_src + QStringLiteral("/c2.jpg"), "c2");
    click("tbrMain", 1);
    click("tbrMain", 3);
    QCOMPARE(filesUnder(m_src).size(), size_t(0));

    m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
    m_window->setFileSystem(m_fs.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QDir(m_src).entryList(QDir::Files), (QStringList{"c1.jpg", "c2.jpg"}));
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 2 files back, removed 1 empty folder."));
    QVERIFY(account()->cmdUndo()->isEnabled()); // the older run is still there to take back
    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    auto all = six;
    all.emplace("c1.jpg", "c1");
    all.emplace("c2.jpg", "c2");
    QVERIFY(filesUnder(m_src) == all);
    // The file list shows the folder they came back to.
    QCOMPARE(listed(), (SixNames + QStringList{"c1.jpg", "c2.jpg"}));
    QVERIFY(!account()->cmdUndo()->isEnabled());
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::runHistory()
{
    // The list of runs (Ctrl+H, or "Runs" in the account) newest first, each undone from it
    // in turn by the same undo as Ctrl+Z, the list shown afresh after every run and undo.
    ready();
    click("tbrMain", 3);
    writeFile(m_src + QStringLiteral("/c1.jpg"), "c1");
    writeFile(m_src + QStringLiteral("/c2.jpg"), "c2");
    click("tbrMain", 1);
    click("tbrMain", 3);

    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_H, Qt::ControlModifier);
    auto *runs = m_window->findChild<RunHistoryWindow *>();
    QVERIFY(runs);
    QVERIFY(runs->isVisible());
    QVERIFY(!runs->isModal());
    QTreeWidget *list = runs->runList();
    // Files moved, undone or not, and whether its Undo is live.
    auto rows = [&] {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(3) + u' ' + list->topLevelItem(i)->text(4) +
                       (runs->undoButton(i)->isEnabled() ? QStringLiteral(" [Undo]") : QString());
        return out;
    };
    QCOMPARE(rows(), (QStringList{"2 no [Undo]", "6 no"}));
    QCOMPARE(list->topLevelItem(0)->text(1), displayName(nativePath(m_src)));
    QCOMPARE(list->topLevelItem(0)->text(2),
             displayName(nativePath(QDir::toNativeSeparators(m_root))));
    QCOMPARE(runs->undoButton(1)->toolTip(),
             QStringLiteral("Runs are undone newest first: undo the newer run first"));

    // The newest run back from the list: the account tells it as after Ctrl+Z, and the older
    // run's Undo comes alive.
    QTest::mouseClick(runs->undoButton(0), Qt::LeftButton);
    QCOMPARE(QDir(m_src).entryList(QDir::Files), (QStringList{"c1.jpg", "c2.jpg"}));
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 2 files back, removed 1 empty folder."));
    QCOMPARE(rows(), (QStringList{"2 yes", "6 no [Undo]"}));
    QCOMPARE(runs->undoButton(0)->toolTip(), QStringLiteral("This run is undone"));

    // The older one, cancelled after its fourth file: while it works no Undo is live, and
    // afterwards the run is partly undone and still the one to take back.
    whileHeldAt(m_fs->filesBegun() + 4, [&] {
        QVERIFY(m_window->runInProgress());
        QCOMPARE(rows(), (QStringList{"2 yes", "6 no"}));
        QTest::mouseClick(control<QPushButton>("cmdCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(runs->undoButton(1), Qt::LeftButton);
    QCOMPARE(account()->summary()->text().left(27), QStringLiteral("Undo cancelled: moved 4 of "));
    QCOMPARE(rows(), (QStringList{"2 yes", "6 2 of 6 left [Undo]"}));
    QTest::mouseClick(runs->undoButton(1), Qt::LeftButton);
    QCOMPARE(rows(), (QStringList{"2 yes", "6 yes"}));
    QCOMPARE(int(filesUnder(m_src).size()), 8);
    QVERIFY(!QFileInfo::exists(m_root)); // made by the first run, gone with its undo

    // A new run shows in the open list at once; closed, the account's "Runs" opens it again.
    click("tbrMain", 1);
    click("tbrMain", 2);
    click("tbrMain", 3);
    QCOMPARE(rows(), (QStringList{"8 no [Undo]", "2 yes", "6 yes"}));
    runs->close();
    QVERIFY(account()->cmdRuns()->isVisible());
    QTest::mouseClick(account()->cmdRuns(), Qt::LeftButton);
    runs = m_window->findChild<RunHistoryWindow *>();
    QVERIFY(runs && runs->isVisible());
    QCOMPARE(runs->runList()->topLevelItemCount(), 3);
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::runOfAnotherWindowAfterNothingToUndo()
{
    // This window has nothing to undo when another window (or a terminal) sorts: its list of
    // runs offers that run's Undo, and Ctrl+Z takes it back.
    ready();
    const auto before = filesUnder(m_src);
    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(filesUnder(m_src) == before);
    {
        frmlist other(m_shell.get(), m_messages.get());
        other.setFileSystem(m_fs.get());
        QVERIFY(other.setFolderBrowserFolder(m_dest));
        other.mainButton(2)->trigger();
        QVERIFY(other.setFileBrowserFolder(m_src));
        other.mainButton(1)->trigger();
        other.mainButton(3)->trigger();
    }
    QCOMPARE(filesUnder(m_src).size(), size_t(0));

    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_H, Qt::ControlModifier);
    auto *runs = m_window->findChild<RunHistoryWindow *>();
    QVERIFY(runs);
    QCOMPARE(runs->runList()->topLevelItemCount(), 1);
    QVERIFY(runs->undoButton(0)->isEnabled());
    QCOMPARE(runs->undoButton(0)->toolTip(),
             QStringLiteral("Move the 6 files of this run back (Ctrl+Z)"));

    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(filesUnder(m_src) == before);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 6 files back, removed 2 empty folders."));
    QCOMPARE(runs->runList()->topLevelItem(0)->text(4), QStringLiteral("yes"));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::runListButtons()
{
    // Only the newest run not yet undone can be undone; an older one says how many newer
    // runs come first; none while a run works.
    auto run = [](int moved, int left) {
        RunJournal::Summary r;
        r.started = QDateTime(QDate(2026, 5, 1), QTime(10, 0));
        r.source = nativePath(QStringLiteral("/pics"));
        r.destination = nativePath(QStringLiteral("/out/Frondel"));
        r.moved = moved;
        r.left = left;
        return r;
    };
    // The oldest was undone, but 8 of its files changed since and stayed in their folder.
    RunJournal::Summary partly = run(9, 0);
    partly.leftBehind = 8;
    partly.leftIn = nativePath(QStringLiteral("/out/Frondel/zz06"));
    const std::vector<RunJournal::Summary> runs{run(0, 0), run(3, 0), run(4, 1),
                                                run(5, 5), run(6, 6), partly};
    RunHistoryWindow window(m_window.get());
    auto state = [&] {
        QStringList out;
        for (int i = 0; i < window.runList()->topLevelItemCount(); ++i)
            out << window.runList()->topLevelItem(i)->text(4) + u'|' +
                       (window.undoButton(i)->isEnabled() ? QStringLiteral("on") : QString()) +
                       u'|' + window.undoButton(i)->toolTip();
        return out;
    };
    window.showRuns(runs, true, false);
    QCOMPARE(state(),
             (QStringList{"nothing moved||This run moved no file", "yes||This run is undone",
                          "1 of 4 left|on|Move the file of this run back (Ctrl+Z)",
                          "no||Runs are undone newest first: undo the newer run first",
                          "no||Runs are undone newest first: undo the 2 newer runs first",
                          "partly: 8 left in zz06||This run is undone"}));
    window.setBusy(true);
    QCOMPARE(state()[2], QStringLiteral("1 of 4 left||Files are being moved"));
    QSignalSpy asked(&window, &RunHistoryWindow::undoRequested);
    window.setBusy(false);
    window.undoButton(3)->click(); // disabled: nothing
    window.undoButton(2)->click();
    QCOMPARE(asked.size(), 1);

    // A run still moving in another window is shown as that, and the one before it is not
    // held back for it.
    RunJournal::Summary moving = run(0, 0);
    moving.elsewhere = true;
    window.showRuns({moving, run(3, 3)}, true, false);
    QCOMPARE(state(), (QStringList{"in progress in another window||Files are being moved in "
                                   "another window",
                                   "no|on|Move the 3 files of this run back (Ctrl+Z)"}));
}

void tst_RunWindow::undoButtonAndTakenName()
{
    ready();
    click("tbrMain", 3);
    writeFile(m_src + QStringLiteral("/a1.jpg"), "a new one");
    QTest::mouseClick(account()->cmdUndo(), Qt::LeftButton);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 5 files back, removed 1 empty folder. Skipped 1: 1 name "
                            "taken at its source."));
    QCOMPARE(account()->detailLines(), QStringList{"a1.jpg: name taken at its source"});
    QCOMPARE(filesUnder(m_src)[QStringLiteral("a1.jpg")], QByteArray("a new one"));
    QCOMPARE(filesUnder(m_root)[QStringLiteral("a/a1.jpg")], QByteArray("content of a1.jpg"));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::listsShowTheDiskAfterRunAndUndo_data()
{
    QTest::addColumn<bool>("browserOnSource");
    QTest::newRow("file browser on the source folder") << true;
    QTest::newRow("file browser on another folder") << false;
}

// Both lists, the hidden file list and the file browser are read back from the disk after the
// moves, on the moving thread; what the window then shows must be the disk as it is at the
// run's end, including what others changed while the moves worked.
void tst_RunWindow::listsShowTheDiskAfterRunAndUndo()
{
    QFETCH(bool, browserOnSource);
    mk(QStringLiteral("out/Frondel/b"));
    writeFile(m_root + QStringLiteral("/b/b2.jpg"), "already there");
    mk(QStringLiteral("out/Frondel/keep"));
    writeFile(m_root + QStringLiteral("/keep/k1.jpg"), "k");
    writeFile(m_root + QStringLiteral("/keep/k2.jpg"), "k");
    ready();
    const QString other = mk(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/zz1.jpg"), "z");
    const QAbstractItemModel *browser = control<QListView>("File1")->model();
    if (!browserOnSource) {
        QVERIFY(m_window->setFileBrowserFolder(other));
        QVERIFY(testing::waitForListing(browser));
    }

    // What the window shows: the file list's names and groups, the destination's folders and
    // counts, the hidden file list, the file browser and the counts in the status bar.
    auto shown = [this, browser] {
        // The file browser reads its folder again after a run, on a thread of its own.
        const bool listed = testing::waitForListing(browser);
        const QAbstractItemModel *files = control<QTreeView>("lsvMain")->model();
        const QAbstractItemModel *dest = control<QTreeView>("trvOutDir")->model();
        QStringList out;
        out << column(files, 0).join(u',') << column(files, 2).join(u',')
            << column(dest, 0).join(u',') << column(dest, 1).join(u',')
            << m_window->File2().names().join(u',')
            << (listed ? column(browser, 0).join(u',') : QStringLiteral("(not listed)"))
            << m_window->statusPanel(2)->text() << m_window->statusPanel(3)->text();
        return out;
    };
    const QString browserAfter =
        browserOnSource ? QStringLiteral("b2.jpg,c1.jpg") : QStringLiteral("zz1.jpg,zz2.jpg");
    // While the moves are held, another program adds a file at the source, a folder with a
    // file at the destination and a file in the other folder.
    whileHeldAt(2, [&] {
        writeFile(m_src + QStringLiteral("/c1.jpg"), "c");
        mk(QStringLiteral("out/Frondel/late"));
        writeFile(m_root + QStringLiteral("/late/l1.jpg"), "l");
        writeFile(other + QStringLiteral("/zz2.jpg"), "z");
    });
    click("tbrMain", 3);
    // b2.jpg stayed (its name was taken) and matches the folder b; c1.jpg is single.
    QCOMPARE(shown(),
             (QStringList{"b2.jpg,c1.jpg", "b,Alown", "a,b,keep,late", "3,3,2,1", "b2.jpg,c1.jpg",
                          browserAfter, "Source files: 2", "Destination paths:4"}));

    // The undo leaves the folder b (the user's) and removes a (the run's).
    writeFile(other + QStringLiteral("/zz3.jpg"), "z");
    QTest::keyClick(control<QTreeView>("lsvMain"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Undo: moved 5 files back, removed 1 empty folder."));
    const QString all = QStringLiteral("a1.jpg,a2.jpg,a3.jpg,b1.jpg,b2.jpg,b3.jpg,c1.jpg");
    QCOMPARE(shown(), (QStringList{all, "a,a,a,b,b,b,Alown", "b,keep,late", "1,2,1", all,
                                   browserOnSource ? all : browserAfter + ",zz3.jpg",
                                   "Source files: 7", "Destination paths:3"}));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::accountListsSkips()
{
    mk(QStringLiteral("out/Frondel/b"));
    writeFile(m_root + QStringLiteral("/b/b2.jpg"), "already there");
    ready();
    click("tbrMain", 3);
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Moved 5 files into 2 folders. Skipped 1: 1 name taken by a different "
                            "file."));
    QVERIFY(account()->cmdDetails()->isEnabled());
    QVERIFY(account()->details()->isHidden());
    // The account's buttons come after Help in the focus order, the offer for the file on
    // the line below after them (no identical copy: no trash offer); Enter opens the details.
    QVERIFY(account()->cmdTrashCopies()->isHidden());
    QApplication::setActiveWindow(m_window.get());
    button("tbrUtil", 2)->setFocus();
    QTest::keyClick(button("tbrUtil", 2), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), account()->cmdDetails());
    auto *close = account()->strip()->findChild<QToolButton *>("cmdAccountClose");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), account()->cmdKeepBoth());
    account()->cmdDetails()->setFocus();
    QTest::keyClick(account()->cmdDetails(), Qt::Key_Return);
    QVERIFY(account()->details()->isVisible());
    QCOMPARE(account()->detailLines(), QStringList{"b2.jpg: name taken by a different file"});
    QCOMPARE(listed(), QStringList{"b2.jpg"});
    QCOMPARE(filesUnder(m_root)[QStringLiteral("b/b2.jpg")], QByteArray("already there"));
}

// The account's two offers for files whose names were taken: the originals of identical copies
// to the trash after one question naming them, and "Keep both", which the undo takes back with
// the run.
void tst_RunWindow::clashOffers()
{
    mk(QStringLiteral("out/Frondel/a"));
    mk(QStringLiteral("out/Frondel/b"));
    writeFile(m_root + QStringLiteral("/a/a1.jpg"), "content of a1.jpg");
    writeFile(m_root + QStringLiteral("/a/a2.jpg"), "content of a2.jpg");
    writeFile(m_root + QStringLiteral("/b/b1.jpg"), "another b1");
    ready();
    click("tbrMain", 3);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Moved 3 files into 2 folders. Skipped 3: 2 already there (identical "
                            "copies), 1 name taken by a different file."));
    // Too long for one line at the window's first width, it goes on to the next one, whole,
    // and the strip grows for it.
    const QLabel *summary = account()->summary();
    const QRect need = summary->fontMetrics().boundingRect(
        QRect(0, 0, summary->contentsRect().width(), 10000), Qt::TextWordWrap, summary->text());
    QVERIFY2(need.height() > summary->fontMetrics().height(), "the test wants a long account");
    QVERIFY2(
        need.height() <= summary->contentsRect().height(),
        qPrintable(QStringLiteral("%1 of %2 pixels").arg(summary->height()).arg(need.height())));
    QVERIFY(account()->strip()->rect().contains(summary->geometry()));
    QVERIFY(account()->cmdTrashCopies()->isVisible());
    QCOMPARE(account()->cmdTrashCopies()->text(),
             QStringLiteral("Move the 2 identical copies to the trash"));
    QVERIFY(account()->cmdKeepBoth()->isVisible());
    QCOMPARE(
        account()->cmdKeepBoth()->toolTip(),
        QStringLiteral("Move the different file in under a new name, as \u201cname (2).jpg\u201d"));

    auto *offers = m_window->findChild<ClashOffers *>();
    QVERIFY(offers);
    QStringList asked;
    bool yes = false;
    offers->setAsk([&](const QString &, const QString &text) {
        asked << text;
        return yes;
    });
    // No: nothing goes.
    QTest::mouseClick(account()->cmdTrashCopies(), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.front().endsWith(QStringLiteral("\n\na1.jpg, a2.jpg")));
    QCOMPARE(m_shell->deletes.size(), 0);
    yes = true;
    QTest::mouseClick(account()->cmdTrashCopies(), Qt::LeftButton);
    QCOMPARE(m_shell->deletes.size(), 1);
    QCOMPARE(m_shell->deletes.front().size(), 2u);
    QCOMPARE(m_shell->requests.front().fFlags,
             ShellFileOperation::FOF_ALLOWUNDO | ShellFileOperation::FOF_NOCONFIRMATION);
    QVERIFY(account()->summary()->text().endsWith(
        QStringLiteral(" Moved 2 identical copies to the trash.")));
    QVERIFY(account()->cmdTrashCopies()->isHidden());
    QVERIFY(account()->cmdKeepBoth()->isVisible());
    QCOMPARE(listed(), QStringList{"b1.jpg"});
    QCOMPARE(m_window->statusPanel(2)->text(), QStringLiteral("Source files: 1"));
    QCOMPARE(filesUnder(m_root)[QStringLiteral("a/a1.jpg")], QByteArray("content of a1.jpg"));

    QTest::mouseClick(account()->cmdKeepBoth(), Qt::LeftButton);
    QCOMPARE(account()->summary()->text(),
             QStringLiteral("Kept both: moved 1 file under a new name into 1 folder."));
    QVERIFY(account()->strip()->isVisible());
    QVERIFY(account()->cmdKeepBoth()->isHidden());
    QVERIFY(listed().isEmpty());
    QCOMPARE(m_window->statusPanel(2)->text(), QStringLiteral("Source files: 0"));
    QCOMPARE(filesUnder(m_root)[QStringLiteral("b/b1 (2).jpg")], QByteArray("content of b1.jpg"));
    QVERIFY(account()->cmdUndo()->isEnabled());

    QTest::mouseClick(account()->cmdUndo(), Qt::LeftButton);
    QCOMPARE(account()->summary()->text(), QStringLiteral("Undo: moved 4 files back."));
    QCOMPARE(listed(), (QStringList{"a3.jpg", "b1.jpg", "b2.jpg", "b3.jpg"}));
    QCOMPARE(filesUnder(m_src)[QStringLiteral("b1.jpg")], QByteArray("content of b1.jpg"));
    QCOMPARE(filesUnder(m_root),
             (std::map<QString, QByteArray>{{QStringLiteral("a/a1.jpg"), "content of a1.jpg"},
                                            {QStringLiteral("a/a2.jpg"), "content of a2.jpg"},
                                            {QStringLiteral("b/b1.jpg"), "another b1"}}));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_RunWindow::deletionDropsInputMeanwhile()
{
    ready();
    const QString other = mk(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/zz1.jpg"), "z");
    QVERIFY(m_window->setFileBrowserFolder(other));
    // While the trash works the user clicks "Source" and presses Delete again.
    m_shell->whileDeleting = [this] {
        m_shell->whileDeleting = nullptr;
        QCoreApplication::postEvent(button("tbrMain", 1),
                                    new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5),
                                                    QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                                                    Qt::NoModifier));
        QCoreApplication::postEvent(button("tbrMain", 1),
                                    new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5),
                                                    QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                                                    Qt::NoModifier));
        QCoreApplication::postEvent(
            control<QTreeView>("lsvMain"),
            new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
    };
    QTreeView *lsvMain = control<QTreeView>("lsvMain");
    lsvMain->setFocus();
    QTest::keyClick(lsvMain, Qt::Key_Delete); // the first row, a1.jpg
    QTest::qWait(50);
    QCOMPARE(m_shell->deletes.size(), 1);
    QCOMPARE(listed(), SixNames.mid(1));
    QVERIFY(m_window->files().SourcePath().startsWith(m_src));
}

void tst_RunWindow::escapeInHelpClosesHelp()
{
    ready();
    click("tbrUtil", 2);
    QPointer<QWidget> help = m_window->findChild<QWidget *>(QStringLiteral("frmAbout"));
    QVERIFY(help && help->isVisible());
    whileHeldAt(3, [&] {
        // Esc in the help window is the help window's: it closes, and the run goes on.
        QTest::keyClick(help->findChild<QWidget *>(QStringLiteral("Text1")), Qt::Key_Escape);
        QTRY_VERIFY(!help || !help->isVisible());
        QVERIFY(control<QPushButton>("cmdCancel")->isEnabled());
    });
    click("tbrMain", 3);
    QCOMPARE(account()->summary()->text(), QStringLiteral("Moved 6 files into 2 folders."));
    QCOMPARE(filesUnder(m_root).size(), size_t(6));
}

void tst_RunWindow::controlsLookDisabledDuringARun()
{
    ready();
    QApplication::setActiveWindow(m_window.get());
    auto *lsvMain = control<QTreeView>("lsvMain");
    lsvMain->setFocus();
    QList<QWidget *> controls{control<QWidget>("Drive1"),    control<QWidget>("Dir1"),
                              control<QWidget>("File1"),     lsvMain,
                              control<QWidget>("trvOutDir"), control<QWidget>("sldLeft")};
    for (const char *bar : {"tbrMain", "tbrCut", "tbrUtil"})
        for (int i = 1; i <= control<QToolBar>(bar)->actions().size(); ++i)
            controls << button(bar, i);
    bool seen = false;
    whileHeldAt(2, [&] {
        for (QWidget *w : controls)
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(control<QPushButton>("cmdCancel")->isEnabled());
        seen = true;
    });
    click("tbrMain", 3);
    QVERIFY(seen);
    for (QWidget *w : controls)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(account()->cmdUndo()->isEnabled());
    // The focus is where it was.
    QCOMPARE(m_window->focusWidget(), lsvMain);
}

void tst_RunWindow::closeQuestionGoesWhenTheRunEnds()
{
    // The user closes the window during a run and leaves the question open; the run ends by
    // itself meanwhile: the question goes and the window closes, every file moved.
    ready();
    bool asked = false;
    const auto stuck = std::make_shared<bool>(false);
    whileHeldAt(3, [&] {
        QTimer::singleShot(50, m_window.get(), [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY(box->text().contains(QStringLiteral("Stop after the file in hand")));
            asked = true;
            m_fs->go.release(); // the moves go on to their end
            // A question left standing is answered "no" after a while, so the test ends.
            QTimer::singleShot(3000, box, [box, stuck] {
                *stuck = true;
                box->reject();
            });
        });
        m_window->close();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!*stuck);
    });
    click("tbrMain", 3);
    QVERIFY(asked);
    QTRY_VERIFY(!m_window->isVisible());
    QCOMPARE(filesUnder(m_root).size(), size_t(6));
    QCOMPARE(filesUnder(m_src).size(), size_t(0));
}

void tst_RunWindow::messageBoxesTakeClicks_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("keys"); // answered with the keyboard, not the mouse
    for (const bool keys : {false, true}) {
        const char *by = keys ? "keys" : "click";
        QTest::addRow("failure message at the end: OK, %s", by) << "failure" << keys;
        QTest::addRow("close question during the run: Yes, %s", by) << "yes" << keys;
        QTest::addRow("close question during the run: No, %s", by) << "no" << keys;
    }
}

// The real message boxes a run shows over its window, during the run or at its end, take the
// user's clicks and keys (Esc included, which is the run's Cancel in the window): the run's
// input guard lets their input through. What the main window gets while a box is up is
// dropped, then and afterwards.
void tst_RunWindow::messageBoxesTakeClicks()
{
    QFETCH(QString, box);
    QFETCH(bool, keys);
    // The window's own message boxes, not the recording sink.
    m_window = std::make_unique<frmlist>(m_shell.get(), nullptr);
    m_window->setFileSystem(m_fs.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(!m_window->session().history().awaitsReading());
    const bool failure = box == QLatin1String("failure");
    if (failure) {
        mk(QStringLiteral("out/Frondel"));
        writeFile(m_root + QStringLiteral("/b"), "a plain file in the way of the group");
    }
    ready();
    QTreeView *lsvMain = control<QTreeView>("lsvMain");

    // The main window's rows deleted, opened and sorted while the box is up: sent at once,
    // and posted behind the box's own input.
    SortState sortBefore;
    int rowsBefore = -1;
    const auto meanwhile = [&] {
        sortBefore = m_window->files().sortState();
        rowsBefore = lsvMain->model()->rowCount();
        lsvMain->selectionModel()->select(lsvMain->model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(lsvMain, Qt::Key_Delete);
        QTest::keyClick(lsvMain, Qt::Key_Return);
        for (auto key : {Qt::Key_Delete, Qt::Key_Return})
            QCoreApplication::postEvent(lsvMain,
                                        new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QHeaderView *h = lsvMain->header();
        const QPoint at(h->sectionViewportPosition(1) + 5, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                h->viewport(), new QMouseEvent(type, at, h->viewport()->mapToGlobal(at),
                                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    };
    // The keys a user answers with go to the box's focus widget.
    const auto keyTo = [](QMessageBox *b) -> QWidget * {
        QWidget *f = QApplication::focusWidget();
        return f && (f == b || b->isAncestorOf(f)) ? f : b;
    };

    // Answers the first message box that shows, as the user would; a box the answer does not
    // reach is closed after a while, so that the test ends.
    QString text;
    int answers = 0;
    const auto stuck = std::make_shared<bool>(false);
    std::function<void()> answer = [&, stuck] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b) {
            QTimer::singleShot(10, m_window.get(), answer);
            return;
        }
        text = b->text();
        QTimer::singleShot(3000, b, [b, stuck] {
            *stuck = true;
            b->reject();
        });
        meanwhile();
        const auto which = failure                       ? QMessageBox::Ok
                           : box == QLatin1String("yes") ? QMessageBox::Yes
                                                         : QMessageBox::No;
        if (!keys) {
            QTest::mouseClick(b->button(which), Qt::LeftButton);
        } else if (which == QMessageBox::Yes) {
            // Not the default button: Space on it, as once Tab has reached it.
            QTest::keyClick(b->button(which), Qt::Key_Space);
        } else {
            QTest::keyClick(keyTo(b), which == QMessageBox::No ? Qt::Key_Escape : Qt::Key_Return);
        }
        ++answers;
    };
    if (failure) {
        QTimer::singleShot(0, m_window.get(), answer);
    } else {
        whileHeldAt(3, [&] {
            QTimer::singleShot(0, m_window.get(), answer);
            m_window->close();
        });
    }
    click("tbrMain", 3);
    QCOMPARE(answers, 1);
    QVERIFY(!*stuck);
    QVERIFY(!QApplication::activeModalWidget());
    QTest::qWait(50);
    QApplication::processEvents();
    // Nothing the main window got meanwhile acted.
    QCOMPARE(m_shell->deletes.size(), 0);
    QCOMPARE(m_shell->opens.size(), 0);
    QCOMPARE(m_window->files().sortState().sorted, sortBefore.sorted);
    QCOMPARE(m_window->files().sortState().column, sortBefore.column);
    QVERIFY(rowsBefore > 0);
    if (failure) {
        QVERIFY2(text.startsWith(QStringLiteral("3 files could not be moved")), qPrintable(text));
        QCOMPARE(filesUnder(m_src).size(), size_t(3));
        QVERIFY(account()->strip()->isVisible());
        QVERIFY(m_window->isVisible());
    } else if (box == QLatin1String("yes")) {
        QVERIFY(text.contains(QStringLiteral("Stop after the file in hand")));
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(filesUnder(m_src).size() > 0);
    } else {
        QVERIFY(m_window->isVisible());
        QCOMPARE(filesUnder(m_src).size(), size_t(0));
        // Esc in the box answered it; it did not cancel the run.
        QVERIFY(!account()->summary()->text().contains(QStringLiteral("ancel")));
    }
}

// Clicks and keys that come while the lists of a big run are rebuilt, when the window has
// no time for them, are dropped with the run's other input: none acts afterwards.
void tst_RunWindow::inputDuringTheRebuildOfABigRun()
{
#ifdef Q_OS_WIN
    if (QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version"))
        QSKIP("too slow to set up under Wine");
#endif
    // On a tmpfs where one can be had: making 100,000 files there is several times faster.
    QString src = m_src;
    QString dest = m_dest;
#ifdef Q_OS_LINUX
    const testing::Tmpfs disk(m_tmp->filePath(QStringLiteral("big")).toStdString(), "256m");
    if (disk.mounted()) {
        src = mk(QStringLiteral("big/pics"));
        dest = mk(QStringLiteral("big/out"));
    }
#endif
    const QString root = dest + QStringLiteral("/Frondel");
    const int n = 100000;
    const fs::path folder = fs::path(src.toStdString());
    for (int i = 0; i < n; ++i) {
        // Groups of ten, each a folder of its own: "paaa0.jpg" to "paaa9.jpg", "paab0.jpg" ...
        std::string name = "p";
        for (int place = 26 * 26, g = i / 10; place > 0; g %= place, place /= 26)
            name += char('a' + g / place);
        name += std::to_string(i % 10) + ".jpg";
        QVERIFY(std::ofstream(folder / name).is_open());
    }
    // One file stays, so that the rebuilt file list has a row for the keys to act on.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/paaa")));
    writeFile(root + QStringLiteral("/paaa/paaa0.jpg"), "already there");
    QVERIFY(m_window->setFolderBrowserFolder(dest));
    click("tbrMain", 2);
    QVERIFY(m_window->setFileBrowserFolder(src));
    click("tbrMain", 1);
    QCOMPARE(m_window->files().count(), n);
    const QString other = mk(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/zz1.jpg"), "z");

    QTreeView *lsvMain = control<QTreeView>("lsvMain");
    QTreeView *trvOutDir = control<QTreeView>("trvOutDir");
    const SortState filesSort = m_window->files().sortState();
    const SortState foldersSort = m_window->destination().sortState();
    // A click, a double-click and a drag posted on a row of view, and a click on its second
    // column's header: they would select, open, select a run of rows and sort.
    const auto postOnRows = [](QTreeView *view, int row) {
        QWidget *rows = view->viewport();
        const QPoint first = view->visualRect(view->model()->index(row, 0)).center();
        const QPoint further = first + QPoint(0, 5 * view->sizeHintForRow(0));
        const auto mouse = [rows](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            QCoreApplication::postEvent(rows,
                                        new QMouseEvent(type, at, rows->mapToGlobal(at),
                                                        Qt::LeftButton, held, Qt::NoModifier));
        };
        mouse(QEvent::MouseButtonPress, first, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, first, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, first, Qt::LeftButton);
        mouse(QEvent::MouseButtonDblClick, first, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, first, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, first, Qt::LeftButton);
        mouse(QEvent::MouseMove, further, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, further, Qt::NoButton);
        QHeaderView *h = view->header();
        const QPoint column(h->sectionViewportPosition(1) + 5, h->height() / 2);
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                h->viewport(),
                new QMouseEvent(type, column, h->viewport()->mapToGlobal(column), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    };
    bool sent = false;
    int folderRows = 0;
    // In the middle of the rebuild: some input sent at once, some queued behind it, as from
    // a window system that the busy window does not read.
    const QMetaObject::Connection c =
        connect(lsvMain->model(), &QAbstractItemModel::modelReset, this, [&] {
            if (sent || lsvMain->model()->rowCount() != 1)
                return;
            sent = true;
            folderRows = trvOutDir->model()->rowCount();
            QVERIFY(m_window->setFileBrowserFolder(other));
            QTest::mouseClick(button("tbrMain", 1), Qt::LeftButton);
            QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
            // The new rows, clicked, opened, dragged over and sorted, then Delete and Enter
            // on what that would have selected.
            postOnRows(lsvMain, 0);
            postOnRows(trvOutDir, 2);
            for (QTreeView *view : {lsvMain, trvOutDir}) {
                for (auto key : {Qt::Key_Delete, Qt::Key_Return})
                    QCoreApplication::postEvent(
                        view, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            }
            QCoreApplication::postEvent(
                m_window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier));
            const QPoint at = button("tbrMain", 1)->rect().center();
            for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    button("tbrMain", 1),
                    new QMouseEvent(type, at, button("tbrMain", 1)->mapToGlobal(at), Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier));
        });
    lsvMain->setCurrentIndex(QModelIndex());
    trvOutDir->setCurrentIndex(QModelIndex());
    click("tbrMain", 3);
    disconnect(c);
    QTest::qWait(50);
    QApplication::processEvents();

    QVERIFY(sent);
    QVERIFY2(folderRows >= n / 10, qPrintable(QString::number(folderRows)));
    QCOMPARE(listed(), QStringList{"paaa0.jpg"});
    QCOMPARE(m_shell->deletes.size(), 0);
    QCOMPARE(m_shell->opens.size(), 0);
    // No folder row was selected by the clicks and the drag (the file list's one row is
    // selected by the rebuild itself), nor either list sorted.
    for (int row = 2; row <= 7; ++row)
        QVERIFY2(!trvOutDir->selectionModel()->isRowSelected(row, {}),
                 qPrintable(QString::number(row)));
    QCOMPARE(m_window->files().sortState().sorted, filesSort.sorted);
    QCOMPARE(m_window->files().sortState().column, filesSort.column);
    QCOMPARE(m_window->destination().sortState().column, foldersSort.column);
    QCOMPARE(m_window->destination().sortState().direction, foldersSort.direction);
    QVERIFY(!m_window->journal().isEmpty());                 // Ctrl+Z did not undo the run
    QVERIFY(m_window->files().SourcePath().startsWith(src)); // "Source" did not list other
    QCOMPARE(m_window->files().count(), 1);
}

void tst_RunWindow::stripsCoverNoControl()
{
    // A name taken in its folder: the account has details to show.
    mk(QStringLiteral("out/Frondel/b"));
    writeFile(m_root + QStringLiteral("/b/b2.jpg"), "already there");
    ready();
    const QList<QWidget *> controls{control<QWidget>("File1"), control<QWidget>("lsvMain"),
                                    control<QWidget>("trvOutDir"), control<QWidget>("imgWidth")};
    auto endAbove = [&](const QWidget *strip) {
        for (const QWidget *w : controls)
            QVERIFY2(w->geometry().bottom() < strip->y(),
                     qPrintable(QStringLiteral("%1 ends at %2, the strip begins at %3")
                                    .arg(w->objectName())
                                    .arg(w->geometry().bottom())
                                    .arg(strip->y())));
    };
    whileHeldAt(2, [&] { endAbove(control<QWidget>("runStrip")); });
    click("tbrMain", 3);
    QVERIFY(account()->strip()->isVisible());
    endAbove(account()->strip());
    QTest::mouseClick(account()->cmdDetails(), Qt::LeftButton);
    QVERIFY(account()->details()->isVisible());
    endAbove(account()->details());
    // The window grows: the controls still end above the strip.
    m_window->resize(m_window->width() + 40, m_window->height() + 60);
    QTRY_COMPARE(account()->strip()->geometry().bottom(), m_window->centralWidget()->height() - 1);
    endAbove(account()->details());
    // Closed, the controls take their whole height again.
    QTest::mouseClick(
        account()->strip()->findChild<QToolButton *>(QStringLiteral("cmdAccountClose")),
        Qt::LeftButton);
    QVERIFY(account()->strip()->isHidden());
    const WindowGeometry &g = m_window->twipsGeometry();
    QCOMPARE(control<QWidget>("lsvMain")->geometry(), g.lsvMain.toPixels());
    QCOMPARE(control<QWidget>("File1")->geometry(), g.File1.toPixels());
}

QTEST_MAIN(tst_RunWindow)
#include "tst_runwindow.moc"
