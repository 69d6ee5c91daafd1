// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Runs onto a disk that stops answering midway: a network disk (sshfs, its server stopped)
// and a FUSE disk whose driver stops. The run says it waits for its disk; a cancel then leaves
// it to its thread, which does nothing more once its stuck call returns, and the run is
// settled as a crashed one; a run not cancelled goes on when the disk does, or ends with the
// reason when it is gone. In every case each file is whole at its source or at its target.

#include "disk.h"
#include "fakes.h"
#include "fileidentity.h"
#include "moverun.h"
#include "runmonitor.h"
#include "sortingsession.h"
#include "stallingdisk.h"
#include "stoppablefilesystem.h"
#include "unfinishedrun.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace testing;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to ms for what to hold, looking every millisecond (a phase of a run on a fast disk
// may last a tenth of a second).
bool waitFor(const std::function<bool()> &what, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!what()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Files of two groups, each of its own random bytes, so that any copy is told from another.
std::map<std::string, QByteArray> writeSources(const fs::path &folder, int files, int bytes)
{
    std::map<std::string, QByteArray> written;
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        const std::string name =
            (i % 2 ? "beach" : "city") + std::to_string(100 + i) + std::string(".jpg");
        QByteArray content(bytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(content.data()),
                                              content.size() / 4);
        writeFile(folder / name, content);
        written[name] = content;
    }
    return written;
}

// What is wrong with the files: each must be whole at its source, or at its target in the
// served tree (read there on this machine's own disk), and nothing but a run's hidden
// temporary copy may lie anywhere else. Empty when all is well.
QStringList lostOrStray(const std::map<std::string, QByteArray> &files, const fs::path &source,
                        const fs::path &servedRoot)
{
    QStringList wrong;
    std::map<std::string, fs::path> atTarget;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(servedRoot, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        const std::string name = it->path().filename().string();
        if (name.rfind(".frondel-", 0) == 0)
            continue; // a run's temporary: removed when the folder is next used
        // The FUSE library's name for a file removed while the kernel had not yet told it
        // that the file was closed (sshfs keeps these on the server: seen after a settle that
        // read a copy and removed it at once). Not a file of the run's any more.
        if (name.rfind(".fuse_hidden", 0) == 0)
            continue;
        if (!files.count(name))
            wrong << QStringLiteral("stray file ") + shown(it->path());
        atTarget[name] = it->path();
    }
    for (const auto &[name, content] : files) {
        const bool atSource = fs::exists(source / name) && readBytes(source / name) == content;
        const auto t = atTarget.find(name);
        const bool there = t != atTarget.end() && readBytes(t->second) == content;
        if (!atSource && !there)
            wrong << QString::fromStdString(name) + QStringLiteral(" is lost");
    }
    return wrong;
}

int countAt(const std::map<std::string, QByteArray> &files, const fs::path &source)
{
    int n = 0;
    for (const auto &[name, content] : files)
        n += fs::exists(source / name) && readBytes(source / name) == content ? 1 : 0;
    return n;
}

// One organize run on a thread of its own, as the window runs it. Everything the thread
// touches lives here, held by the thread too: a test that fails while the thread is stuck
// leaves it all to the thread rather than pulling it away under it.
struct Moving
{
    enum class End
    {
        Running,
        Finished,
        Abandoned,
        Threw,
    };
    RecordingSink sink;
    StoppableFileSystem fsys;
    RunMonitor monitor;
    SortingSession session;
    std::unique_ptr<MoveRun> run;
    std::atomic<End> end{End::Running};
    OrganizeReport report;

    explicit Moving(const fs::path &state) : session(sink, realFileSystem(), state)
    {
        fsys.setMonitor(&monitor);
        monitor.setStallAfterMs(400);
    }

    static bool start(const std::shared_ptr<Moving> &m, const fs::path &source,
                      const fs::path &destination)
    {
        m->session.source(shown(source), source);
        if (!m->session.destination(shown(destination), destination))
            return false;
        m->run = m->session.organizeRun(m->fsys);
        if (!m->run->prepare())
            return false;
        std::thread([m] {
            try {
                m->run->moveFiles(m->monitor);
                m->run->readLists();
                m->end = End::Finished;
            } catch (const RunAbandoned &) {
                m->end = End::Abandoned;
            } catch (...) {
                m->end = End::Threw;
            }
        }).detach();
        return true;
    }
    bool ended() const { return end.load() != End::Running; }
};

} // namespace

class TestStalledDisk : public QObject
{
    Q_OBJECT

private slots:
    void networkDiskStopsAndIsLeft_data();
    void networkDiskStopsAndIsLeft();
    void fuseDiskStops_data();
    void fuseDiskStops();
    // sshfs numbers a file anew once the kernel forgot it: the undo of a run onto it, in a
    // later session, still knows its copies by their size, time and bytes.
    void undoAfterTheDiskRenumbered();
};

void TestStalledDisk::networkDiskStopsAndIsLeft_data()
{
    QTest::addColumn<bool>("whileChecking"); // stopped in the check of the copies, or before
    QTest::newRow("while copying") << false;
    QTest::newRow("while the copies are checked") << true;
}

// The server of an sshfs destination is stopped mid-run: the run says it waits; a cancel
// leaves it; the server is killed, the stuck call fails, and the thread ends having done
// nothing more. The run, as a crashed one, is offered and settled, and every file is back.
void TestStalledDisk::networkDiskStopsAndIsLeft()
{
    QFETCH(bool, whileChecking);
    TempTree t;
    QVERIFY(t.isValid());
    const fs::path source = t.path("in");
    const fs::path served = t.createDir("served");
    const fs::path state = t.createDir("state");
    const std::map<std::string, QByteArray> files = writeSources(source, 60, 1 << 20);
    SshfsDisk disk(t.path("net"), served, t.path("keys"));
    MOUNT_OR_SKIP(disk);
    StoppedServer server(disk.server());
    SERVER_OR_SKIP(server, "the sshfs disk");

    auto m = std::make_shared<Moving>(state);
    QVERIFY(Moving::start(m, source, disk.path()));
    const RunMonitor &monitor = m->monitor;
    const bool midway = waitFor(
        [&] {
            return m->ended() ||
                   (whileChecking ? monitor.phase() == RunMonitor::Phase::Checking &&
                                        monitor.checkedFiles() >= 3
                                  : monitor.bytesCopied() >= (std::uint64_t(8) << 20));
        },
        30000);
    QVERIFY2(midway && !m->ended(), "the run was over before its disk could be stopped");
    server.stop();

    // Stopped, the run makes no headway and says so; its thread is held in its call.
    QVERIFY(waitFor([&] { return monitor.stalledMs() > 0; }, 10000));
    QCOMPARE(monitor.phase() == RunMonitor::Phase::Checking, whileChecking);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QVERIFY(!m->ended());

    // Cancel: the window leaves the run, taking its journal (and lock) along.
    m->monitor.abandon();
    RunJournal journal = m->session.history().abandonJournal();
    QVERIFY(!journal.filePath().empty());
    // While it is held, no one takes the run in hand.
    {
        RecordingSink sink;
        SortingSession elsewhere(sink, realFileSystem(), state);
        QVERIFY(elsewhere.history().unfinishedRuns().empty());
    }

    // The server is killed: the stuck call fails and the thread ends without another step.
    server.kill();
    QVERIFY2(waitFor([&] { return m->ended(); }, 20000), "the run's thread is still stuck");
    QCOMPARE(m->end.load(), Moving::End::Abandoned);
    const QStringList wrong = lostOrStray(files, source, served);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    QCOMPARE(countAt(files, source), int(files.size())); // no source went unproved

    // Its holder lets the journal go: the run is one a crash stopped. Settled and undone with
    // the disk back, the tree is as before the run.
    journal = RunJournal();
    QVERIFY2(disk.remount(), qPrintable(disk.error()));
    RecordingSink sink;
    SortingSession after(sink, realFileSystem(), state);
    const std::vector<UnfinishedRun> runs = after.history().unfinishedRuns();
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs[0].kind(), UnfinishedRun::Kind::Run);
    after.history().settleUnfinished(runs[0], UnfinishedRun::Choice::Undo);
    if (after.canUndo())
        after.undo();
    QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.texts().join(u'\n')));
    QVERIFY(after.history().unfinishedRuns().empty());
    QCOMPARE(countAt(files, source), int(files.size()));
    const QStringList still = lostOrStray(files, source, served);
    QVERIFY2(still.isEmpty(), qPrintable(still.join(u'\n')));
    for (auto it = fs::recursive_directory_iterator(served); it != fs::end(it); ++it)
        QVERIFY2(!it->is_regular_file() || files.count(it->path().filename().string()) == 0,
                 qPrintable(shown(it->path()) + QStringLiteral(" is left at the target")));
}

void TestStalledDisk::fuseDiskStops_data()
{
    QTest::addColumn<bool>("killed"); // the driver killed, or let go on
    QTest::newRow("the driver goes on") << false;
    QTest::newRow("the driver is killed") << true;
}

// A FUSE driver stops answering mid-run; the run is not cancelled. Let go on, the run goes on
// and finishes; killed, the run ends with the reason, each file whole at one place.
void TestStalledDisk::fuseDiskStops()
{
    QFETCH(bool, killed);
    TempTree t;
    QVERIFY(t.isValid());
    const fs::path source = t.path("in");
    const fs::path state = t.createDir("state");
    const std::map<std::string, QByteArray> files = writeSources(source, 16, 256 << 10);
    DiskImage &disk = t.mountImage(DiskImage::Format::Fat16, "fat", 32);
    MOUNT_OR_SKIP(disk);
    StoppedServer driver(daemonOf(disk, "fusefat"));
    SERVER_OR_SKIP(driver, "the FAT disk image");

    auto m = std::make_shared<Moving>(state);
    QVERIFY(Moving::start(m, source, disk.path()));
    const RunMonitor &monitor = m->monitor;
    QVERIFY(waitFor([&] { return m->ended() || monitor.bytesCopied() >= (1 << 20); }, 30000));
    QVERIFY2(!m->ended(), "the run was over before its disk could be stopped");
    driver.stop();
    QVERIFY(waitFor([&] { return monitor.stalledMs() > 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QVERIFY(!m->ended());
    QVERIFY(monitor.stalledMs() >= 400);

    if (!killed) {
        driver.resume();
        QVERIFY(waitFor([&] { return monitor.stalledMs() == 0; }, 10000));
    } else {
        driver.kill();
    }
    QVERIFY2(waitFor([&] { return m->ended(); }, 60000), "the run's thread is still stuck");
    QCOMPARE(m->end.load(), Moving::End::Finished);
    const OrganizeReport report = m->run->finish();
    if (!killed) {
        QCOMPARE(report.moved, int(files.size()));
        QCOMPARE(report.failed, 0);
        QCOMPARE(countAt(files, source), 0);
        for (const auto &[name, content] : files)
            QCOMPARE(readBytes(disk.path() / "Frondel" /
                               (name.rfind("beach", 0) == 0 ? "beach" : "city") / name),
                     content);
        return;
    }
    // Gone: nothing could be proved at the target, so every file is still at its source, and
    // the account tells the disk's own error for those the run had in hand.
    QCOMPARE(report.moved, 0);
    QCOMPARE(countAt(files, source), int(files.size()));
    QVERIFY(report.failed > 0);
    QCOMPARE(report.failed + report.notReached + report.skipped, int(files.size()));
    const QString reasons = report.failureReasons.join(u'\n');
    QVERIFY2(reasons.contains(QStringLiteral("not connected")) ||
                 reasons.contains(QStringLiteral("connection abort")) ||
                 reasons.contains(QStringLiteral("Input/output error")),
             qPrintable(reasons));
}

void TestStalledDisk::undoAfterTheDiskRenumbered()
{
    TempTree t;
    QVERIFY(t.isValid());
    const fs::path source = t.path("in");
    const fs::path served = t.createDir("served");
    const fs::path state = t.createDir("state");
    const std::map<std::string, QByteArray> files = writeSources(source, 6, 4096);
    SshfsDisk disk(t.path("net"), served, t.path("keys"));
    MOUNT_OR_SKIP(disk);
    {
        RecordingSink sink;
        SortingSession session(sink, realFileSystem(), state);
        session.source(shown(source), source);
        session.destination(shown(disk.path()), disk.path());
        QCOMPARE(session.organize().moved, int(files.size()));
    }
    fs::path one;
    for (const auto &e : fs::recursive_directory_iterator(disk.path()))
        if (e.is_regular_file())
            one = e.path();
    FileIdentity before;
    QCOMPARE(identityOf(one, before), 0);
    // The kernel lets go of the disk's files, and sshfs numbers them again when next asked.
    std::FILE *drop = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!drop)
        QSKIP("the kernel's caches cannot be dropped here (root only)");
    std::fputs("2", drop);
    std::fclose(drop);
    FileIdentity after;
    QCOMPARE(identityOf(one, after), 0);
    if (after.file == before.file)
        QSKIP("this sshfs kept its numbers");

    RecordingSink sink;
    SortingSession later(sink, realFileSystem(), state);
    QVERIFY(later.canUndo());
    const OrganizeReport undone = later.undo();
    QCOMPARE(undone.moved, int(files.size()));
    QCOMPARE(undone.skipped, 0);
    QCOMPARE(countAt(files, source), int(files.size()));
    const QStringList wrong = lostOrStray(files, source, served);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestStalledDisk)
#include "tst_stalleddisk.moc"
