// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The journal of runs kept on disk: written as a run goes, read back after a restart for
// undo after undo, read up to its last whole record when damaged, and a run refused before
// anything moves when it cannot be written; the last ten runs undone newest first, older ones
// forgotten.

#include "accounttext.h"
#include "fakes.h"
#include "fileidentity.h"
#include "journalfile.h"
#include "nativepath.h"
#include "runfakes.h"
#include "runhistory.h"
#include "runjournal.h"
#include "sortingsession.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QSysInfo>
#include <QTest>

#ifndef Q_OS_WIN
#include "disk.h"
#else
#include "longpath_win.h"

#include <windows.h>
#endif

#include <algorithm>
#include <memory>
#include <set>

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Sessions that come and go over one state folder, as the program over restarts.
struct Restarts
{
    QTemporaryDir tmp;
    RecordingSink sink;
    std::unique_ptr<SortingSession> session;
    FileSystem *journalDisk = &realFileSystem(); // what the journals are written through

    fs::path disk(const QString &rel) const { return native(tmp.path() + u'/' + rel); }
    fs::path state() const { return disk(QStringLiteral("state/frondel")); }
    void restart()
    {
        session.reset();
        session = std::make_unique<SortingSession>(sink, *journalDisk, state());
    }
    // "Source" on a folder of the given files (each holding its own name), "Destination" on
    // out, then "Organizer".
    OrganizeReport sort(const QString &folder, const QStringList &names)
    {
        fs::create_directories(disk(folder));
        for (const QString &name : names)
            writeFile(disk(folder + u'/' + name), name.toStdString());
        fs::create_directories(disk(QStringLiteral("out")));
        session->source(tmp.path() + u'/' + folder, disk(folder));
        session->destination(tmp.path() + QStringLiteral("/out"), disk(QStringLiteral("out")));
        return session->organize();
    }
    std::vector<fs::path> journals() const
    {
        std::vector<fs::path> out;
        for (const auto &e : fs::directory_iterator(state())) {
            if (e.path().extension() == ".journal")
                out.push_back(e.path());
        }
        return out;
    }
};

// count names: prefix1.jpg, prefix2.jpg, ...
QStringList names(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("%1%2.jpg").arg(prefix).arg(i);
    return out;
}

// What sort() wrote into a file of that name.
std::string writtenBySort(const QString &name)
{
    return name.toStdString();
}

// A run killed with b1.jpg and b2.jpg moved from "two" into "out/b" and b3.jpg not yet, all
// three in hand; its journal also records b1.jpg as moved when recordMove. Returned open, as
// the run held it; null when it could not be made.
std::unique_ptr<JournalFile> crashedRun(const Restarts &r, bool recordMove)
{
    fs::create_directories(r.disk("two"));
    fs::create_directories(r.disk("out/b"));
    writeFile(r.disk("out/b/b1.jpg"), "b1");
    writeFile(r.disk("out/b/b2.jpg"), "b2");
    writeFile(r.disk("two/b3.jpg"), "b3");
    auto file = std::make_unique<JournalFile>();
    QString error;
    if (!file->create(realFileSystem(), r.state(), &error))
        return nullptr;
    file->append('S', JournalFile::Writer().i64(0).path(r.disk("two")).data());
    file->append('F', JournalFile::Writer().u8(1).path(r.disk("out/b")).data());
    for (const char *name : {"b1.jpg", "b2.jpg", "b3.jpg"})
        file->append('H', JournalFile::Writer().u32(0).path(name).data());
    if (recordMove)
        file->append(
            'M', JournalFile::Writer().u32(0).path("b1.jpg").bytes("b1.jpg").i64(-1).i64(0).data());
    return file->sync(&error) ? std::move(file) : nullptr;
}

// Watches a run's moves: at every move of a file out of the source folder (a rename, or the
// removal of the source once copied), the journal as flushed so far must name the file, in
// hand or moved; a name it does not is a move a crash would leave beyond an undo.
class JournalOrderWatch : public FileSystem
{
public:
    fs::path source;       // the run's source folder
    bool crossing = false; // every move is a copy
    QStringList unrecorded;
    int moves = 0;

    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        const fs::path f = from.path();
        if (f.parent_path() == source && to.path().parent_path() != source) {
            if (crossing)
                return EXDEV;
            check(f);
        }
        return FileSystem::renameNoReplace(from, to);
    }
    int removeFile(const fs::path &p) override
    {
        if (p.parent_path() == source)
            check(p);
        return FileSystem::removeFile(p);
    }
    int syncFile(const fs::path &p) override
    {
        const int err = FileSystem::syncFile(p);
        if (err == 0 && p.extension() == ".journal") {
            m_journal = p;
            m_flushed = qint64(fs::file_size(p));
        }
        return err;
    }

private:
    void check(const fs::path &file)
    {
        ++moves;
        // The records that lie whole within what was flushed.
        const JournalFile::Contents all = JournalFile::read(m_journal);
        qint64 end = 18; // the header
        for (const JournalFile::Record &r : all.records) {
            end += r.payload.size() + 8;
            if (end > m_flushed)
                break;
            if (r.type != 'H' && r.type != 'M')
                continue;
            JournalFile::Reader in(r.payload);
            in.u32();
            if (in.path() == file.filename())
                return;
        }
        unrecorded << displayName(file.filename());
    }
    fs::path m_journal;
    qint64 m_flushed = 0;
};

// The disk of the state folder, full from the given flush of a journal on, until freed.
class FillingDisk : public FileSystem
{
public:
    int fullFrom = 0; // counted from 1; 0: never full
    int syncFile(const fs::path &p) override
    {
        if (p.extension() == ".journal" && fullFrom > 0 && ++m_journalSyncs >= fullFrom)
            return ENOSPC;
        return FileSystem::syncFile(p);
    }
    void free() { fullFrom = 0; }

private:
    int m_journalSyncs = 0;
};

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void undoAfterUndoAcrossRestarts();
    void changedFileStays();
    void unwritableJournalStopsTheRun();
    void recordedBeforeMoved_data();
    void recordedBeforeMoved();
    void stateDiskFills_data();
    void stateDiskFills();
#ifdef Q_OS_LINUX
    void readOnlyStateDisk();
#endif
    void journalFailuresInWords_data();
    void journalFailuresInWords();
    void damagedJournal_data();
    void damagedJournal();
    void lastRunsKept();
    void movesNameTheirFiles();
    void shownNamesKept_data();
    void shownNamesKept();
    void olderJournalsRead();
    void recordsFramedAsBefore();
    void recordsReadAcrossPieces_data();
    void recordsReadAcrossPieces();
    void copyWaitingOnIsInHandAgain();
    void undoTakesBackOnlyTheFileItMoved();
    void unfinishedRunOffered();
#ifndef Q_OS_WIN
    void linksOfACrashedRun_data();
    void linksOfACrashedRun();
#endif
    void damagedUnfinishedRunOffered_data();
    void damagedUnfinishedRunOffered();
#ifndef Q_OS_WIN
    void remountedDiskComparedByStampAndHash();
#endif
    void tenRunsUndoneNewestFirstAcrossRestarts();
    void historyReadWithoutSession();
    void runsOfOtherWindows();
    void olderRunsForgotten();
    void runOfNoMoveKeepsNoJournal_data();
    void runOfNoMoveKeepsNoJournal();
};

void TestJournal::undoAfterUndoAcrossRestarts()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QVERIFY(!r.session->canUndo());
    QCOMPARE(r.sort("one", {"a1.jpg", "a2.jpg"}).moved, 2);
    QCOMPARE(r.sort("two", {"b1.jpg", "b2.jpg", "b3.jpg"}).moved, 3);
    QCOMPARE(r.sort("three", {"c1.jpg", "c2.jpg"}).moved, 2);

    // The newest run back, then the one before it after a restart, then the first after
    // another; then nothing is left to take back.
    r.restart();
    QVERIFY(r.session->canUndo());
    QCOMPARE(r.session->undo().moved, 2);
    QCOMPARE(entries(r.disk("three")), (QStringList{"c1.jpg", "c2.jpg"}));
    QVERIFY(r.session->canUndo());
    r.restart();
    QCOMPARE(r.session->undo().moved, 3);
    QCOMPARE(entries(r.disk("two")), (QStringList{"b1.jpg", "b2.jpg", "b3.jpg"}));
    r.restart();
    QCOMPARE(r.session->undo().moved, 2);
    QCOMPARE(entries(r.disk("one")), (QStringList{"a1.jpg", "a2.jpg"}));
    QCOMPARE(readFile(r.disk("one/a2.jpg")), std::string("a2.jpg"));
    QVERIFY(!r.session->canUndo());
    r.restart();
    QVERIFY(!r.session->canUndo());
    // The root the first "Destination" made went with the last undo.
    QVERIFY(!fs::exists(r.disk("out/Frondel")));
    QVERIFY(r.sink.messages.isEmpty());
}

void TestJournal::changedFileStays()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QCOMPARE(r.sort("src", {"a1.jpg", "a2.jpg", "a3.jpg"}).moved, 3);
    writeFile(r.disk("out/Frondel/a/a2.jpg"), "edited since");
    writeFile(r.disk("src/a3.jpg"), "a new file of that name");

    r.restart();
    const OrganizeReport undo = r.session->undo();
    QCOMPARE(undo.moved, 1);
    QCOMPARE(accountDetails(undo),
             (QStringList{"a2.jpg: changed since the run", "a3.jpg: name taken at its source"}));
    // Neither the changed file nor the new one at the source was touched.
    QCOMPARE(readFile(r.disk("out/Frondel/a/a2.jpg")), std::string("edited since"));
    QCOMPARE(readFile(r.disk("src/a3.jpg")), std::string("a new file of that name"));
    QCOMPARE(readFile(r.disk("src/a1.jpg")), std::string("a1.jpg"));
    QVERIFY(!r.session->canUndo());
    // The list of runs does not call it undone, as if every file had come back.
    const RunJournal::Summary run = r.session->history().pastRuns().front();
    QCOMPARE(run.left, 0);
    QCOMPARE(run.leftBehind, 2);
    QCOMPARE(run.leftIn, r.disk("out/Frondel/a"));
}

void TestJournal::unwritableJournalStopsTheRun()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    // A plain file where the state folder should be.
    fs::create_directories(r.disk("state"));
    writeFile(r.state(), "in the way");
    r.restart();
    const OrganizeReport report = r.sort("src", {"a1.jpg", "a2.jpg"});
    QVERIFY(report.refused);
    QCOMPARE(report.moved, 0);
    QCOMPARE(r.sink.messages.size(), 1);
    QVERIFY(
        r.sink.messages[0].text.startsWith(QStringLiteral("Can not write the record of this run")));
    QVERIFY(r.sink.messages[0].text.endsWith(QStringLiteral("Nothing was moved.")));
    QCOMPARE(entries(r.disk("src")), (QStringList{"a1.jpg", "a2.jpg"}));
    QVERIFY(entries(r.disk("out/Frondel")).isEmpty());
    QVERIFY(!r.session->canUndo());
}

void TestJournal::recordedBeforeMoved_data()
{
    QTest::addColumn<bool>("crossing");
    QTest::newRow("renamed") << false;
    QTest::newRow("copied") << true;
}

// No file leaves its source before the journal on disk names it.
void TestJournal::recordedBeforeMoved()
{
    QFETCH(bool, crossing);
    Restarts r;
    QVERIFY(r.tmp.isValid());
    JournalOrderWatch watch;
    watch.crossing = crossing;
    watch.source = r.disk("src");
    r.journalDisk = &watch;
    r.restart();
    const QStringList files = names(QStringLiteral("a_"), 40) + names(QStringLiteral("b_"), 40);
    fs::create_directories(r.disk("src"));
    for (const QString &name : files)
        writeFile(r.disk(QStringLiteral("src/") + name), name.toStdString());
    fs::create_directories(r.disk("out"));
    r.session->source(r.tmp.path() + QStringLiteral("/src"), r.disk("src"));
    r.session->destination(r.tmp.path() + QStringLiteral("/out"), r.disk("out"));
    QCOMPARE(r.session->organize(watch).moved, 80);
    QCOMPARE(watch.moves, 80);
    QCOMPARE(watch.unrecorded, QStringList());
}

void TestJournal::stateDiskFills_data()
{
    QTest::addColumn<bool>("freedFirst"); // room again before Ctrl+Z
    QTest::addColumn<bool>("realDisk");   // a tmpfs that fills, or a flush that fails
    for (const bool real : {false, true}) {
#ifndef Q_OS_LINUX
        if (real)
            continue;
#endif
        const char *disk = real ? "a tmpfs" : "a failing flush";
        QTest::addRow("%s: freed, then Ctrl+Z", disk) << true << real;
        QTest::addRow("%s: Ctrl+Z on the full disk, then freed", disk) << false << real;
    }
}

// The disk holding the journals fills during a run: the run stops at the batch it could not
// record and says why; Ctrl+Z takes back what moved at once, from the journal in memory, and
// the record is written whole once there is room again.
void TestJournal::stateDiskFills()
{
    QFETCH(bool, freedFirst);
    QFETCH(bool, realDisk);
    FillingDisk disk;
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.journalDisk = &disk;
    // The run's start and its first batch are recorded; the second batch is not.
#ifdef Q_OS_LINUX
    // The first batch's files in hand take some 280 kB, its moves and the next batch 400 kB.
    std::unique_ptr<Tmpfs> state;
    if (realDisk) {
        state = std::make_unique<Tmpfs>(r.disk("state"), "1m");
        MOUNT_OR_SKIP(*state);
        writeFile(r.disk("state/filler"), std::string(574 << 10, 'f'));
    }
#endif
    if (!realDisk)
        disk.fullFrom = 4; // its file made, its start, the first batch
    auto free = [&] {
        disk.free();
        std::error_code ec;
        fs::remove(r.disk("state/filler"), ec);
    };
    r.restart();
    const QStringList files = names(QStringLiteral("a_"), 5000);
    const OrganizeReport report = r.sort(QStringLiteral("src"), files);
    QCOMPARE(report.moved, 4096);
    QVERIFY(!report.cancelled);
    QCOMPARE(report.notReached, 5000 - 4096);
    QVERIFY2(accountSummary(report).contains(QStringLiteral(
                 "the record of this run could not be written: the disk holding it is full")),
             qPrintable(accountSummary(report)));
    QVERIFY(r.sink.messages.isEmpty()); // in the account, not in a box as well
    QCOMPARE(int(entries(r.disk("src")).size()), 5000 - 4096);

    if (freedFirst)
        free();
    QVERIFY(r.session->canUndo());
    QCOMPARE(r.session->undo().moved, 4096);
    QCOMPARE(int(entries(r.disk("src")).size()), 5000);
    if (freedFirst) {
        QVERIFY(r.sink.messages.isEmpty());
    } else {
        QCOMPARE(r.sink.messages.size(), 1);
        QVERIFY2(r.sink.messages[0].text.endsWith(QStringLiteral("the disk holding it is full")),
                 qPrintable(r.sink.messages[0].text));
        free();
    }
    // Whatever the record on disk got to: nothing is left to take back or to move again.
    r.restart();
    for (const UnfinishedRun &run : r.session->history().unfinishedRuns())
        r.session->history().settleUnfinished(run, UnfinishedRun::Choice::Undo);
    QVERIFY(!r.session->canUndo());
    QCOMPARE(int(entries(r.disk("src")).size()), 5000);
    if (freedFirst) // written whole as soon as there was room: a run like any other
        QCOMPARE(RunJournal::summaryOf(r.journals().front()).left, 0);
}

#ifdef Q_OS_LINUX
// A crashed run's journal on a disk that is read-only now: the offer is made, the choice says
// why the record cannot be settled, and what can be done without writing it is done: its
// temporary copy goes, and the undo takes back the moved files, those in hand too.
void TestJournal::readOnlyStateDisk()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    Tmpfs state(r.disk("state"), "1m");
    MOUNT_OR_SKIP(state);
    QVERIFY(crashedRun(r, true));
    writeFile(r.disk("out/b/.frondel-Kild01.part"), "half a copy");
    const std::string written = readFile(r.journals().front());
    QCOMPARE(::mount(nullptr, r.disk("state").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
             0);

    r.restart();
    const std::vector<UnfinishedRun> runs = r.session->history().unfinishedRuns();
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].moved(), 2);
    r.session->history().settleUnfinished(runs[0], UnfinishedRun::Choice::Undo);
    QCOMPARE(r.sink.messages.size(), 1);
    QVERIFY2(r.sink.messages[0].text.contains(QStringLiteral("the run will be offered again")),
             qPrintable(r.sink.messages[0].text));
    QVERIFY(!fs::exists(r.disk("out/b/.frondel-Kild01.part")));
    QVERIFY(r.session->canUndo());
    QCOMPARE(r.session->undo().moved, 2);
    QCOMPARE(entries(r.disk("two")), (QStringList{"b1.jpg", "b2.jpg", "b3.jpg"}));
    QCOMPARE(readFile(r.journals().front()), written);
}
#endif

void TestJournal::journalFailuresInWords_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code"); // the errno value the failure comes as
#ifdef Q_OS_WIN
    QTest::addColumn<quint32>("windowsError"); // the Win32 error whose words it must give
    // Wine, run as root here, opens a read-only file for writing and writes into a locked
    // range: only what its server itself refuses can be had from it.
    QTest::newRow("a journal another program holds without sharing")
        << "held" << EBUSY << quint32(ERROR_SHARING_VIOLATION);
    QTest::newRow("a journal that is a folder")
        << "folder" << EACCES << quint32(ERROR_ACCESS_DENIED);
    // A drive the test script mounts, 64 KiB: the write fails in WriteFile itself.
    QTest::newRow("the state disk full") << "full" << ENOSPC << quint32(ERROR_DISK_FULL);
    QTest::newRow("a state folder under a plain file")
        << "under a file" << ENOTDIR << quint32(ERROR_PATH_NOT_FOUND);
#else
    QTest::newRow("a state folder under a plain file") << "under a file" << ENOTDIR;
    QTest::newRow("the state disk full") << "full" << ENOSPC;
    QTest::newRow("the state disk read-only") << "read-only disk" << EROFS;
#endif
}

// What cannot be written to a journal is told in the system's words for the very failure (on
// Windows those of its Win32 error), with the errno value a run decides on; a write that
// failed midway leaves nothing of itself on disk.
void TestJournal::journalFailuresInWords()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path state = native(tmp.path()) / "state";
    fs::create_directories(state);
    QString expected;
    QString error;
    int failedWith = 0;
    bool failed = false;
    qint64 lengthBefore = -1;
    fs::path file;
    if (fault == QLatin1String("under a file")) {
        // The folder the journals go in cannot be made: a file has the name of its parent.
        writeFile(state / "in-the-way", "a file");
        JournalFile journal;
        failed = !journal.create(realFileSystem(), state / "in-the-way" / "frondel", &error);
        QVERIFY(failed);
#ifndef Q_OS_WIN
        QCOMPARE(error, errorText(code));
#endif
        // The runtime's own words for it are no better than "Unknown error" on Windows.
        QVERIFY2(!error.isEmpty() &&
                     !error.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive),
                 qPrintable(error));
        return;
    }
#ifdef Q_OS_WIN
    QFETCH(quint32, windowsError);
    expected = win32ErrorText(windowsError);
    QVERIFY(!expected.isEmpty());
    if (fault == QLatin1String("full")) {
        const QString full = qEnvironmentVariable("FRONDEL_TEST_FULL_VOLUME");
        if (full.isEmpty())
            QSKIP("no small drive to fill (FRONDEL_TEST_FULL_VOLUME)");
        QTemporaryDir small(full + QStringLiteral("frondel-XXXXXX"));
        QVERIFY(small.isValid());
        JournalFile journal;
        QVERIFY(journal.create(realFileSystem(), native(small.path()), &error));
        file = journal.path();
        lengthBefore = qint64(fs::file_size(file));
        // Larger than the disk: part of it is written before the disk is full.
        const QByteArray record(256 << 10, 'x');
        journal.append('X', record);
        QVERIFY(!journal.sync(&error, &failedWith));
        QCOMPARE(failedWith, code);
        QCOMPARE(error, expected);
        QCOMPARE(qint64(fs::file_size(file)), lengthBefore);
        return;
    }
    if (fault == QLatin1String("folder")) {
        file = state / "run-0000000000000-000.journal";
        fs::create_directories(file);
    } else {
        JournalFile made;
        QVERIFY(made.create(realFileSystem(), state, &error));
        file = made.path();
        lengthBefore = qint64(fs::file_size(file));
    }
    // Another program has it open and shares it with nobody.
    HANDLE other = INVALID_HANDLE_VALUE;
    if (fault == QLatin1String("held")) {
        other = CreateFileW(longPath(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(other != INVALID_HANDLE_VALUE);
    }
    {
        JournalFile again;
        failed = !again.reopen(realFileSystem(), file, &error);
    }
    failedWith = -1; // reopen() tells no code: the words are what it gives
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
#else
    expected = errorText(code);
    Tmpfs disk(state, "64k");
    MOUNT_OR_SKIP(disk);
    if (fault == QLatin1String("full")) {
        JournalFile journal;
        QVERIFY(journal.create(realFileSystem(), state, &error));
        file = journal.path();
        lengthBefore = qint64(fs::file_size(file));
        // Larger than the disk: part of it is written before the disk is full.
        const QByteArray record(256 << 10, 'x');
        journal.append('X', record);
        failed = !journal.sync(&error, &failedWith);
        // Once there is room again the whole record is written, after what was there.
        QVERIFY(failed);
        QCOMPARE(qint64(fs::file_size(file)), lengthBefore);
    } else {
        QCOMPARE(::mount(nullptr, state.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        JournalFile journal;
        failed = !journal.create(realFileSystem(), state, &error);
        failedWith = -1; // create() tells no code: the words are what it gives
    }
#endif
    QVERIFY(failed);
    if (failedWith >= 0)
        QCOMPARE(failedWith, code);
    QCOMPARE(error, expected);
    QVERIFY(!error.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive));
    if (lengthBefore >= 0)
        QCOMPARE(qint64(fs::file_size(file)), lengthBefore);
}

void TestJournal::damagedJournal_data()
{
    // The damage, the moves that can still be read (of four), and why the record can not be
    // read when its run is not known at all (offered all the same, moving nothing).
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("readable");
    QTest::addColumn<QString>("unreadable");
    QTest::newRow("cut short at every byte of its last records") << "cut" << -1 << "";
    QTest::newRow("garbage at its end") << "garbage" << 4 << "";
    QTest::newRow("a byte flipped in a move") << "move" << 3 << "";
    QTest::newRow("a byte flipped in a folder") << "folder" << 0 << "";
    QTest::newRow("zero-length") << "empty" << 0
                                 << "it is empty, so the run stopped before it moved a file";
    QTest::newRow("another version")
        << "version" << 0 << "it was written by another version of Frondel";
    QTest::newRow("garbage only") << "garbage only" << 0 << "it is not a record of a sorting";
}

void TestJournal::damagedJournal()
{
    QFETCH(QString, damage);
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QCOMPARE(r.sort("src", {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg"}).moved, 4);
    r.session.reset();
    QCOMPARE(r.journals().size(), size_t(1));
    const fs::path file = r.journals().front();
    const std::string whole = readFile(file);
    const JournalFile::Contents full = JournalFile::read(file);
    QVERIFY(full.valid && !full.damaged);
    QCOMPARE(qsizetype(full.wholeLength), qsizetype(whole.size()));
    // The records: start, root, two folders, the four files in hand, four moves, the batch
    // done, the end.
    QCOMPARE(full.records.size(), size_t(14));
    QCOMPARE(full.records.back().type, 'E');
    QCOMPARE(full.records[11].type, 'M');

    if (damage != QLatin1String("cut")) {
        QFETCH(int, readable);
        // Each record's place in the file: the header, then each framed by 8 bytes.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0, at = std::size_t(18); i < 14; ++i) { // after the header
            starts.push_back(at);
            at += full.records[i].payload.size() + 8;
        }
        std::string damaged = whole;
        if (damage == QLatin1String("garbage"))
            damaged += std::string("\xA5M\x03\x00\x00\x00xyz\x01\x02garbage", 18);
        else if (damage == QLatin1String("move")) // the move of a2.jpg
            damaged[starts[9] + 9] ^= 0x10;
        else if (damage == QLatin1String("folder")) // group folder "a"
            damaged[starts[2] + 9] ^= 0x10;
        else if (damage == QLatin1String("empty"))
            damaged.clear();
        else if (damage == QLatin1String("garbage only"))
            damaged = std::string(200, '\x5a');
        else
            damaged.replace(damaged.find("JOURNAL 1"), 9, "JOURNAL 7");
        writeFile(file, damaged);
        // A file of the user's under a moved file's name in another group folder: no move
        // read from the wrong folder may take it.
        writeFile(r.disk("out/Frondel/b/a1.jpg"), "the user's");
        QCOMPARE(int(RunJournal::load(realFileSystem(), file).moves().size()), readable);
        QCOMPARE(RunJournal::summaryOf(file).damaged, damage != QLatin1String("empty") &&
                                                          damage != QLatin1String("version") &&
                                                          damage != QLatin1String("garbage only"));

        r.restart();
        QCOMPARE(r.session->canUndo(), readable > 0);
        if (readable > 0)
            QCOMPARE(r.session->undo().moved, readable);
        // Only what the journal proves came back; the rest stays where the run put it.
        for (const char *name : {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg"}) {
            const bool back = fs::exists(r.disk("src") / name);
            QVERIFY2(back != fs::exists(r.disk("out/Frondel") / std::string(1, name[0]) / name),
                     name);
            if (readable == 4 || (readable == 3 && name != std::string("a2.jpg")))
                QVERIFY2(back, name);
            else
                QVERIFY2(!back, name);
        }
        QCOMPARE(readFile(r.disk("out/Frondel/b/a1.jpg")), std::string("the user's"));
        // Never cut: what could not be read is still there, the undo's records after it.
        const std::string after = readFile(file);
        QVERIFY(after.size() >= damaged.size());
        QCOMPARE(after.substr(0, damaged.size()), damaged);
        // A record whose run is not known is never passed over in silence: it is offered,
        // saying why it can not be read, and settled it moves nothing and is set aside whole.
        QFETCH(QString, unreadable);
        const std::vector<UnfinishedRun> runs = r.session->history().unfinishedRuns();
        QCOMPARE(runs.size(), std::size_t(unreadable.isEmpty() ? 0 : 1));
        if (!unreadable.isEmpty()) {
            QCOMPARE(runs[0].kind(), UnfinishedRun::Kind::Unreadable);
            QCOMPARE(runs[0].question(),
                     QStringLiteral("The record of a sorting, %1, can not be read: %2. What it "
                                    "moved is not known, so neither choice moves a file.")
                         .arg(displayName(file.filename()), unreadable));
            r.session->history().settleUnfinished(runs[0], UnfinishedRun::Choice::Undo);
            QVERIFY(r.session->history().unfinishedRuns().empty());
            QVERIFY(!fs::exists(file));
            fs::path aside = file;
            aside += ".unreadable";
            QCOMPARE(readFile(aside), damaged);
            for (const char *name : {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg"})
                QVERIFY2(!fs::exists(r.disk("src") / name), name);
            QVERIFY(r.sink.messages.isEmpty());
        }
        if (readable > 0) {
            QCOMPARE(RunJournal::summaryOf(file).left, 0);
            r.restart();
            QVERIFY(!r.session->canUndo());
        }
        return;
    }
    // Cut at every byte from the last move on (the last move, the batch done and the end):
    // the moves that are whole are read, never one more.
    // A record is framed by 6 bytes before its payload and 2 after it.
    std::vector<std::size_t> ends; // where each record from the last move on ends
    std::size_t lastMoveStart = whole.size();
    for (std::size_t i = full.records.size(); i-- > 11;)
        lastMoveStart -= full.records[i].payload.size() + 8;
    for (std::size_t i = 11, at = lastMoveStart; i < full.records.size(); ++i)
        ends.push_back(at += full.records[i].payload.size() + 8);
    const std::size_t lastMoveEnd = ends.front();
    for (std::size_t cut = lastMoveStart; cut < whole.size(); ++cut) {
        writeFile(file, whole.substr(0, cut));
        const JournalFile::Contents read = JournalFile::read(file);
        const bool atRecordEnd =
            cut == lastMoveStart || std::find(ends.begin(), ends.end(), cut) != ends.end();
        QVERIFY(read.damaged == !atRecordEnd);
        const std::size_t moves = cut < lastMoveEnd ? 3 : 4;
        QCOMPARE(RunJournal::load(realFileSystem(), file).moves().size(), moves);
    }
}

void TestJournal::lastRunsKept()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    for (int i = 0; i < RunHistory::KeptRuns + 2; ++i) {
        const QString folder = QStringLiteral("src%1").arg(i);
        QCOMPARE(r.sort(folder, {QStringLiteral("p%1.jpg").arg(i)}).moved, 1);
        fs::remove(r.disk(folder)); // each run's own folder, so that every run is whole
    }
    QCOMPARE(int(r.journals().size()), RunHistory::KeptRuns);
}

void TestJournal::movesNameTheirFiles()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QCOMPARE(r.sort("src", {"a1.jpg", "a2.jpg", "b1.jpg"}).moved, 3);
    r.session.reset();
    const RunJournal journal = RunJournal::load(realFileSystem(), r.journals().front());
    QCOMPARE(journal.moves().size(), size_t(3));
    QStringList shown;
    for (const RunJournal::Move &m : journal.moves())
        shown << m.fileName();
    shown.sort();
    QCOMPARE(shown, (QStringList{"a1.jpg", "a2.jpg", "b1.jpg"}));
    for (const RunJournal::Move &m : journal.moves()) {
        FileIdentity id;
        QCOMPARE(identityOf(journal.targetOf(m), id), 0);
        QVERIFY(m.proof.known());
        QCOMPARE(m.proof.volume, id.volume);
        QCOMPARE(m.proof.file, id.file);
        QVERIFY(!m.proof.hashed); // a rename proves nothing by content
    }
    // The bytes a moved file costs the journal: its record and its line in the batch in hand
    // (each record framed by 8 bytes).
    qsizetype size = 0;
    for (const JournalFile::Record &record : JournalFile::read(r.journals().front()).records) {
        if (record.type == 'M' || record.type == 'H')
            size += record.payload.size() + 8;
    }
    QVERIFY2(size / 3 < 200, qPrintable(QString::number(size)));
}

void TestJournal::shownNamesKept_data()
{
    QTest::addColumn<QByteArray>("native"); // the name's bytes (UTF-8 on Windows)
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("sameText");
    QTest::newRow("plain") << QByteArray("IMG_1234.jpg") << "IMG_1234.jpg" << true;
    QTest::newRow("accents") << QString("Été 1.jpg").toUtf8() << "Été 1.jpg" << true;
    QTest::newRow("shown otherwise") << QByteArray("a1.jpg") << "A1.JPG" << false;
#ifndef Q_OS_WIN
    // No valid UTF-8: what is shown is not the name's bytes.
    QTest::newRow("not UTF-8") << QByteArray("x\xff.jpg") << QString::fromUtf8("x\xff.jpg")
                               << false;
    // A Latin-1 byte is not the char of the same number: "é" is two bytes in UTF-8.
    QTest::newRow("Latin-1 byte") << QByteArray("\xe9t\xe9.jpg") << QString::fromUtf8("été.jpg")
                                  << false;
#endif
}

void TestJournal::shownNamesKept()
{
    // A shown name that is its file's name is written once; any other is written whole, and
    // both read back as they were.
    QFETCH(QByteArray, native);
    QFETCH(QString, shown);
    QFETCH(bool, sameText);
#ifdef Q_OS_WIN
    const fs::path name = QString::fromUtf8(native).toStdWString();
#else
    const fs::path name = native.toStdString();
#endif
    JournalFile::Writer out;
    out.nameText(shown, name).u8('!');
    const QByteArray payload = out.data();
    QCOMPARE(payload.size(), 4 + (sameText ? 0 : shown.toUtf8().size()) + 1);
    JournalFile::Reader in(payload);
    QCOMPARE(in.nameText(name), shown);
    QCOMPARE(in.u8(), std::uint8_t('!'));
    QVERIFY(in.ok() && in.atEnd());
}

void TestJournal::recordsFramedAsBefore()
{
    // Each record as journals have always been framed (marker, type, length, payload, and
    // qChecksum() over all but the marker), so that those of earlier versions still read.
    Restarts r;
    QVERIFY(r.tmp.isValid());
    JournalFile file;
    QString error;
    QVERIFY2(file.create(realFileSystem(), r.state(), &error), qPrintable(error));
    QByteArray expected("FRONDEL JOURNAL 1\n");
    QByteArray big;
    for (int i = 0; i < 1000; ++i)
        big.append(char(i * 37 + i / 7));
    // Frames of every length modulo 8, as the checksum takes eight bytes at a time.
    const std::vector<std::pair<char, QByteArray>> records{
        {'K', {}},        {'T', "x"},     {'T', "xy"},
        {'T', "xyz"},     {'T', "xyzab"}, {'T', "xyzabc"},
        {'T', "xyzabcd"}, {'M', big},     {'H', QByteArray(300, char(0xA5))}};
    for (const auto &[type, payload] : records) {
        if (type == 'M')
            file.append(type, [&](JournalFile::Writer &w) { w.bytes(payload.mid(4)); });
        else
            file.append(type, payload);
        const QByteArray body =
            type == 'M' ? JournalFile::Writer().bytes(payload.mid(4)).data() : payload;
        QByteArray framed(1, type);
        framed.append(char(body.size() & 0xff)).append(char(body.size() >> 8)).append(2, 0);
        framed.append(body);
        const quint16 sum = qChecksum(framed);
        expected.append(char(0xA5)).append(framed).append(char(sum & 0xff)).append(char(sum >> 8));
    }
    QVERIFY2(file.sync(&error), qPrintable(error));
    QFile written(displayName(file.path()));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected);
    const JournalFile::Contents read = JournalFile::read(file.path());
    QVERIFY(read.valid && !read.damaged);
    QCOMPARE(read.records.size(), records.size());
}

void TestJournal::recordsReadAcrossPieces_data()
{
    // Where the damage lies in a journal of several megabytes, which the reader takes in
    // pieces of one: the record that spans the first piece's end, one far from it, or a long
    // stretch of garbage (holding markers) across the ends of pieces; none.
    QTest::addColumn<QString>("damage");
    QTest::newRow("whole") << "none";
    QTest::newRow("byte flipped in the record across a piece's end") << "across";
    QTest::newRow("byte flipped in a record far from it") << "inside";
    QTest::newRow("garbage across two pieces' ends") << "garbage";
    QTest::newRow("cut short in the last record") << "cut";
}

void TestJournal::recordsReadAcrossPieces()
{
    QFETCH(QString, damage);
    Restarts r;
    QVERIFY(r.tmp.isValid());
    JournalFile file;
    QString error;
    QVERIFY2(file.create(realFileSystem(), r.state(), &error), qPrintable(error));
    // Records of many lengths, each one's payload telling its number.
    std::vector<QByteArray> payloads;
    for (int i = 0; i < 6000; ++i) {
        QByteArray p = JournalFile::Writer().u32(std::uint32_t(i)).data();
        p.append(QByteArray(i * 131 % 1700, char('a' + i % 26)));
        payloads.push_back(p);
        file.append('M', std::as_const(p));
    }
    QVERIFY2(file.sync(&error), qPrintable(error));
    const std::string whole = readFile(file.path());
    QVERIFY(whole.size() > std::size_t(4) << 20);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0, at = 18; i < payloads.size(); ++i) {
        starts.push_back(at);
        at += std::size_t(payloads[i].size()) + 8;
    }
    // The record that spans the end of the first megabyte.
    const std::size_t piece = std::size_t(1) << 20;
    const std::size_t across =
        std::size_t(std::upper_bound(starts.begin(), starts.end(), piece) - starts.begin()) - 1;
    QVERIFY(starts[across] + std::size_t(payloads[across].size()) + 8 > piece);

    std::string damaged = whole;
    std::set<std::size_t> lost; // the records that can not be read
    std::size_t unread = 0;
    if (damage == QLatin1String("across") || damage == QLatin1String("inside")) {
        const std::size_t i = damage == QLatin1String("across") ? across : 2500;
        damaged[starts[i] + 9] ^= 0x10;
        lost.insert(i);
        unread = std::size_t(payloads[i].size()) + 8;
    } else if (damage == QLatin1String("garbage")) {
        // Two and a half megabytes of garbage with markers in it, in place of records.
        const std::size_t from = starts[across - 3];
        std::size_t to = from;
        std::size_t i = across - 3;
        while (to < from + (std::size_t(5) << 19))
            lost.insert(i), to += std::size_t(payloads[i++].size()) + 8;
        for (std::size_t at = from; at < to; ++at)
            damaged[at] = at % 97 == 0 ? '\xA5' : char(0x5a ^ (at & 0x3f));
        unread = to - from;
    } else if (damage == QLatin1String("cut")) {
        damaged.resize(damaged.size() - 3);
        lost.insert(payloads.size() - 1);
        unread = std::size_t(payloads.back().size()) + 8 - 3;
    }
    writeFile(file.path(), damaged);

    std::vector<std::uint32_t> numbers;
    bool payloadsRight = true;
    const JournalFile::Contents c =
        JournalFile::read(file.path(), [&](const JournalFile::Record &record) {
            JournalFile::Reader in(record.payload);
            const std::uint32_t n = in.u32();
            numbers.push_back(n);
            payloadsRight = payloadsRight && n < payloads.size() && record.type == 'M' &&
                            record.payload == payloads[n] &&
                            record.afterDamage == (n > 0 && lost.count(n - 1) != 0);
        });
    QVERIFY(c.valid);
    QCOMPARE(c.damaged, !lost.empty());
    QCOMPARE(std::size_t(c.unread), unread);
    QCOMPARE(std::size_t(c.length), damaged.size());
    QCOMPARE(numbers.size(), payloads.size() - lost.size());
    QVERIFY(payloadsRight);
    QVERIFY(std::is_sorted(numbers.begin(), numbers.end()));
    QVERIFY(c.records.empty());
    // The records kept by the reader that keeps them are the same.
    const JournalFile::Contents kept = JournalFile::read(file.path());
    QCOMPARE(kept.records.size(), numbers.size());
    QCOMPARE(kept.unread, c.unread);
}

// A copy that waits on past its batch for later files of its folder keeps its source: after
// each batch the journal says again that the file is in hand, so that a crash meanwhile
// finds it whole at both places and settles it.
void TestJournal::copyWaitingOnIsInHandAgain()
{
    // The same steps on every platform; under Wine 4,200 copies take a minute.
    if (QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version"))
        QSKIP("4,200 copies take a minute under Wine");
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    ScriptedFileSystem crossing;
    crossing.crossing = true;
    // Two single files ("Alown") around a series longer than a batch (4,096 files).
    QStringList files{QStringLiteral("aa1.jpg")};
    for (int i = 1; i <= 4200; ++i)
        files << QStringLiteral("b%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    files << QStringLiteral("zz1.jpg");
    fs::create_directories(r.disk(QStringLiteral("src")));
    fs::create_directories(r.disk(QStringLiteral("out")));
    for (const QString &name : files)
        writeFile(r.disk(QStringLiteral("src/") + name), name.toStdString());
    QVERIFY(
        r.session->source(r.tmp.path() + QStringLiteral("/src"), r.disk(QStringLiteral("src"))));
    QVERIFY(r.session->destination(r.tmp.path() + QStringLiteral("/out"),
                                   r.disk(QStringLiteral("out"))));
    QCOMPARE(r.session->organize(crossing).moved, 4202);
    QVERIFY(r.sink.messages.isEmpty());
    int batchesDone = 0;
    std::vector<int> inHand; // the batches done before each record of aa1.jpg in hand
    int movedAfter = -1;     // ... before its move
    JournalFile::read(r.session->journal().filePath(), [&](const JournalFile::Record &record) {
        JournalFile::Reader in(record.payload);
        if (record.type == 'K')
            ++batchesDone;
        else if ((record.type == 'H' || record.type == 'M') && (in.u32(), in.path()) == "aa1.jpg")
            (record.type == 'H' ? inHand.push_back(batchesDone) : void(movedAfter = batchesDone));
    });
    QCOMPARE(inHand, (std::vector<int>{0, 1}));
    QCOMPARE(movedAfter, 1);
}

void TestJournal::olderJournalsRead()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    fs::create_directories(r.disk("src"));
    fs::create_directories(r.disk("out/a"));
    writeFile(r.disk("out/a/a1.jpg"), "a1");
    writeFile(r.disk("out/a/a2.jpg"), "a2");
    // A journal as an older version wrote it (moves without the file's identity), and one
    // move with a field this version does not know after its own.
    JournalFile file;
    QString error;
    QVERIFY(file.create(realFileSystem(), r.state(), &error));
    file.append('S', JournalFile::Writer().i64(0).path(r.disk("src")).data());
    file.append('F', JournalFile::Writer().u8(1).path(r.disk("out/a")).data());
    file.append('M',
                JournalFile::Writer().u32(0).path("a1.jpg").bytes("a1.jpg").i64(-1).i64(0).data());
    FileIdentity a2;
    QCOMPARE(identityOf(r.disk("out/a/a2.jpg"), a2), 0);
    file.append('M', JournalFile::Writer()
                         .u32(0)
                         .path("a2.jpg")
                         .bytes("a2.jpg")
                         .i64(-1)
                         .i64(0)
                         .u8('I')
                         .u64(a2.volume)
                         .u64(a2.file + 1)
                         .i64(0)
                         .u8('?')
                         .bytes("later")
                         .data());
    file.append('E', JournalFile::Writer().u32(2).data());
    QVERIFY(file.sync(&error));

    const RunJournal journal = RunJournal::load(realFileSystem(), file.path());
    QCOMPARE(journal.moves().size(), size_t(2));
    QVERIFY(!journal.moves()[0].proof.known());
    QCOMPARE(journal.moves()[1].proof.volume, a2.volume);
    QCOMPARE(journal.moves()[1].proof.file, a2.file + 1);
    r.restart();
    QVERIFY(r.session->history().unfinishedRuns().empty());
    // Without an identity to compare, the first file goes back by its name; the second was
    // another file.
    const OrganizeReport undo = r.session->undo();
    QCOMPARE(undo.moved, 1);
    QCOMPARE(accountDetails(undo), (QStringList{"a2.jpg: another file has its name now"}));
    QCOMPARE(entries(r.disk("src")), (QStringList{"a1.jpg"}));
}

void TestJournal::undoTakesBackOnlyTheFileItMoved()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QCOMPARE(r.sort("src", {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "c1.jpg", "c2.jpg"}).moved, 6);
    const fs::path root = r.disk("out/Frondel");
    // a1.jpg put back by another program: the same bytes and times, but another file.
    const fs::path a1 = root / "a/a1.jpg";
    // Made before the old one goes, so that it cannot get the old one's number again.
    writeFile(root / "a/a1.new", "a1.jpg");
    fs::last_write_time(root / "a/a1.new", fs::last_write_time(a1));
    fs::rename(root / "a/a1.new", a1);
    // The group folder b swapped for another program's, holding its own b2.jpg.
    fs::rename(root / "b", r.disk("b-moved-away"));
    fs::create_directory(root / "b");
    writeFile(root / "b/b2.jpg", "b2.jpg");
    fs::last_write_time(root / "b/b2.jpg", fs::last_write_time(r.disk("b-moved-away/b2.jpg")));
    // The group folder c swapped for an empty one.
    fs::rename(root / "c", r.disk("c-moved-away"));
    fs::create_directory(root / "c");

    r.restart();
    const OrganizeReport undo = r.session->undo();
    QCOMPARE(undo.moved, 1);
    QCOMPARE(entries(r.disk("src")), (QStringList{"a2.jpg"}));
    const QStringList details = accountDetails(undo);
    QVERIFY2(details.contains(QStringLiteral("a1.jpg: another file has its name now")),
             qPrintable(details.join(u'|')));
    QVERIFY(details.contains(QStringLiteral("b2.jpg: another file has its name now")));
    // The other program's files and folders stay, the empty one too.
    QCOMPARE(entries(root), (QStringList{"a", "b", "c"}));
    QCOMPARE(entries(root / "a"), (QStringList{"a1.jpg"}));
    QCOMPARE(entries(root / "b"), (QStringList{"b2.jpg"}));
    QVERIFY(entries(root / "c").isEmpty());
}

void TestJournal::unfinishedRunOffered()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QCOMPARE(r.sort("one", {"a1.jpg", "a2.jpg"}).moved, 2);
    r.restart();
    QVERIFY(r.session->history().unfinishedRuns().empty()); // nothing is asked after whole runs

    // A run with one file recorded as moved and two more in hand: one of them moved, one
    // still at its source; written by a program that is still running, then by one that is
    // gone.
    std::unique_ptr<JournalFile> file = crashedRun(r, true);
    QVERIFY(file);
    QVERIFY(r.session->history().unfinishedRuns().empty());
    const fs::path crashed = file->path();
    const fs::path lock = JournalFile::lockOf(crashed);
    file.reset();
    // A killed writer leaves its lock file behind, and it may name the writer's process
    // number, which a later start can get again (here: this very process's): no live lock is
    // left for all that.
    writeFile(lock, QStringLiteral("%1\n%2\n%3\n")
                        .arg(QCoreApplication::applicationPid())
                        .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                        .toStdString());

    const std::vector<UnfinishedRun> runs = r.session->history().unfinishedRuns();
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].kind(), UnfinishedRun::Kind::Run);
    QCOMPARE(runs[0].moved(), 2);
    QVERIFY(runs[0].question().endsWith(QStringLiteral(" did not finish: 2 files were moved.")));
    r.session->history().settleUnfinished(runs[0], UnfinishedRun::Choice::Keep);
    QVERIFY(r.session->history().unfinishedRuns().empty());
    // Kept, it is finished now, and the runs list still tells it from a whole run.
    const RunJournal::Summary kept = RunJournal::summaryOf(crashed);
    QVERIFY(kept.finished);
    QCOMPARE(undoneText(kept), QStringLiteral("no (stopped by a crash)"));
    const std::vector<fs::path> all = r.journals();
    const auto whole =
        std::find_if(all.begin(), all.end(), [&](const fs::path &p) { return p != crashed; });
    QVERIFY(whole != all.end());
    QCOMPARE(undoneText(RunJournal::summaryOf(*whole)), QStringLiteral("no"));
    r.restart();
    QVERIFY(r.session->history().unfinishedRuns().empty());
    // Kept, it is the newest run to take back, with both its moved files.
    QCOMPARE(r.session->undo().moved, 2);
    QCOMPARE(entries(r.disk("two")), (QStringList{"b1.jpg", "b2.jpg", "b3.jpg"}));
    QVERIFY(r.sink.messages.isEmpty());
}

#ifndef Q_OS_WIN
void TestJournal::linksOfACrashedRun_data()
{
    QTest::addColumn<bool>("undo");
    QTest::newRow("keep") << false;
    QTest::newRow("undo it") << true;
}

// A run killed after it moved a file and a relative link to it into another group folder, but
// before it pointed the link at the file's new place: either choice leaves the link leading to
// its file.
void TestJournal::linksOfACrashedRun()
{
    QFETCH(bool, undo);
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    fs::create_directories(r.disk("two"));
    fs::create_directories(r.disk("out/b"));
    fs::create_directories(r.disk("out/c"));
    writeFile(r.disk("out/b/b1.jpg"), "b1");
    // Made again by the move with text for its new folder, while its file was still there.
    fs::create_symlink("../../two/b1.jpg", r.disk("out/c/c1.jpg"));
    {
        JournalFile file;
        QString error;
        QVERIFY(file.create(realFileSystem(), r.state(), &error));
        file.append('S', JournalFile::Writer().i64(0).path(r.disk("two")).data());
        file.append('F', JournalFile::Writer().u8(1).path(r.disk("out/b")).data());
        file.append('F', JournalFile::Writer().u8(1).path(r.disk("out/c")).data());
        file.append(
            'M', JournalFile::Writer().u32(0).path("b1.jpg").bytes("b1.jpg").i64(-1).i64(0).data());
        file.append(
            'M', JournalFile::Writer().u32(1).path("c1.jpg").bytes("c1.jpg").i64(-1).i64(0).data());
        QVERIFY(file.sync(&error));
    }
    const std::vector<UnfinishedRun> runs = r.session->history().unfinishedRuns();
    QCOMPARE(runs.size(), size_t(1));
    r.session->history().settleUnfinished(runs[0], undo ? UnfinishedRun::Choice::Undo
                                                        : UnfinishedRun::Choice::Keep);
    if (!undo) {
        QCOMPARE(readFile(r.disk("out/c/c1.jpg")), std::string("b1"));
        QCOMPARE(fs::read_symlink(r.disk("out/c/c1.jpg")), fs::path("../b/b1.jpg"));
    }
    // Undone, at once or later, the link leads to its file at the source again.
    const OrganizeReport back = r.session->undo();
    QCOMPARE(back.moved, 2);
    QVERIFY(back.lostLinks.isEmpty());
    QVERIFY(fs::is_symlink(r.disk("two/c1.jpg")));
    QCOMPARE(fs::canonical(r.disk("two/c1.jpg")), fs::canonical(r.disk("two/b1.jpg")));
}
#endif

void TestJournal::damagedUnfinishedRunOffered_data()
{
    QTest::addColumn<int>("spoilt"); // the record spoilt: 1 the folder's, 2 b1.jpg's in hand
    QTest::addColumn<int>("moved");  // what the offer still counts
    QTest::addColumn<QString>("into");
    QTest::newRow("its folder") << 1 << 0 << "a folder its record no longer names";
    QTest::newRow("a file in hand") << 2 << 1 << "";
}

// A crashed run's journal with one record spoilt: the offer says that part of it is damaged
// and what it still counts, and "Undo it" moves only what the rest names.
void TestJournal::damagedUnfinishedRunOffered()
{
    QFETCH(int, spoilt);
    QFETCH(int, moved);
    QFETCH(QString, into);
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    // Two files moved, in hand when the run was killed; one still at its source.
    std::unique_ptr<JournalFile> file = crashedRun(r, false);
    QVERIFY(file);
    const fs::path path = file->path();
    file.reset();
    // The records after the header: spoil the chosen one's checksum.
    const JournalFile::Contents whole = JournalFile::read(path);
    std::string bytes = readFile(path);
    std::size_t end = 18; // the header
    for (int i = 0; i <= spoilt; ++i)
        end += std::size_t(whole.records[std::size_t(i)].payload.size()) + 8;
    bytes[end - 1] ^= 0x55;
    writeFile(path, bytes);

    const std::vector<UnfinishedRun> runs = r.session->history().unfinishedRuns();
    QCOMPARE(runs.size(), size_t(1));
    QVERIFY(runs[0].damaged());
    QCOMPARE(runs[0].moved(), moved);
    const QString question = runs[0].question();
    QVERIFY2(question.endsWith(QStringLiteral(" Part of its record is damaged: files it no "
                                              "longer names stay where they are.")),
             qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral(" into %1 did not finish: ")
                                   .arg(into.isEmpty() ? displayName(r.disk("out")) : into)),
             qPrintable(question));
    r.session->history().settleUnfinished(runs[0], UnfinishedRun::Choice::Undo);
    if (r.session->canUndo())
        QCOMPARE(r.session->undo().moved, moved);
    // b1.jpg's record (the file spoilt) or every record (the folder spoilt) is unreadable:
    // those files stay where they are.
    QVERIFY(!fs::exists(r.disk("two/b1.jpg")));
    QCOMPARE(fs::exists(r.disk("two/b2.jpg")), moved == 1);
    QVERIFY(fs::exists(r.disk("out/b/b1.jpg")));
    QCOMPARE(entries(r.disk("two")).size(), moved + 1);
    QVERIFY(r.session->history().unfinishedRuns().empty());
}

#ifndef Q_OS_WIN
void TestJournal::remountedDiskComparedByStampAndHash()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    std::uint64_t volume = 0; // the disk's number in the first mount
    {
        Tmpfs out(r.disk("out"), "16m");
        MOUNT_OR_SKIP(out);
        r.restart();
        QCOMPARE(r.sort("src", {"x1.jpg", "x2.jpg", "x3.jpg"}).moved, 3);
        r.session.reset();
        const RunJournal journal = RunJournal::load(realFileSystem(), r.journals().front());
        for (const RunJournal::Move &m : journal.moves())
            QVERIFY(m.proof.hashed); // copied across, proved by its hash
        volume = journal.moves().front().proof.volume;
        fs::copy(r.disk("out"), r.disk("away"),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const char *name : {"x1.jpg", "x2.jpg", "x3.jpg"})
            fs::last_write_time(r.disk("away/Frondel/x") / name,
                                fs::last_write_time(r.disk("out/Frondel/x") / name));
    }
    // The disk again, under another device number (a mount that gets the old one, as tests
    // beside this one mount and unmount too, holds it, and another goes on top): the files
    // are compared by their size and time, and where the time differs by their content.
    std::vector<std::unique_ptr<Tmpfs>> again;
    for (FileIdentity root; again.size() < 8;) {
        again.push_back(std::make_unique<Tmpfs>(r.disk("out"), "16m"));
        MOUNT_OR_SKIP(*again.back());
        QCOMPARE(identityOf(r.disk("out"), root), 0);
        if (root.volume != volume)
            break;
    }
    fs::copy(r.disk("away"), r.disk("out"), fs::copy_options::recursive);
    const fs::path x = r.disk("out/Frondel/x");
    fs::last_write_time(x / "x1.jpg", fs::last_write_time(r.disk("away/Frondel/x/x1.jpg")));
    fs::last_write_time(x / "x2.jpg", fs::last_write_time(r.disk("away/Frondel/x/x2.jpg")) +
                                          std::chrono::seconds(5));
    writeFile(x / "x3.jpg", "X3.JPG");

    r.restart();
    const OrganizeReport undo = r.session->undo();
    QCOMPARE(accountDetails(undo), (QStringList{"x3.jpg: changed since the run"}));
    QCOMPARE(undo.moved, 2);
    QCOMPARE(entries(r.disk("src")), (QStringList{"x1.jpg", "x2.jpg"}));
    QCOMPARE(readFile(r.disk("src/x2.jpg")), std::string("x2.jpg"));
}
#endif

// A caller without a window or a file list (the command line) reads the runs of the state
// folder through a history of its own: the same list, the same run to undo next.
void TestJournal::historyReadWithoutSession()
{
    Restarts h;
    QVERIFY(h.tmp.isValid());
    h.restart();
    QCOMPARE(h.sort(QStringLiteral("one"), names(QStringLiteral("a_"), 2)).moved, 2);
    QCOMPARE(h.sort(QStringLiteral("two"), names(QStringLiteral("b_"), 3)).moved, 3);
    QCOMPARE(h.session->undo().moved, 3);

    RecordingSink sink;
    RunHistory history(sink, realFileSystem(), h.state());
    QCOMPARE(int(history.journalFiles().size()), 2);
    const std::vector<RunJournal::Summary> runs = history.pastRuns();
    QCOMPARE(int(runs.size()), 2);
    QCOMPARE(runs[0].source, h.disk(QStringLiteral("two")));
    QCOMPARE(runs[0].left, 0);
    QCOMPARE(runs[1].source, h.disk(QStringLiteral("one")));
    QCOMPARE(runs[1].left, 2);
    // The undone run is skipped: the next undo is the older one's, as the session's.
    QVERIFY(history.canUndo());
    QCOMPARE(history.journal().filePath(), h.session->journal().filePath());
    QCOMPARE(history.journal().sourceFolder(), h.disk(QStringLiteral("one")));
    // Reading made no journal and showed nothing.
    QVERIFY(history.unfinishedRuns().empty());
    QCOMPARE(int(h.journals().size()), 2);
    QVERIFY(sink.messages.isEmpty());

    // Without a state folder nothing is kept or listed.
    RunHistory inMemory(sink, realFileSystem());
    QVERIFY(inMemory.pastRuns().empty());
    QVERIFY(inMemory.journalFiles().empty());
    QVERIFY(!inMemory.canUndo());
}

// Two windows on one state folder: the one started first takes back the run the other made
// since, the other's Undo then says what happened, and a run still moving in a window is
// shown as such.
void TestJournal::runsOfOtherWindows()
{
    Restarts r;
    QVERIFY(r.tmp.isValid());
    r.restart();
    QCOMPARE(r.sort(QStringLiteral("one"), names(QStringLiteral("a_"), 2)).moved, 2);
    // The other window, started later, sorts a folder of its own.
    RecordingSink otherSink;
    SortingSession other(otherSink, realFileSystem(), r.state());
    fs::create_directories(r.disk("two"));
    for (const QString &name : names(QStringLiteral("b_"), 3))
        writeFile(r.disk(QStringLiteral("two/") + name), name.toStdString());
    other.source(r.tmp.path() + QStringLiteral("/two"), r.disk("two"));
    other.destination(r.tmp.path() + QStringLiteral("/out"), r.disk("out"));
    QCOMPARE(other.organize().moved, 3);

    // Ctrl+Z here takes back the newest run, the other window's.
    QCOMPARE(r.session->undo().moved, 3);
    QCOMPARE(entries(r.disk("two")).size(), 3);
    // There, Undo says that it was undone here, rather than that its files are gone.
    const OrganizeReport again = other.undo();
    QCOMPARE(again.moved, 0);
    QVERIFY(again.skips.empty());
    QCOMPARE(otherSink.messages.size(), 1);
    QCOMPARE(otherSink.messages[0].text, QStringLiteral("This run was undone in another window."));
    // The next Ctrl+Z, in either, takes back the first run.
    QVERIFY(other.canUndo());
    QCOMPARE(r.session->undo().moved, 2);
    QCOMPARE(entries(r.disk("one")).size(), 2);

    // A run still moving in another window is listed as that, and offered once it is gone.
    std::unique_ptr<JournalFile> moving = crashedRun(r, true);
    QVERIFY(moving);
    std::vector<RunJournal::Summary> runs = r.session->history().pastRuns();
    QCOMPARE(runs.front().source, r.disk("two"));
    QVERIFY(runs.front().elsewhere);
    QVERIFY(r.session->history().unfinishedRuns().empty());
    moving.reset();
    runs = r.session->history().pastRuns();
    QVERIFY(!runs.front().elsewhere);
    QCOMPARE(r.session->history().unfinishedRuns().size(), size_t(1));
    QVERIFY(r.sink.messages.isEmpty());
}

void TestJournal::tenRunsUndoneNewestFirstAcrossRestarts()
{
    Restarts h;
    QVERIFY(h.tmp.isValid());
    h.restart();
    // Run i sorts folder src<i> of i + 1 files named after its letter (run 2: "c_1.jpg" to
    // "c_3.jpg", into group "c_"), except runs 6 and 7, which both sort "shared" (7 what was
    // put there after 6), and run 4, which adds to the group folder run 3 made.
    auto folderOf = [](int run) {
        return run == 6 || run == 7 ? QStringLiteral("shared") : QStringLiteral("src%1").arg(run);
    };
    auto filesOf = [](int run) {
        if (run == 4)
            return names(QStringLiteral("d_"), 9).mid(4);
        return names(QChar(u'a' + run) + QStringLiteral("_"), run + 1);
    };
    for (int run = 0; run < RunHistory::KeptRuns; ++run) {
        const QStringList files = filesOf(run);
        QCOMPARE(h.sort(folderOf(run), files).moved, int(files.size()));
        // The user's own changes between the runs.
        if (run == 2) // a sorted file edited afterwards
            writeFile(h.disk(QStringLiteral("out/Frondel/c_/c_2.jpg")), "edited");
        if (run == 5) // a new file under a name a sorted one had
            writeFile(h.disk(QStringLiteral("src5/f_3.jpg")), "new at the source");
        if (run == 8) // a file of the user's in a folder the run made
            writeFile(h.disk(QStringLiteral("out/Frondel/i_/mine.txt")), "mine");
        if (run == 9) // a sorted file moved on by the user
            fs::rename(h.disk(QStringLiteral("out/Frondel/j_/j_1.jpg")),
                       h.disk(QStringLiteral("elsewhere.jpg")));
    }
    QCOMPARE(int(h.journals().size()), RunHistory::KeptRuns);

    // Every run listed after a restart, newest first, none undone.
    h.restart();
    std::vector<RunJournal::Summary> runs = h.session->history().pastRuns();
    QCOMPARE(int(runs.size()), RunHistory::KeptRuns);
    for (int i = 0; i < RunHistory::KeptRuns; ++i) {
        const int run = RunHistory::KeptRuns - 1 - i;
        QCOMPARE(runs[i].source, h.disk(folderOf(run)));
        QCOMPARE(runs[i].destination, h.disk(QStringLiteral("out/Frondel")));
        QCOMPARE(runs[i].moved, int(filesOf(run).size()));
        QCOMPARE(runs[i].left, runs[i].moved);
        if (i > 0)
            QVERIFY(runs[i].started <= runs[i - 1].started);
    }

    // Undone newest first, the program started again halfway: each undo takes back exactly
    // the newest run not yet undone, and what changed since stays and is reported.
    const std::map<int, QStringList> reported{
        {9, {"j_1.jpg: no longer in its group folder"}},
        {5, {"f_3.jpg: name taken at its source"}},
        {2, {"c_2.jpg: changed since the run"}},
    };
    for (int run = RunHistory::KeptRuns - 1; run >= 0; --run) {
        if (run == 4)
            h.restart();
        QVERIFY(h.session->canUndo());
        const OrganizeReport undo = h.session->undo();
        const QStringList details = reported.count(run) ? reported.at(run) : QStringList();
        QCOMPARE(accountDetails(undo), details);
        QCOMPARE(undo.moved, int(filesOf(run).size() - details.size()));
        runs = h.session->history().pastRuns();
        for (int i = 0; i < RunHistory::KeptRuns; ++i)
            QCOMPARE(runs[i].left == 0, RunHistory::KeptRuns - 1 - i >= run);
    }
    QVERIFY(!h.session->canUndo());
    h.restart();
    QVERIFY(!h.session->canUndo());

    // Every file back where it came from, byte for byte, but those that stayed; nothing was
    // overwritten.
    for (int run = 0; run < RunHistory::KeptRuns; ++run) {
        for (const QString &name : filesOf(run)) {
            const fs::path source = h.disk(folderOf(run) + u'/' + name);
            if (name == QLatin1String("c_2.jpg") || name == QLatin1String("j_1.jpg"))
                QVERIFY2(!fs::exists(source), qPrintable(name));
            else if (name == QLatin1String("f_3.jpg"))
                QCOMPARE(readFile(source), std::string("new at the source"));
            else
                QCOMPARE(readFile(source), writtenBySort(name));
        }
    }
    QCOMPARE(readFile(h.disk(QStringLiteral("out/Frondel/c_/c_2.jpg"))), std::string("edited"));
    QCOMPARE(readFile(h.disk(QStringLiteral("out/Frondel/f_/f_3.jpg"))),
             writtenBySort(QStringLiteral("f_3.jpg")));
    QCOMPARE(readFile(h.disk(QStringLiteral("elsewhere.jpg"))),
             writtenBySort(QStringLiteral("j_1.jpg")));
    // The folders the runs made went when they were left empty; those holding a file stay,
    // and so does the root that holds them.
    QCOMPARE(entries(h.disk(QStringLiteral("out/Frondel"))), (QStringList{"c_", "f_", "i_"}));
    QCOMPARE(entries(h.disk(QStringLiteral("out/Frondel/i_"))), QStringList{"mine.txt"});
    QVERIFY(h.sink.messages.isEmpty());
}

void TestJournal::olderRunsForgotten()
{
    // Twelve runs, none undone: the two oldest are forgotten (their journals removed, their
    // files left sorted), and undo after undo ends with the oldest of the last ten.
    Restarts h;
    QVERIFY(h.tmp.isValid());
    h.restart();
    const int runs = RunHistory::KeptRuns + 2;
    for (int run = 0; run < runs; ++run) {
        const QString folder = QStringLiteral("src%1").arg(run);
        QCOMPARE(h.sort(folder, names(QChar(u'a' + run) + QStringLiteral("_"), 2)).moved, 2);
        QCOMPARE(int(h.journals().size()), std::min(run + 1, RunHistory::KeptRuns));
    }
    h.restart();
    const std::vector<RunJournal::Summary> listed = h.session->history().pastRuns();
    QCOMPARE(int(listed.size()), RunHistory::KeptRuns);
    QCOMPARE(listed.front().source, h.disk(QStringLiteral("src%1").arg(runs - 1)));
    QCOMPARE(listed.back().source, h.disk(QStringLiteral("src2")));

    int undone = 0;
    while (h.session->canUndo()) {
        QCOMPARE(h.session->undo().moved, 2);
        ++undone;
    }
    QCOMPARE(undone, RunHistory::KeptRuns);
    QCOMPARE(entries(h.disk(QStringLiteral("src2"))), (QStringList{"c_1.jpg", "c_2.jpg"}));
    for (const char *forgotten : {"src0", "src1"})
        QVERIFY(entries(h.disk(QString::fromLatin1(forgotten))).isEmpty());
    QCOMPARE(entries(h.disk(QStringLiteral("out/Frondel"))), (QStringList{"a_", "b_"}));
    QCOMPARE(int(h.journals().size()), RunHistory::KeptRuns);
}

void TestJournal::runOfNoMoveKeepsNoJournal_data()
{
    QTest::addColumn<bool>("leftOut");
    QTest::newRow("every name taken") << false;
    QTest::newRow("every row left out") << true;
}

void TestJournal::runOfNoMoveKeepsNoJournal()
{
    // Ten runs, then one that moves nothing: it leaves no journal, so the oldest of the ten
    // is still kept, and the next undo takes back the newest of them.
    QFETCH(bool, leftOut);
    Restarts h;
    QVERIFY(h.tmp.isValid());
    h.restart();
    for (int run = 0; run < RunHistory::KeptRuns; ++run) {
        const QString folder = QStringLiteral("src%1").arg(run);
        QCOMPARE(h.sort(folder, names(QChar(u'a' + run) + QStringLiteral("_"), 2)).moved, 2);
    }
    const std::vector<fs::path> before = h.journals();
    QCOMPARE(int(before.size()), RunHistory::KeptRuns);

    // The names of the first run again, from another folder: in its group folder already.
    const QStringList again = names(QStringLiteral("a_"), 2);
    if (leftOut) {
        fs::create_directories(h.disk(QStringLiteral("again")));
        for (const QString &name : again)
            writeFile(h.disk(QStringLiteral("again/") + name), "again");
        h.session->source(h.tmp.path() + QStringLiteral("/again"), h.disk(QStringLiteral("again")));
        h.session->destination(h.tmp.path() + QStringLiteral("/out"),
                               h.disk(QStringLiteral("out")));
        h.session->files().setLeftOut({0, 1}, true);
        const OrganizeReport report = h.session->organize();
        QCOMPARE(report.moved, 0);
        QCOMPARE(report.leftOut, 2);
    } else {
        const OrganizeReport report = h.sort(QStringLiteral("again"), again);
        QCOMPARE(report.moved, 0);
        QCOMPARE(report.skipped, 2);
        // Kept while the account offers to move the copies on ("Keep both"), whose moves it
        // would record; gone when the program ends.
        QCOMPARE(int(report.identical.size()), 2);
        QCOMPARE(int(h.journals().size()), RunHistory::KeptRuns + 1);
        h.restart();
    }
    std::vector<fs::path> after = h.journals();
    std::vector<fs::path> expected = before;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(after, expected);
    // Nor a lock of its own: what else is there belongs to the ten.
    for (const QString &entry : entries(h.state())) {
        const fs::path journal = h.state() / native(QString(entry).remove(QStringLiteral(".lock")));
        QVERIFY2(std::count(before.begin(), before.end(), journal) == 1, qPrintable(entry));
    }

    const std::vector<RunJournal::Summary> listed = h.session->history().pastRuns();
    QCOMPARE(int(listed.size()), RunHistory::KeptRuns);
    QCOMPARE(listed.back().source, h.disk(QStringLiteral("src0")));
    QVERIFY(h.session->canUndo());
    QCOMPARE(h.session->undo().moved, 2);
    QCOMPARE(entries(h.disk(QStringLiteral("src9"))), (QStringList{"j_1.jpg", "j_2.jpg"}));
    QCOMPARE(entries(h.disk(QStringLiteral("again"))), again);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
