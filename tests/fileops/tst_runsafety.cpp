// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "accounttext.h"
#include "fakes.h"
#include "journalfile.h"
#include "moverun.h"
#include "nativepath.h"
#include "organizer.h"
#include "runfakes.h"
#include "runjournal.h"
#include "runmonitor.h"

#include <QLibrary>
#include <QTest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace testing;
namespace fs = std::filesystem;

namespace {

// The scripted disk, whose moving thread also waits at the read-back of a copy.
class PausingFileSystem : public ScriptedFileSystem
{
public:
    // The copy (counted from 1) whose read-back is about to begin: the moving thread releases
    // arrived there and waits for go.
    int pauseAtReadBack = 0;

    int readBack(const fs::path &p, ContentHash &hash) override
    {
        if (++m_readBacks == pauseAtReadBack) {
            arrived.release();
            go.acquire();
        }
        return ScriptedFileSystem::readBack(p, hash);
    }
    int readBacks() const { return m_readBacks.load(); }

private:
    std::atomic<int> m_readBacks{0};
};

// The window's state for one run, with the journal an undo reads.
struct RunFixture : ListFixture
{
    RecordingObserver observer{&dest};
    RunJournal &journal = session.journal();
    PausingFileSystem fsys;
    std::unique_ptr<RunMonitor> monitor;

    void destination(const fs::path &parent)
    {
        QVERIFY(session.destination(displayName(parent), parent));
    }
    // Each run has a monitor of its own.
    RunMonitor &freshMonitor()
    {
        monitor = std::make_unique<RunMonitor>();
        fsys.monitor = monitor.get();
        return *monitor;
    }
    QStringList destRowsText() const
    {
        QStringList out;
        for (const DestRow &r : dest.rows())
            out << r.folderName + u'=' + r.fileCount;
        return out;
    }
    // The three steps as the window takes them, with this fixture's monitor.
    OrganizeReport organize() { return steps(*session.organizeRun(fsys, &observer)); }
    OrganizeReport undo() { return steps(*session.undoRun(fsys, &observer)); }
    OrganizeReport steps(MoveRun &run)
    {
        RunMonitor &m = freshMonitor();
        fsys.setMonitor(&m);
        if (run.prepare())
            run.moveFiles(m);
        fsys.setMonitor(nullptr);
        return run.finish();
    }
};

// Six files in two groups, each with content of its own.
const QStringList SixNames{"a1.jpg", "a2.jpg", "a3.jpg", "b1.jpg", "b2.jpg", "b3.jpg"};

void writeSix(const fs::path &folder)
{
    fs::create_directories(folder);
    for (const QString &n : SixNames)
        writeFile(folder / n.toStdString(),
                  "content of " + n.toStdString() + std::string(5000, 'x'));
}

// Every file under a folder by its name and content; hidden ones (a temporary copy) too.
std::map<std::string, std::string> filesUnder(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &[rel, what] : snapshot(folder)) {
        if (what != "dir")
            out[fs::path(rel).filename().string()] = what;
    }
    return out;
}

bool hasTemporaryCopy(const fs::path &folder)
{
    for (const auto &e : fs::recursive_directory_iterator(folder)) {
        if (e.path().filename().string().rfind(".frondel-", 0) == 0)
            return true;
    }
    return false;
}

// The destination folder "out" of a test's disk row: on the same file system, on it but with
// every move taken the copy path ("copy"), or on a tmpfs of its own ("tmpfs"); false when the
// tmpfs cannot be mounted here.
bool outOn(RunFixture &f, const QString &disk, std::unique_ptr<Tmpfs> &mount)
{
    fs::create_directories(f.disk("out"));
    if (disk == QLatin1String("tmpfs")) {
        mount = std::make_unique<Tmpfs>(f.disk("out"), "8m");
        if (!mount->mounted())
            return false;
    }
    f.fsys.crossing = disk == QLatin1String("copy");
    return true;
}

// The six files in "src", and "out" as outOn() makes it.
bool sixOn(RunFixture &f, const QString &disk, std::unique_ptr<Tmpfs> &mount)
{
    writeSix(f.disk("src"));
    return outOn(f, disk, mount);
}

// After a run that moved some of the files in "src" to "out": every file is whole, either in
// its folder or at its source, nowhere twice, and no copy is left over.
void eachFileOnce(RunFixture &f, const std::map<std::string, std::string> &before, int moved)
{
    const fs::path root = f.disk("out/Frondel");
    QVERIFY(!hasTemporaryCopy(root));
    auto after = filesUnder(f.disk("src"));
    const auto moved_ = filesUnder(root);
    QCOMPARE(int(moved_.size()), moved);
    for (const auto &m : moved_)
        QVERIFY(after.emplace(m).second);
    QVERIFY(after == before);
}

} // namespace

class TestRunSafety : public QObject
{
    Q_OBJECT

private slots:
    void cancel_data();
    void cancel();
    void runOnAThreadOfItsOwn();
    void checkIsAPhaseOfItsOwn_data();
    void checkIsAPhaseOfItsOwn();
    void undoGivesEverythingBack_data();
    void undoGivesEverythingBack();
    void folderReadBackAfterItsLastFile_data();
    void folderReadBackAfterItsLastFile();
    void undoShownByItsBytes_data();
    void undoShownByItsBytes();
    void undoLeavesATakenName();
    void undoKeepsAFolderItDidNotMake_data();
    void undoKeepsAFolderItDidNotMake();
    void undoProvesItsCopies();
    void copyChangedAfterItsCheck_data();
    void copyChangedAfterItsCheck();
    void cancelledUndoKeepsTheRest();
    void groupsWhoseFilesAreGone_data();
    void groupsWhoseFilesAreGone();
    void undoLeadsLinksBack_data();
    void undoLeadsLinksBack();
    void linkLeftLeadingNowhereIsTold_data();
    void linkLeftLeadingNowhereIsTold();
    void undoOfASortIntoItself_data();
    void undoOfASortIntoItself();
    void accountOfANameTakenSkip();
    void accountText_data();
    void accountText();
    void skipCountsAgree_data();
    void skipCountsAgree();
};

void TestRunSafety::cancel_data()
{
    QTest::addColumn<QString>("disk"); // "one", "copy" (forced copy path), "tmpfs"
    QTest::addColumn<int>("cancelAt");

    for (const char *disk : {"one", "copy", "tmpfs"}) {
        QTest::addRow("%s file system, first file", disk) << disk << 1;
        QTest::addRow("%s file system, middle file", disk) << disk << 4;
        QTest::addRow("%s file system, last file", disk) << disk << 6;
    }
}

void TestRunSafety::cancel()
{
    QFETCH(QString, disk);
    QFETCH(int, cancelAt);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    const auto before = filesUnder(f.disk("src"));
    std::unique_ptr<Tmpfs> mount;
    if (!outOn(f, disk, mount))
        QSKIP("cannot mount a tmpfs here");
    f.fsys.cancelAt = cancelAt;
    f.source(f.at("src"));
    f.destination(f.disk("out"));

    const OrganizeReport report = f.organize();
    // A rename in hand is finished; a copy in hand is abandoned, its source untouched.
    const bool copies = disk != QLatin1String("one");
    const int moved = copies ? cancelAt - 1 : cancelAt;
    QCOMPARE(report.moved, moved);
    QCOMPARE(report.cancelled, moved < 6);
    QCOMPARE(report.notReached, 6 - moved);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());
    QCOMPARE(f.journal.moves().size(), size_t(moved));

    eachFileOnce(f, before, moved);
    // Both lists are rebuilt as after a whole run.
    QCOMPARE(f.listed(), SixNames.mid(moved));
    QCOMPARE(f.observer.events.last(), QStringLiteral("finished"));
    // Only the folders of the groups that received a file are left: the folder made for a
    // copy that was abandoned goes again.
    QCOMPARE(entries(f.disk("out/Frondel")).size(), moved == 0 ? 0 : moved <= 3 ? 1 : 2);
}

void TestRunSafety::runOnAThreadOfItsOwn()
{
    // The moves run on another thread while this one watches the monitor, as the window does.
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    fs::create_directories(f.disk("out"));
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    f.fsys.pauseAt = 3;

    const std::unique_ptr<MoveRun> steps = f.session.organizeRun(f.fsys, &f.observer);
    MoveRun &run = *steps;
    QVERIFY(run.prepare());
    QCOMPARE(f.observer.groupRows, (QStringList{"a", "b"}));
    RunMonitor &monitor = f.freshMonitor();
    std::thread worker([&] { run.moveFiles(monitor); });
    f.fsys.arrived.acquire();
    // Held at the third file: the file in hand is there to be shown.
    QCOMPARE(monitor.position(), 3);
    QCOMPARE(monitor.total(), 6);
    QCOMPARE(run.fileName(monitor.position() - 1), QStringLiteral("a3.jpg"));
    monitor.requestCancel();
    f.fsys.go.release();
    worker.join();
    const OrganizeReport report = run.finish();
    QCOMPARE(report.moved, 3);
    QVERIFY(report.cancelled);
    QCOMPARE(f.listed(), (QStringList{"b1.jpg", "b2.jpg", "b3.jpg"}));
}

void TestRunSafety::checkIsAPhaseOfItsOwn_data()
{
    QTest::addColumn<bool>("cancelWhileCopying");  // at the fifth file's copy
    QTest::addColumn<bool>("cancelWhileChecking"); // with the third copy's read-back
    QTest::newRow("no cancel") << false << false;
    QTest::newRow("cancel while checking") << false << true;
    QTest::newRow("cancel while copying: the check goes on") << true << false;
    QTest::newRow("cancel while copying, again while checking") << true << true;
}

void TestRunSafety::checkIsAPhaseOfItsOwn()
{
    // Onto another disk the run is told by its bytes, and the read-back of its copies is a
    // phase of its own; a cancel during it finishes what was proved and nothing else.
    QFETCH(bool, cancelWhileCopying);
    QFETCH(bool, cancelWhileChecking);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    const auto before = filesUnder(f.disk("src"));
    std::unique_ptr<Tmpfs> mount;
    if (!outOn(f, QStringLiteral("tmpfs"), mount))
        QSKIP("cannot mount a tmpfs here");
    std::uint64_t bytes = 0;
    for (const QString &n : SixNames)
        bytes += fs::file_size(f.disk("src") / n.toStdString());
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    f.fsys.pauseAtReadBack = 3;
    if (cancelWhileCopying)
        f.fsys.cancelAt = 5;

    const std::unique_ptr<MoveRun> steps = f.session.organizeRun(f.fsys, &f.observer);
    MoveRun &run = *steps;
    QVERIFY(run.prepare());
    RunMonitor &monitor = f.freshMonitor();
    f.fsys.setMonitor(&monitor);
    std::thread worker([&] { run.moveFiles(monitor); });
    f.fsys.arrived.acquire();
    // At the third copy's read-back: two are read, of the copies made.
    const int made = cancelWhileCopying ? 4 : 6;
    const std::uint64_t madeBytes = bytes / 6 * made;
    QCOMPARE(monitor.phase(), RunMonitor::Phase::Checking);
    QCOMPARE(monitor.bytesTotal(), bytes);
    QCOMPARE(monitor.checkFiles(), std::size_t(made));
    QCOMPARE(monitor.checkBytes(), madeBytes);
    QCOMPARE(monitor.checkedFiles(), std::size_t(2));
    QCOMPARE(monitor.checkedBytes(), bytes / 6 * 2);
    // The fifth file's copy had begun when the cancel came.
    QVERIFY(monitor.bytesCopied() >= madeBytes);
    QVERIFY(monitor.bytesCopied() <= (cancelWhileCopying ? madeBytes + bytes / 6 : bytes));
    QVERIFY(!monitor.checkCancelled());
    if (cancelWhileChecking) {
        monitor.requestCancel();
        QVERIFY(monitor.checkCancelled());
    }
    f.fsys.go.release();
    worker.join();
    QCOMPARE(monitor.phase(), RunMonitor::Phase::Moving);
    const OrganizeReport report = run.finish();

    // A stopped check: the copy in hand is read to its end, those not read yet are taken
    // back, and the three read once more, since taking a copy back writes to the disk.
    const int moved = cancelWhileChecking ? 3 : made;
    QCOMPARE(report.moved, moved);
    QCOMPARE(report.cancelled, moved < 6);
    QCOMPARE(report.notReached, 6 - moved);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());
    QCOMPARE(f.fsys.readBacks(), cancelWhileChecking ? 3 + moved : made);
    QCOMPARE(f.journal.moves().size(), size_t(moved));
    if (moved < 6)
        QVERIFY2(accountSummary(report).contains(
                     QStringLiteral("%1 left at the source.").arg(6 - moved)),
                 qPrintable(accountSummary(report)));
    eachFileOnce(f, before, moved);
    QCOMPARE(f.listed(), SixNames.mid(moved));
}

// The copies of a folder are read back after the last file of the run that goes into it, also
// when that file comes batches later: a file copied into "Alown" at the end of a long run
// spoils the copy of one at its start, as some drivers do, and the start's original stays.
void TestRunSafety::folderReadBackAfterItsLastFile_data()
{
    QTest::addColumn<bool>("undoing"); // the undo's moves back all go into the source folder
    QTest::newRow("run") << false;
    QTest::newRow("undo") << true;
}

void TestRunSafety::folderReadBackAfterItsLastFile()
{
    QFETCH(bool, undoing);
    // The same steps on every platform; under Wine 4,200 copies take a minute (and Wine gives
    // a file's last change as its time of birth, so the spoiled copy is taken for another
    // program's file and stays).
    if (QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version"))
        QSKIP("4,200 copies take a minute under Wine");
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    // Two single files around a series longer than a batch of the journal (4,096 files).
    fs::create_directories(f.disk("src"));
    QStringList names{QStringLiteral("aa1.jpg")};
    for (int i = 1; i <= 4200; ++i)
        names << QStringLiteral("b%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    names << QStringLiteral("zz1.jpg");
    for (const QString &n : names)
        writeFile(f.disk("src/" + n), "content of " + n.toStdString());
    fs::create_directories(f.disk("out"));
    f.fsys.crossing = true;
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    QCOMPARE(f.session.files().row(0).group, QStringLiteral("Alown"));
    QCOMPARE(f.session.files().row(4201).group, QStringLiteral("Alown"));
    if (undoing)
        QCOMPARE(f.organize().moved, 4202);
    f.fsys.spoilEarlierCopyOf = "aa1.jpg";
    f.fsys.spoilWhenCopying = "zz1.jpg";

    const OrganizeReport report = undoing ? f.undo() : f.organize();
    QCOMPARE(report.moved, 4201);
    QCOMPARE(report.failures,
             QStringList{"aa1.jpg: the copy read back from the disk differs from the original; "
                         "the original was kept"});
    // The original where it was, the spoiled copy gone.
    const fs::path from = undoing ? f.disk("out/Frondel/Alown") : f.disk("src");
    const fs::path to = undoing ? f.disk("src") : f.disk("out/Frondel/Alown");
    QCOMPARE(readFile(from / "aa1.jpg"), std::string("content of aa1.jpg"));
    QVERIFY(!fs::exists(to / "aa1.jpg"));
    QCOMPARE(readFile(to / "zz1.jpg"), std::string("content of zz1.jpg"));
    QCOMPARE(entries(from), QStringList{"aa1.jpg"});
}

void TestRunSafety::undoShownByItsBytes_data()
{
    QTest::addColumn<QString>("disk");
    QTest::newRow("back from another disk: bytes") << "tmpfs";
    QTest::newRow("within one disk: files") << "one";
}

// The moves back from another disk are copies, shown by their bytes as the run's were, and
// their check is a phase of its own; back within one disk the undo counts files.
void TestRunSafety::undoShownByItsBytes()
{
    QFETCH(QString, disk);
    const bool across = disk == QLatin1String("tmpfs");
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    std::unique_ptr<Tmpfs> mount;
    if (!sixOn(f, disk, mount))
        QSKIP("cannot mount a tmpfs here");
    std::uint64_t bytes = 0;
    for (const QString &n : SixNames)
        bytes += fs::file_size(f.disk("src") / n.toStdString());
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    QCOMPARE(f.organize().moved, 6);
    // A file the user wrote into a group folder since is not the undo's: not counted.
    writeFile(f.disk("out/Frondel/a/mine.jpg"), std::string(5000, 'm'));

    const std::unique_ptr<MoveRun> steps = f.session.undoRun(f.fsys, &f.observer);
    MoveRun &run = *steps;
    QVERIFY(run.prepare());
    RunMonitor &monitor = f.freshMonitor();
    f.fsys.setMonitor(&monitor);
    // Held at the undo's third read-back.
    if (across)
        f.fsys.pauseAtReadBack = f.fsys.readBacks() + 3;
    std::thread worker([&] { run.moveFiles(monitor); });
    if (across) {
        f.fsys.arrived.acquire();
        QCOMPARE(monitor.bytesTotal(), bytes);
        QCOMPARE(monitor.bytesCopied(), bytes);
        QCOMPARE(monitor.phase(), RunMonitor::Phase::Checking);
        QCOMPARE(monitor.checkFiles(), std::size_t(6));
        QCOMPARE(monitor.checkBytes(), bytes);
        QCOMPARE(monitor.checkedFiles(), std::size_t(2));
        QCOMPARE(monitor.checkedBytes(), bytes / 6 * 2);
        f.fsys.go.release();
    }
    worker.join();
    f.fsys.setMonitor(nullptr);
    QCOMPARE(monitor.bytesTotal(), across ? bytes : 0);
    QCOMPARE(monitor.bytesCopied(), across ? bytes : 0);
    QCOMPARE(monitor.phase(), RunMonitor::Phase::Moving);
    const OrganizeReport report = run.finish();
    QCOMPARE(report.moved, 6);
    QCOMPARE(report.failed, 0);
    QCOMPARE(entries(f.disk("src")), SixNames);
}

void TestRunSafety::undoGivesEverythingBack_data()
{
    QTest::addColumn<QString>("disk");
    QTest::newRow("one file system") << "one";
    QTest::newRow("copy path") << "copy";
    QTest::newRow("tmpfs") << "tmpfs";
}

void TestRunSafety::undoGivesEverythingBack()
{
    QFETCH(QString, disk);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    std::unique_ptr<Tmpfs> mount;
    if (!sixOn(f, disk, mount))
        QSKIP("cannot mount a tmpfs here");
    // A folder of the user's that the run fills too: it stays, with what it held.
    fs::create_directories(f.disk("out/Frondel/b"));
    writeFile(f.disk("out/Frondel/b/b0.jpg"), "the user's");
    fs::permissions(f.disk("src/a2.jpg"), fs::perms(0640));
    const auto stamp = fs::last_write_time(f.disk("src/a2.jpg")) - std::chrono::hours(24 * 30);
    fs::last_write_time(f.disk("src/a2.jpg"), stamp);
    const auto source = snapshot(f.disk("src"));
    const auto outBefore = snapshot(f.disk("out"));
    f.source(f.at("src"));
    f.destination(f.disk("out"));

    const OrganizeReport run = f.organize();
    QCOMPARE(run.moved, 6);
    QCOMPARE(run.folders, 2);
    QVERIFY(entries(f.disk("src")).isEmpty());
    QVERIFY(!f.journal.isEmpty());

    const OrganizeReport undo = f.undo();
    QCOMPARE(undo.kind, OrganizeReport::Kind::Undo);
    QCOMPARE(undo.moved, 6);
    QCOMPARE(undo.skipped, 0);
    QCOMPARE(undo.failed, 0);
    QCOMPARE(undo.folders, 1); // "a" was made by the run; "b" was the user's
    QVERIFY(f.sink.messages.isEmpty());
    // Every name and byte back where it was; the destination as before the run.
    QVERIFY(snapshot(f.disk("src")) == source);
    QVERIFY(snapshot(f.disk("out")) == outBefore);
#ifndef Q_OS_WIN // Windows files have no POSIX modes
    QCOMPARE(fs::status(f.disk("src/a2.jpg")).permissions(), fs::perms(0640));
#endif
    QVERIFY(fs::last_write_time(f.disk("src/a2.jpg")) == stamp);
    QCOMPARE(f.listed(), SixNames);
    QCOMPARE(f.destRowsText(), QStringList{"b=1"});

    // The journal is spent: a second undo does nothing.
    QVERIFY(f.journal.isEmpty());
    const OrganizeReport again = f.undo();
    QCOMPARE(again.moved, 0);
    QCOMPARE(again.total, 0);
    QVERIFY(snapshot(f.disk("src")) == source);
}

void TestRunSafety::undoKeepsAFolderItDidNotMake_data()
{
    undoGivesEverythingBack_data();
}

// A group folder that was there before the run, empty, is left empty by the undo and stays:
// only the folders the run made go again.
void TestRunSafety::undoKeepsAFolderItDidNotMake()
{
    QFETCH(QString, disk);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    std::unique_ptr<Tmpfs> mount;
    if (!sixOn(f, disk, mount))
        QSKIP("cannot mount a tmpfs here");
    fs::create_directories(f.disk("out/Frondel/a"));
    f.source(f.at("src"));
    f.destination(f.disk("out"));

    QCOMPARE(f.organize().moved, 6);
    QCOMPARE(entries(f.disk("out/Frondel")), (QStringList{"a", "b"}));
    const OrganizeReport undo = f.undo();
    QCOMPARE(undo.moved, 6);
    QCOMPARE(undo.folders, 1); // "b", which the run made
    QCOMPARE(entries(f.disk("out/Frondel")), QStringList{"a"});
    QVERIFY(entries(f.disk("out/Frondel/a")).isEmpty());
    QCOMPARE(f.destRowsText(), QStringList{"a=0"});
}

// The moves back copy as the run's moves do, and a copy that the disk does not hold as it was
// written is no reason to let the file go: it stays in its group folder, told as failed. The
// copies a killed undo left half made in the source folder are cleaned up.
void TestRunSafety::undoProvesItsCopies()
{
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    fs::create_directories(f.disk("out"));
    f.fsys.crossing = true;
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    QCOMPARE(f.organize().moved, 6);
    const std::string a2 = readFile(f.disk("out/Frondel/a/a2.jpg"));

    // What a killed undo leaves in the source folder goes with the next one.
    writeFile(f.disk("src/.frondel-Kild01.part"), "half a copy");
    f.fsys.spoilCopyOf = "a2.jpg";
    const OrganizeReport undo = f.undo();
    QCOMPARE(undo.moved, 5);
    QCOMPARE(undo.failed, 1);
    QCOMPARE(undo.failures,
             QStringList{"a2.jpg: the copy read back from the disk differs from the original; "
                         "the original was kept"});
    QCOMPARE(readFile(f.disk("out/Frondel/a/a2.jpg")), a2);
    QVERIFY(!fs::exists(f.disk("src/a2.jpg")));
    QCOMPARE(entries(f.disk("src")).size(), 5);
    QVERIFY(!hasTemporaryCopy(f.disk("src")));
    // The move that failed stays to be tried again; the next undo takes it back.
    f.fsys.spoilCopyOf.clear();
    QVERIFY(f.session.canUndo());
    QCOMPARE(f.undo().moved, 1);
    QCOMPARE(readFile(f.disk("src/a2.jpg")), a2);
    QVERIFY(!f.session.canUndo());
}

void TestRunSafety::copyChangedAfterItsCheck_data()
{
    QTest::addColumn<bool>("undoing");
    QTest::addColumn<QString>("change");
    for (const bool undoing : {false, true}) {
        for (const char *change : {"rewritten", "appended", "replaced"})
            QTest::addRow("%s %s", undoing ? "undo" : "run", change)
                << undoing << QString::fromLatin1(change);
    }
}

// Another program writes to a placed copy after it was read back, while its original still
// waits for the batch's end: the original must not go for it, in a run or an undo.
void TestRunSafety::copyChangedAfterItsCheck()
{
    QFETCH(bool, undoing);
    QFETCH(QString, change);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    const std::string original = readFile(f.disk("src/a2.jpg"));
    fs::create_directories(f.disk("out"));
    f.fsys.crossing = true;
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    fs::path copy = f.disk("out/Frondel/a/a2.jpg");
    fs::path kept = f.disk("src/a2.jpg");
    if (undoing) {
        QCOMPARE(f.organize().moved, 6);
        std::swap(copy, kept);
    }
    f.fsys.changeCopyOf = "a2.jpg";
    f.fsys.copyChange = change.toStdString();
    const OrganizeReport report = undoing ? f.undo() : f.organize();
    QCOMPARE(report.moved, 5);
    QCOMPARE(report.failed, 1);
    QCOMPARE(report.failures,
             QStringList{"a2.jpg: the copy changed after it was checked; the original was kept"});
    QCOMPARE(readFile(kept), original);
    // What the other program saved stays as it saved it.
    QVERIFY(fs::exists(copy));
    QVERIFY(readFile(copy) != original);
    QVERIFY(!hasTemporaryCopy(f.disk("src")));
    QVERIFY(!hasTemporaryCopy(f.disk("out")));
}

void TestRunSafety::undoLeavesATakenName()
{
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    fs::create_directories(f.disk("out"));
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    QCOMPARE(f.organize().moved, 6);

    // Meanwhile a new file took one of the names at the source.
    writeFile(f.disk("src/a2.jpg"), "a new a2");
    const OrganizeReport undo = f.undo();
    QCOMPARE(undo.moved, 5);
    QCOMPARE(undo.skipped, 1);
    QCOMPARE(undo.skippedFor(SkipReason::NameTaken), 1);
    QCOMPARE(undo.skips[0].fileName, QStringLiteral("a2.jpg"));
    QVERIFY(accountDetails(undo).contains(QStringLiteral("a2.jpg: name taken at its source")));
    // Nothing is overwritten: the new file stays, the moved one stays in its folder, and that
    // folder with it.
    QCOMPARE(readFile(f.disk("src/a2.jpg")), std::string("a new a2"));
    QCOMPARE(readFile(f.disk("out/Frondel/a/a2.jpg")),
             "content of a2.jpg" + std::string(5000, 'x'));
    QCOMPARE(entries(f.disk("out/Frondel")), QStringList{"a"});
    QCOMPARE(undo.folders, 1);
    QCOMPARE(f.listed(), SixNames);
    // Settled: it is not tried again.
    QVERIFY(f.journal.isEmpty());
}

void TestRunSafety::cancelledUndoKeepsTheRest()
{
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    fs::create_directories(f.disk("out"));
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    QCOMPARE(f.organize().moved, 6);

    f.fsys.cancelAt = f.fsys.filesBegun() + 2;
    const OrganizeReport first = f.undo();
    QVERIFY(first.cancelled);
    QCOMPARE(first.moved, 2);
    QCOMPARE(first.notReached, 4);
    QCOMPARE(f.journal.moves().size(), size_t(4));
    QVERIFY(accountSummary(first).startsWith(QStringLiteral("Undo cancelled: moved 2 of 6 back")));

    f.fsys.cancelAt = 0;
    const OrganizeReport second = f.undo();
    QCOMPARE(second.moved, 4);
    QCOMPARE(second.folders, 2);
    QVERIFY(f.journal.isEmpty());
    // The root the session made for the run is left empty, and goes too.
    QVERIFY(!fs::exists(f.disk("out/Frondel")));
    QCOMPARE(f.listed(), SixNames);
}

void TestRunSafety::groupsWhoseFilesAreGone_data()
{
    QTest::addColumn<QString>("disk"); // "one" or "copy" (forced copy path)
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("folders");

    for (const char *disk : {"one", "copy"}) {
        QTest::addRow("%s file system, one group gone", disk)
            << disk << QStringList{"a1.jpg", "a2.jpg", "a3.jpg"} << QStringList{"b"};
        QTest::addRow("%s file system, every file gone", disk) << disk << SixNames << QStringList{};
    }
}

void TestRunSafety::groupsWhoseFilesAreGone()
{
    // Every file of a group went from the source after "Source": no empty folder is left for
    // it, and whatever did move can be taken back.
    QFETCH(QString, disk);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, folders);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    fs::create_directories(f.disk("out"));
    f.fsys.crossing = disk == QLatin1String("copy");
    f.source(f.at("src"));
    f.destination(f.disk("out"));
    for (const QString &name : gone)
        fs::remove(f.disk("src/" + name));

    const OrganizeReport report = f.organize();
    const int moved = int(SixNames.size() - gone.size());
    QCOMPARE(report.moved, moved);
    QCOMPARE(report.skipped, int(gone.size()));
    QCOMPARE(report.folders, int(folders.size()));
    QCOMPARE(entries(f.disk("out/Frondel")), folders);
    QCOMPARE(f.session.canUndo(), moved > 0);

    const OrganizeReport undo = f.undo();
    QCOMPARE(undo.moved, moved);
    QCOMPARE(entries(f.disk("src")), SixNames.mid(int(gone.size())));
}

void TestRunSafety::undoLeadsLinksBack_data()
{
    undoGivesEverythingBack_data();
}

// Relative links whose files move in the same run lead to them after the run, and to the very
// same files again after its undo: whatever the order of a link and its file, for a link to a
// link, for a text with ".." after a name, and for a link the undo has to leave in its group
// folder.
void TestRunSafety::undoLeadsLinksBack()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    QFETCH(QString, disk);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    const fs::path src = f.disk("src");
    fs::create_directories(src / "sub");
    fs::create_directories(f.disk("elsewhere"));
    std::unique_ptr<Tmpfs> mount;
    if (!outOn(f, disk, mount))
        QSKIP("cannot mount a tmpfs here");
    for (const char *name : {"pic2.jpg", "pic3.jpg", "dog1.jpg", "a3.jpg", "c1.jpg", "real2.jpg"})
        writeFile(src / name, std::string("content of ") + name);
    writeFile(f.disk("elsewhere/real.jpg"), "the real picture");
    const std::vector<std::pair<const char *, const char *>> links = {
        {"pic1.jpg", "pic2.jpg"},              // before its file
        {"dog2.jpg", "dog1.jpg"},              // after its file
        {"cat1.jpg", "pic3.jpg"},              // into another group
        {"a1.jpg", "a2.jpg"},                  // to a link sorted after it
        {"a2.jpg", "a3.jpg"},                  //
        {"c2.jpg", "c1.jpg"},                  // to a link sorted before it
        {"c3.jpg", "c2.jpg"},                  //
        {"eel1.jpg", "sub/../real2.jpg"},      // ".." after a name
        {"fox1.jpg", "../elsewhere/real.jpg"}, // to a file outside the run
        {"hen1.jpg", "pic2.jpg"},              // left in its group folder by the undo
        {"gnu1.jpg", "../elsewhere/gone.jpg"}, // leading nowhere from the start
        {"owl1.jpg", "owl2.jpg"},              // a loop, nowhere either
        {"owl2.jpg", "owl1.jpg"},              //
    };
    std::map<std::string, fs::path> leadsTo;  // each link's file, as a real path
    std::map<std::string, std::string> reads; // and what it reads
    for (const auto &[name, text] : links)
        fs::create_symlink(text, src / name);
    for (const auto &[name, text] : links) {
        std::error_code ec; // a loop of links is an error to ask about
        if (fs::exists(src / name, ec)) {
            leadsTo[name] = fs::canonical(src / name);
            reads[name] = readFile(src / name);
        }
    }
    QCOMPARE(leadsTo.size(), links.size() - 3);
    f.source(f.at("src"));
    f.destination(f.disk("out"));

    const OrganizeReport run = f.organize();
    QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.join(u'\n')));
    QCOMPARE(run.moved, int(links.size()) + 6);
    QCOMPARE(run.lostLinks, QStringList());
    auto placeOf = [&](const std::string &name) {
        for (const auto &e : fs::recursive_directory_iterator(f.disk("out"))) {
            if (e.path().filename() == name)
                return e.path();
        }
        return fs::path();
    };
    for (const auto &[name, content] : reads) {
        const fs::path link = placeOf(name);
        QVERIFY2(fs::is_symlink(link), name.c_str());
        QVERIFY2(fs::exists(link), qPrintable(QString::fromStdString(
                                       name + " -> " + fs::read_symlink(link).string())));
        QCOMPARE(readFile(link), content);
    }

    writeFile(src / "hen1.jpg", "taken");
    const OrganizeReport undo = f.undo();
    QVERIFY2(undo.failures.isEmpty(), qPrintable(undo.failures.join(u'\n')));
    QCOMPARE(undo.moved, run.moved - 1);
    QCOMPARE(undo.skippedFor(SkipReason::NameTaken), 1);
    QCOMPARE(undo.lostLinks, QStringList());
    for (const auto &[name, file] : leadsTo) {
        const fs::path link = name == std::string("hen1.jpg") ? placeOf(name) : src / name;
        QVERIFY2(fs::is_symlink(link), name.c_str());
        QVERIFY2(fs::exists(link), qPrintable(QString::fromStdString(
                                       name + " -> " + fs::read_symlink(link).string())));
        QVERIFY2(fs::equivalent(link, file), name.c_str());
        QVERIFY2(fs::read_symlink(link).is_relative(), name.c_str());
    }
    // A link to a link is one still.
    QCOMPARE(fs::read_symlink(src / "a1.jpg"), fs::path("a2.jpg"));
    QCOMPARE(fs::read_symlink(src / "c3.jpg"), fs::path("c2.jpg"));
    QCOMPARE(fs::read_symlink(src / "gnu1.jpg"), fs::path("../elsewhere/gone.jpg"));
}

void TestRunSafety::linkLeftLeadingNowhereIsTold_data()
{
    QTest::addColumn<bool>("inTheUndo");
    QTest::newRow("run") << false;
    QTest::newRow("undo") << true;
}

// A link whose file moved and which could not be pointed at the file's new place is told in
// the account, not passed over as moved.
void TestRunSafety::linkLeftLeadingNowhereIsTold()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    QFETCH(bool, inTheUndo);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    const fs::path src = f.disk("src");
    fs::create_directories(src);
    fs::create_directories(f.disk("out"));
    for (const char *name : {"a1.jpg", "a2.jpg", "b2.jpg"})
        writeFile(src / name, name);
    // Sorted after its file, the link leads nowhere at its own move and moves as it is.
    fs::create_symlink("a1.jpg", src / "b1.jpg");
    f.source(f.at("src"));
    f.destination(f.disk("out"));

    f.fsys.refuseLinks = inTheUndo ? 0 : EACCES;
    OrganizeReport report = f.organize();
    if (inTheUndo) {
        QCOMPARE(report.lostLinks, QStringList());
        f.fsys.refuseLinks = EACCES;
        report = f.undo();
    }
    QCOMPARE(report.moved, 4);
    QCOMPARE(report.failed, 0);
    QCOMPARE(report.lostLinks, QStringList{"b1.jpg"});
    QVERIFY2(accountSummary(report).contains(QStringLiteral("1 link leads nowhere now")),
             qPrintable(accountSummary(report)));
    QVERIFY(accountDetails(report).contains(
        QStringLiteral("b1.jpg: the link leads nowhere now (its file moved)")));
}

void TestRunSafety::undoOfASortIntoItself_data()
{
    QTest::addColumn<bool>("rootThere"); // the root was there before "Destination"
    QTest::newRow("root made by Destination") << false;
    QTest::newRow("root of the user's") << true;
}

void TestRunSafety::undoOfASortIntoItself()
{
    // A folder sorted into itself and undone is as it was: no empty root the session made is
    // left in it, and a root that was there before stays.
    QFETCH(bool, rootThere);
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("pics"));
    if (rootThere)
        fs::create_directories(f.disk("pics/Frondel"));
    const auto before = snapshot(f.disk("pics"));
    f.destination(f.disk("pics"));
    f.source(f.at("pics"));

    QCOMPARE(f.organize().moved, 6);
    QCOMPARE(entries(f.disk("pics")), QStringList{"Frondel"});
    const OrganizeReport undo = f.undo();
    QCOMPARE(undo.moved, 6);
    QCOMPARE(undo.folders, 2);
    QVERIFY(f.sink.messages.isEmpty());
    QVERIFY(snapshot(f.disk("pics")) == before);
    QCOMPARE(f.listed(), SixNames);
    // With its root gone the destination is no longer set: an "Organizer" now is refused
    // rather than failing file by file.
    QCOMPARE(f.dest.usable(), rootThere);
}

void TestRunSafety::accountOfANameTakenSkip()
{
    RunFixture f;
    QVERIFY(f.tmp.isValid());
    writeSix(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel/b"));
    writeFile(f.disk("out/Frondel/b/b2.jpg"), "already there");
    f.source(f.at("src"));
    fs::remove(f.disk("src/a3.jpg")); // listed, then gone
    f.destination(f.disk("out"));

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 4);
    QCOMPARE(report.skipped, 2);
    QCOMPARE(accountDetails(report),
             (QStringList{"a3.jpg: source gone", "b2.jpg: name taken by a different file"}));
    QCOMPARE(accountSummary(report),
             QStringLiteral("Moved 4 files into 2 folders. Skipped 2: 1 name taken by a "
                            "different file, 1 source gone."));
    QCOMPARE(readFile(f.disk("out/Frondel/b/b2.jpg")), std::string("already there"));
    QCOMPARE(f.listed(), QStringList{"b2.jpg"});
    QVERIFY(f.sink.messages.isEmpty());
}

void TestRunSafety::accountText_data()
{
    QTest::addColumn<int>("kind"); // 0 organize, 1 undo
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("stopped"); // by a failure, not by the user
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("summary");

    QTest::newRow("whole run") << 0 << false << false << 1234 << 1234 << 12 << 0
                               << "Moved 1,234 files into 12 folders.";
    QTest::newRow("one file") << 0 << false << false << 1 << 1 << 1 << 0
                              << "Moved 1 file into 1 folder.";
    QTest::newRow("cancelled") << 0 << true << false << 50000 << 1200 << 3 << 0
                               << "Cancelled: moved 1,200 of 50,000 files into 3 folders. "
                                  "48,800 left at the source.";
    QTest::newRow("stopped by a failure") << 0 << false << true << 6 << 1 << 1 << 0
                                          << "Stopped: moved 1 of 6 files into 1 folder. "
                                             "5 left at the source.";
    QTest::newRow("with failures")
        << 0 << false << false << 5 << 3 << 1 << 2 << "Moved 3 files into 1 folder. 2 failed.";
    QTest::newRow("undo") << 1 << false << false << 7 << 7 << 2 << 0
                          << "Undo: moved 7 files back, removed 2 empty folders.";
    QTest::newRow("undo, one folder") << 1 << false << false << 1 << 1 << 1 << 0
                                      << "Undo: moved 1 file back, removed 1 empty folder.";
    QTest::newRow("undo stopped") << 1 << false << true << 6 << 2 << 0 << 0
                                  << "Undo stopped: moved 2 of 6 back. 4 not yet moved back.";
}

void TestRunSafety::accountText()
{
    QFETCH(int, kind);
    QFETCH(bool, cancelled);
    QFETCH(bool, stopped);
    QFETCH(int, total);
    QFETCH(int, moved);
    QFETCH(int, folders);
    QFETCH(int, failed);
    QFETCH(QString, summary);
    OrganizeReport r;
    r.kind = kind ? OrganizeReport::Kind::Undo : OrganizeReport::Kind::Organize;
    r.cancelled = cancelled;
    r.stopped = stopped;
    r.total = total;
    r.moved = moved;
    r.folders = folders;
    r.failed = failed;
    r.notReached = total - moved - failed;
    QCOMPARE(accountSummary(r), summary);
    OrganizeReport refused;
    refused.refused = true;
    QVERIFY(accountSummary(refused).isEmpty());
}

void TestRunSafety::skipCountsAgree_data()
{
    QTest::addColumn<int>("kind"); // 0 organize, 1 undo
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("skipped");

    const int different = int(SkipReason::DifferentFile);
    QTest::newRow("one different")
        << 0 << different << 1 << "Skipped 1: 1 name taken by a different file.";
    QTest::newRow("ten different")
        << 0 << different << 10 << "Skipped 10: 10 names taken by different files.";
    QTest::newRow("identical copies") << 0 << int(SkipReason::IdenticalCopy) << 2
                                      << "Skipped 2: 2 already there (identical copies).";
    QTest::newRow("names taken") << 0 << int(SkipReason::NameTaken) << 3
                                 << "Skipped 3: 3 names taken in their folders.";
    QTest::newRow("sources gone") << 0 << int(SkipReason::SourceGone) << 1200
                                  << "Skipped 1,200: 1,200 sources gone.";
    QTest::newRow("undo, names taken")
        << 1 << int(SkipReason::NameTaken) << 2 << "Skipped 2: 2 names taken at their sources.";
    QTest::newRow("undo, gone") << 1 << int(SkipReason::SourceGone) << 4
                                << "Skipped 4: 4 no longer in their group folders.";
    QTest::newRow("undo, replaced")
        << 1 << int(SkipReason::Replaced) << 2 << "Skipped 2: 2 whose names other files have now.";
}

// The counts in the account agree with their nouns, one or many.
void TestRunSafety::skipCountsAgree()
{
    QFETCH(int, kind);
    QFETCH(int, reason);
    QFETCH(int, count);
    QFETCH(QString, skipped);
    OrganizeReport r;
    r.kind = kind ? OrganizeReport::Kind::Undo : OrganizeReport::Kind::Organize;
    r.total = count;
    r.skipped = count;
    for (int i = 0; i < count; ++i)
        r.skips.push_back({QStringLiteral("f%1.jpg").arg(i), SkipReason(reason)});
    const QString summary = accountSummary(r);
    QVERIFY2(summary.endsWith(u' ' + skipped), qPrintable(summary));
}

QTEST_GUILESS_MAIN(TestRunSafety)
#include "tst_runsafety.moc"
