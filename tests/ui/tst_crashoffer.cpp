// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The offer at start of a run that a crash stopped: asked once the window is up, "Undo it"
// takes the run back, "Keep" leaves it sorted and undoable with Ctrl+Z; nothing is asked
// after whole runs.
#include "frmlist.h"

#include "accounttext.h"
#include "journalfile.h"
#include "keptrun.h"
#include "nativepath.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "run/runhistorywindow.h"
#include "runhistory.h"
#include "sortingsession.h"
#include "statefolder.h"
#include "statehome.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using testing::RecordingShell;
using testing::RecordingSink;

class tst_CrashOffer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answered_data();
    void answered();
    void unreadableRecord();
    // Keep after a crash tells what finishing the run did, naming a link it could not mend.
    void keptNamesLostLink();
    // A state folder whose journals take a while to read: the window paints first, and the
    // offer and Ctrl+Z act once they are read.
    void paintsBeforeTheRunsAreRead_data();
    void paintsBeforeTheRunsAreRead();
    // "Undo it" of a run that only copied: settling takes it back whole, its record goes, and
    // the older run stays sorted.
    void settledWholeLeavesOlderRunSorted();
    // Stopped before any copy was whole: the offer says nothing moved or copied, and either
    // answer leaves every original where it was.
    void nothingCopiedYet_data();
    void nothingCopiedYet();
    // Ctrl+H shows a run made since in another window, read while the window goes on.
    void runsListShowsRunOfAnotherWindow();
    // The program killed in the middle of a run across volumes (SIGKILL, or TerminateProcess
    // on Windows), then the window started: its offer's "Undo it" gives the source back byte
    // for byte and leaves nothing of the run at the destination.
    void killedProgramUndoneFromTheOffer_data();
    void killedProgramUndoneFromTheOffer();

private:
    // "Source" of folder (made, holding names), "Destination" on dest, "Organizer", in a
    // session of its own: another window's run.
    void sortElsewhere(const QString &folder, const QStringList &names,
                       const QString &dest = QStringLiteral("out"));
    QStringList journals() const;
    // A sorting of three files whose journal lost its end, as after a crash; or a whole one.
    // With copiedOnly, its end from the first move on: the copies made, no source deleted.
    // withLink adds a fourth file, the relative link b2.jpg to a1.jpg.
    void sortThree(bool cutShort, bool copiedOnly = false, bool withLink = false);
    // Shows the window and answers its offer with button as soon as it shows; the question
    // asked, empty when none was.
    QString showAndAnswer(frmlist &window, const QString &button);
    // Answers the offer with button whenever poll finds it showing, its question into asked.
    void answerWhenAsked(QTimer &poll, QString &asked, const QString &button);
    QStringList filesIn(const QString &folder) const
    {
        return QDir(m_tmp->filePath(folder)).entryList(QDir::Files);
    }

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_told; // the offer's word on what its buttons do
};

void tst_CrashOffer::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    testing::keepStateIn(m_tmp->filePath(QStringLiteral("state")));
}

void tst_CrashOffer::sortElsewhere(const QString &folder, const QStringList &names,
                                   const QString &dest)
{
    QDir(m_tmp->path()).mkpath(folder);
    QDir(m_tmp->path()).mkpath(dest);
    for (const QString &name : names)
        std::ofstream(nativePath(m_tmp->filePath(folder + u'/' + name))) << name.toStdString();
    RecordingSink sink;
    SortingSession session(sink, realFileSystem(), runStateFolder());
    session.source(m_tmp->filePath(folder), nativePath(m_tmp->filePath(folder)));
    session.destination(m_tmp->filePath(dest), nativePath(m_tmp->filePath(dest)));
    QCOMPARE(session.organize().moved, int(names.size()));
    QVERIFY(sink.messages.isEmpty());
}

QStringList tst_CrashOffer::journals() const
{
    QStringList out;
    for (const auto &e : fs::directory_iterator(runStateFolder())) {
        if (e.path().extension() == ".journal")
            out << QString::fromStdString(e.path().filename().string());
    }
    out.sort();
    return out;
}

void tst_CrashOffer::sortThree(bool cutShort, bool copiedOnly, bool withLink)
{
    QDir(m_tmp->path()).mkpath(QStringLiteral("pics"));
    QDir(m_tmp->path()).mkpath(QStringLiteral("out"));
    for (const char *name : {"a1.jpg", "a2.jpg", "b1.jpg"})
        std::ofstream(nativePath(m_tmp->filePath(QStringLiteral("pics/")) + QLatin1String(name)))
            << name;
    if (withLink)
        fs::create_symlink("a1.jpg", nativePath(m_tmp->filePath(QStringLiteral("pics/b2.jpg"))));
    RecordingSink sink;
    {
        SortingSession session(sink, realFileSystem(), runStateFolder());
        session.source(m_tmp->filePath(QStringLiteral("pics")),
                       nativePath(m_tmp->filePath(QStringLiteral("pics"))));
        session.destination(m_tmp->filePath(QStringLiteral("out")),
                            nativePath(m_tmp->filePath(QStringLiteral("out"))));
        QCOMPARE(session.organize().moved, withLink ? 4 : 3);
    }
    QVERIFY(sink.messages.isEmpty());
    if (!cutShort)
        return;
    // The records after the last move (the batch done, the end) never reached the disk.
    fs::path journal;
    for (const auto &e : fs::directory_iterator(runStateFolder())) {
        if (e.path().extension() == ".journal" && e.path() > journal)
            journal = e.path(); // the newest
    }
    const JournalFile::Contents contents = JournalFile::read(journal);
    QCOMPARE(contents.records.back().type, 'E');
    std::uintmax_t size = fs::file_size(journal);
    for (std::size_t i = contents.records.size(); i-- > 0 && contents.records[i].type != 'M';)
        size -= std::uintmax_t(contents.records[i].payload.size()) + 8;
    if (copiedOnly) {
        for (std::size_t i = contents.records.size(); i-- > 0;) {
            if (contents.records[i].type == 'M')
                size -= std::uintmax_t(contents.records[i].payload.size()) + 8;
        }
        // The sources are whole again beside their copies.
        const fs::path out = nativePath(m_tmp->filePath(QStringLiteral("out")));
        for (const auto &e : fs::recursive_directory_iterator(out)) {
            if (e.is_regular_file())
                fs::copy_file(e.path(), nativePath(m_tmp->filePath(QStringLiteral("pics"))) /
                                            e.path().filename());
        }
    }
    fs::resize_file(journal, size);
}

void tst_CrashOffer::answerWhenAsked(QTimer &poll, QString &asked, const QString &button)
{
    connect(&poll, &QTimer::timeout, this, [this, &asked, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("crashOffer"))
            return;
        asked = box->text();
        m_told = box->informativeText();
        box->findChild<QPushButton *>(button)->click();
    });
    poll.start(10);
}

QString tst_CrashOffer::showAndAnswer(frmlist &window, const QString &button)
{
    QString asked;
    QTimer poll;
    answerWhenAsked(poll, asked, button);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return QStringLiteral("the window did not show");
    // The offer comes once the runs are read, off the window's thread.
    if (!QTest::qWaitFor([&] { return !window.session().history().awaitsReading(); }))
        return QStringLiteral("the runs were never read");
    QTest::qWait(200);
    return asked;
}

void tst_CrashOffer::answered_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<QString>("button"); // the answer's objectName
    QTest::addColumn<bool>("copiedOnly");
    QTest::newRow("undo it") << true << "cmdUndoIt" << false;
    QTest::newRow("keep") << true << "cmdKeep" << false;
    QTest::newRow("copied, none deleted, undo it") << true << "cmdUndoIt" << true;
    QTest::newRow("copied, none deleted, keep") << true << "cmdKeep" << true;
    QTest::newRow("every run whole") << false << "" << false;
}

void tst_CrashOffer::answered()
{
    QFETCH(bool, crashed);
    QFETCH(QString, button);
    QFETCH(bool, copiedOnly);
    sortThree(crashed, copiedOnly);
    QCOMPARE(filesIn(QStringLiteral("pics")).size(), copiedOnly ? 3 : 0);

    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    const QString asked = showAndAnswer(window, button);

    if (!crashed) {
        QVERIFY(asked.isEmpty());
        return;
    }
    QVERIFY2(asked.startsWith(QStringLiteral("The sorting of ")), qPrintable(asked));
    QVERIFY2(asked.endsWith(
                 copiedOnly ? QStringLiteral(" did not finish: 3 files copied, none deleted yet.")
                            : QStringLiteral(" did not finish: 3 files were moved.")),
             qPrintable(asked));
    // Its buttons are told in the terms of what the run did: nothing was moved yet.
    QVERIFY2(m_told.contains(copiedOnly ? QStringLiteral("Undo it removes the copies")
                                        : QStringLiteral("Undo it puts the moved files back")),
             qPrintable(m_told));
    QCOMPARE(m_told.contains(QStringLiteral("moved")), !copiedOnly);
    if (button == QLatin1String("cmdKeep")) {
        QVERIFY(filesIn(QStringLiteral("pics")).isEmpty());
        // Kept, it is a run like any other for Ctrl+Z.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.findChild<QTreeView *>(QStringLiteral("lsvMain")), Qt::Key_Z,
                        Qt::ControlModifier);
    }
    QTRY_COMPARE(filesIn(QStringLiteral("pics")), (QStringList{"a1.jpg", "a2.jpg", "b1.jpg"}));
    QVERIFY(messages.messages.isEmpty());
    // The crash's undo is told as Ctrl+Z's is, also when settling left it nothing to move.
    if (button == QLatin1String("cmdUndoIt")) {
        QVERIFY(!fs::exists(nativePath(m_tmp->filePath(QStringLiteral("out/Frondel")))));
        const QString account = window.findChild<QLabel *>(QStringLiteral("lblAccount"))->text();
        // Copies whose originals never left are not told as files moved back.
        QVERIFY2(account.startsWith(
                     copiedOnly
                         ? QStringLiteral("Undo: deleted 3 copies whose originals never left")
                         : QStringLiteral("Undo: moved 3 files back")),
                 qPrintable(account));
    }
    // Settled, it is not asked about again.
    RecordingSink sink;
    QVERIFY(RunHistory(sink, realFileSystem(), runStateFolder()).unfinishedRuns().empty());
}

// A record that can not be read (here: empty) is offered saying so, and "Undo it" then takes
// back no run: not the newest whole one either.
void tst_CrashOffer::unreadableRecord()
{
    sortThree(false);
    std::ofstream(runStateFolder() / "zz-empty.journal");
    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    const QString asked = showAndAnswer(window, QStringLiteral("cmdUndoIt"));
    QVERIFY2(asked.contains(QStringLiteral(" can not be read: it is empty, so the run stopped "
                                           "before it moved a file. What it moved is not known, "
                                           "so neither choice moves a file.")),
             qPrintable(asked));
    QVERIFY(filesIn(QStringLiteral("pics")).isEmpty());
    QVERIFY(messages.messages.isEmpty());
    QVERIFY(fs::exists(runStateFolder() / "zz-empty.journal.unreadable"));
}

// Killed before the run pointed its moved link at its file's new place, and that file deleted
// since: Keep finishes the run, and its account names the link that leads nowhere.
void tst_CrashOffer::keptNamesLostLink()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links are not remade on Windows");
#endif
    sortThree(true, false, true);
    fs::path link, file;
    for (const auto &e : fs::recursive_directory_iterator(nativePath(m_tmp->filePath("out")))) {
        if (e.path().filename() == "b2.jpg")
            link = e.path();
        if (e.path().filename() == "a1.jpg")
            file = e.path();
    }
    QVERIFY(!link.empty() && !file.empty());
    // Its text as the source had it, as before the run's repair.
    fs::remove(link);
    fs::create_symlink("a1.jpg", link);
    fs::remove(file);

    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    const QString asked = showAndAnswer(window, QStringLiteral("cmdKeep"));
    QVERIFY2(asked.endsWith(QStringLiteral(" did not finish: 4 files were moved.")),
             qPrintable(asked));
    const QString account = window.findChild<QLabel *>(QStringLiteral("lblAccount"))->text();
    QVERIFY2(account.startsWith(QStringLiteral("Kept: the run is finished")), qPrintable(account));
    QVERIFY2(account.contains(QStringLiteral("1 link leads nowhere now")), qPrintable(account));
    auto *details = window.findChild<QAbstractItemView *>(QStringLiteral("lstRunDetails"));
    QVERIFY(details);
    const QStringList lines = qobject_cast<QStringListModel *>(details->model())->stringList();
    QCOMPARE(lines,
             QStringList{QStringLiteral("b2.jpg: the link leads nowhere now (its file moved)")});
    QVERIFY(messages.messages.isEmpty());
}

// Remembers whether the runs were still being read when the window first painted.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(const frmlist &window) : m_window(window) {}
    bool painted = false;
    bool whileReading = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!painted && event->type() == QEvent::Paint && w && w->window() == &m_window) {
            painted = true;
            whileReading = m_window.session().history().awaitsReading();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const frmlist &m_window;
};

void tst_CrashOffer::paintsBeforeTheRunsAreRead_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("undoAtOnce"); // Ctrl+Z right after show, while the runs are read
    QTest::addColumn<QString>("button");  // the offer's answer
    QTest::newRow("offer, undo it") << true << false << "cmdUndoIt";
    QTest::newRow("Ctrl+Z meanwhile") << false << true << "";
    // The offer comes instead of the undo: Keep leaves the files sorted.
    QTest::newRow("Ctrl+Z meanwhile, crashed, keep") << true << true << "cmdKeep";
}

void tst_CrashOffer::paintsBeforeTheRunsAreRead()
{
    QFETCH(bool, crashed);
    QFETCH(bool, undoAtOnce);
    QFETCH(QString, button);
    QString error;
    QVERIFY2(testing::writeKeptRun(runStateFolder(),
                                   nativePath(m_tmp->filePath(QStringLiteral("gone"))), 200000,
                                   &error),
             qPrintable(error));
    sortThree(crashed);
    QVERIFY(filesIn(QStringLiteral("pics")).isEmpty());

    QString asked;
    QTimer poll;
    answerWhenAsked(poll, asked, button);
    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    FirstPaint first(window);
    qApp->installEventFilter(&first);
    window.show();
    if (undoAtOnce) {
        // It waits for the runs, the window painting meanwhile, and acts on all of them.
        QVERIFY(window.session().history().awaitsReading());
        QAction *undo = window.findChild<QAction *>(QStringLiteral("actUndo"));
        QVERIFY(undo);
        undo->trigger();
        QVERIFY(!window.session().history().awaitsReading());
        QCOMPARE(asked.isEmpty(), !crashed);
    }
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(first.painted);
    qApp->removeEventFilter(&first);
    QVERIFY(first.whileReading);
    if (crashed) {
        QTRY_VERIFY(!asked.isEmpty());
        QVERIFY2(asked.endsWith(QStringLiteral(" did not finish: 3 files were moved.")),
                 qPrintable(asked));
    }
    if (button == QLatin1String("cmdKeep")) {
        QTest::qWait(100);
        QVERIFY(filesIn(QStringLiteral("pics")).isEmpty());
        QVERIFY(window.session().canUndo());
    } else {
        QTRY_COMPARE(filesIn(QStringLiteral("pics")), (QStringList{"a1.jpg", "a2.jpg", "b1.jpg"}));
    }
    QVERIFY(messages.messages.isEmpty());
}

void tst_CrashOffer::nothingCopiedYet_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("undo it") << "cmdUndoIt";
    QTest::newRow("keep") << "cmdKeep";
}

void tst_CrashOffer::nothingCopiedYet()
{
    QFETCH(QString, button);
    sortThree(true, true);
    // The copies never got whole: one half-made, under the temporary name a copy is made in.
    const fs::path out = nativePath(m_tmp->filePath(QStringLiteral("out")));
    std::vector<fs::path> copies;
    for (const auto &e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file())
            copies.push_back(e.path());
    QCOMPARE(copies.size(), std::size_t(3));
    for (const fs::path &c : copies)
        fs::remove(c);
    std::ofstream(copies.front().parent_path() / ".frondel-half01.part") << "a";

    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    const QString asked = showAndAnswer(window, button);
    QVERIFY2(asked.endsWith(QStringLiteral(" did not finish: no file was moved or copied whole "
                                           "yet.")),
             qPrintable(asked));
    QVERIFY2(m_told.startsWith(QStringLiteral("Every original is where it was.")),
             qPrintable(m_told));
    QTRY_COMPARE(filesIn(QStringLiteral("pics")), (QStringList{"a1.jpg", "a2.jpg", "b1.jpg"}));
    QVERIFY(messages.messages.isEmpty());
    // No half-made copy is left by either answer; Undo it also takes the run's folders.
    QTRY_VERIFY(!fs::exists(copies.front().parent_path() / ".frondel-half01.part"));
    if (button == QLatin1String("cmdUndoIt"))
        QTRY_VERIFY(!fs::exists(out / "Frondel"));
}

void tst_CrashOffer::settledWholeLeavesOlderRunSorted()
{
    sortElsewhere(QStringLiteral("older"), {QStringLiteral("c1.jpg"), QStringLiteral("c2.jpg")},
                  QStringLiteral("older-out"));
    const QStringList older = journals();
    QCOMPARE(older.size(), 1);
    sortThree(true, true);
    QCOMPARE(journals().size(), 2);

    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    const QString asked = showAndAnswer(window, QStringLiteral("cmdUndoIt"));
    QVERIFY2(asked.endsWith(QStringLiteral(" did not finish: 3 files copied, none deleted yet.")),
             qPrintable(asked));
    QTRY_COMPARE(filesIn(QStringLiteral("pics")), (QStringList{"a1.jpg", "a2.jpg", "b1.jpg"}));
    QTest::qWait(100);
    // The older run is not what "Undo it" takes back.
    QVERIFY(filesIn(QStringLiteral("older")).isEmpty());
    QCOMPARE(filesIn(QStringLiteral("older-out/Frondel/c")), (QStringList{"c1.jpg", "c2.jpg"}));
    QVERIFY(!QFileInfo::exists(m_tmp->filePath(QStringLiteral("out/Frondel/a"))));
    const QString account = window.findChild<QLabel *>(QStringLiteral("lblAccount"))->text();
    QVERIFY2(
        account.startsWith(QStringLiteral("Undo: deleted 3 copies whose originals never left")),
        qPrintable(account));
    QVERIFY(messages.messages.isEmpty());
    // Nothing of it is left to list or to take back: its record went.
    QCOMPARE(journals(), older);
    QVERIFY(window.session().canUndo());
    QCOMPARE(QString::fromStdString(window.session().journal().filePath().filename().string()),
             older.front());
}

void tst_CrashOffer::runsListShowsRunOfAnotherWindow()
{
    // A long record to read, so that the reading takes a while.
    QString error;
    QVERIFY2(testing::writeKeptRun(runStateFolder(),
                                   nativePath(m_tmp->filePath(QStringLiteral("gone"))), 200000,
                                   &error),
             qPrintable(error));
    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.session().history().awaitsReading());
    auto *lsvMain = window.findChild<QTreeView *>(QStringLiteral("lsvMain"));
    QTest::keyClick(lsvMain, Qt::Key_H, Qt::ControlModifier);
    auto *runs = window.findChild<RunHistoryWindow *>();
    QVERIFY(runs && runs->isVisible());
    QCOMPARE(runs->runList()->topLevelItemCount(), 1);

    // Another window sorts; the long record is changed too (another window undid part of it,
    // say), so that it is read again.
    sortElsewhere(QStringLiteral("pics"), {QStringLiteral("a1.jpg"), QStringLiteral("a2.jpg")});
    for (const auto &e : fs::directory_iterator(runStateFolder())) {
        if (e.path().extension() == ".journal" && fs::file_size(e.path()) > 1000000)
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) + std::chrono::seconds(5));
    }
    // The window goes on while the runs are read: a timer of its own fires meanwhile.
    bool firedMeanwhile = false;
    QTimer::singleShot(0, &window, [&] { firedMeanwhile = true; });
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(lsvMain, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(firedMeanwhile);
    runs = window.findChild<RunHistoryWindow *>();
    QVERIFY(runs && runs->isVisible());
    QTreeWidget *list = runs->runList();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(0)->text(1),
             displayName(nativePath(m_tmp->filePath(QStringLiteral("pics")))));
    // The newer run is the one Ctrl+Z and the list take back next.
    QVERIFY(runs->undoButton(0)->isEnabled());
    QVERIFY(!runs->undoButton(1)->isEnabled());
    QTest::mouseClick(runs->undoButton(0), Qt::LeftButton);
    QTRY_COMPARE(filesIn(QStringLiteral("pics")), (QStringList{"a1.jpg", "a2.jpg"}));
    QVERIFY(messages.messages.isEmpty());
}

void tst_CrashOffer::killedProgramUndoneFromTheOffer_data()
{
    QTest::addColumn<bool>("deleting"); // killed once sources went, not while copying
    QTest::newRow("killed while copying") << false;
    QTest::newRow("killed while deleting the sources") << true;
}

void tst_CrashOffer::killedProgramUndoneFromTheOffer()
{
    QFETCH(bool, deleting);
    // The source on another volume, so that every file is copied, proved and synced: slow
    // enough to be stopped in the middle.
#ifdef Q_OS_WIN
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/frondel.exe");
    const QString otherVolume = qEnvironmentVariable("FRONDEL_TEST_OTHER_VOLUME");
    if (otherVolume.isEmpty())
        QSKIP("no second volume (FRONDEL_TEST_OTHER_VOLUME)");
    QTemporaryDir memory(otherVolume + QStringLiteral("frondel-kill-XXXXXX"));
    // Wine's file calls are slow: a few hundred files, their sources deleted in one batch.
    const int files = 600;
#else
    const QString program = QStringLiteral(FRONDEL_EXE);
    QTemporaryDir memory(QStringLiteral("/dev/shm/frondel-kill-XXXXXX"));
    if (memory.isValid() &&
        fs::space(memory.path().toStdString()).available < (std::uintmax_t(256) << 20))
        QSKIP("too little room in /dev/shm");
    // Sources are deleted a batch of 4,096 at a time: the second batch is still in hand when
    // the first has gone.
    const int files = deleting ? 10000 : 600;
#endif
    if (!memory.isValid())
        QSKIP("no folder on another volume");
    const fs::path source = nativePath(memory.path()) / "src";
    fs::create_directories(source);
    const fs::path dest = nativePath(m_tmp->filePath(QStringLiteral("out")));
    fs::create_directories(dest);
    const std::string block(8 * 1024, 'x');
    std::map<std::string, std::string> before;
    for (int i = 0; i < files; ++i) {
        const std::string name = "g" + std::to_string(i % 30) + "_" + std::to_string(i) + ".jpg";
        before[name] = std::to_string(i) + block;
        std::ofstream(source / name, std::ios::binary) << before[name];
    }
    const auto sourceNow = [&] {
        std::map<std::string, std::string> now;
        for (const auto &e : fs::directory_iterator(source)) {
            std::ifstream in(e.path(), std::ios::binary);
            now[e.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return now;
    };
    const auto count = [](const fs::path &folder, bool whole) {
        int n = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            n += it->is_regular_file() && (!whole || it->path().extension() != ".part") ? 1 : 0;
        return n;
    };

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_STATE_HOME", "LOCALAPPDATA"})
        env.insert(QLatin1String(name), qEnvironmentVariable(name));
    run.setProcessEnvironment(env);
    run.start(program, {QStringLiteral("sort"),
                        QDir::toNativeSeparators(memory.path() + QStringLiteral("/src")),
                        QDir::toNativeSeparators(m_tmp->filePath(QStringLiteral("out")))});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (run.state() == QProcess::Running && std::chrono::steady_clock::now() < until &&
           (deleting ? count(source, false) == files : count(dest, true) == 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCOMPARE(run.state(), QProcess::Running);
    run.kill();
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);
    const int sourcesLeft = count(source, false);
    if (deleting)
        QVERIFY(sourcesLeft < files);
    else
        QCOMPARE(sourcesLeft, files);
    // Whole at the destination: moved, or copied with its source not yet deleted.
    const int placed = count(dest, true);

    RecordingShell shell(true);
    RecordingSink messages;
    frmlist window(&shell, &messages);
    const QString asked = showAndAnswer(window, QStringLiteral("cmdUndoIt"));
    QVERIFY2(asked.contains(QStringLiteral(" did not finish: ")), qPrintable(asked));
    QVERIFY2(asked.contains(deleting ? QStringLiteral(" moved") : QStringLiteral(" copied")),
             qPrintable(asked));
    QTRY_VERIFY_WITH_TIMEOUT(count(source, false) == files, 60000);
    QVERIFY(sourceNow() == before);
    // Nothing of the run is left: no copy, no temporary, none of the folders it made.
    QTRY_COMPARE(count(dest, false), 0);
    QVERIFY(fs::is_empty(dest));
    // Every file the run had placed is counted: those moved back, and apart from them the
    // copies settling deleted, whose originals never left.
    const QString account = window.findChild<QLabel *>(QStringLiteral("lblAccount"))->text();
    const int moved = files - sourcesLeft;
    const int copies = placed - moved;
    QString back =
        moved == 0 ? QStringLiteral("Undo:")
                   : QStringLiteral("Undo: moved %1 back").arg(counted(moved, u"file", u"files"));
    if (copies > 0)
        back += (moved == 0 ? QStringLiteral(" deleted ") : QStringLiteral(", deleted ")) +
                counted(copies, u"copy", u"copies");
    QVERIFY2(account.startsWith(back), qPrintable(account + QStringLiteral(" / ") + back));
    QVERIFY(messages.messages.isEmpty());
    RecordingSink sink;
    QVERIFY(RunHistory(sink, realFileSystem(), runStateFolder()).unfinishedRuns().empty());
}

QTEST_MAIN(tst_CrashOffer)
#include "tst_crashoffer.moc"
