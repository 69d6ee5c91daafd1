// The journal of runs kept on disk: written as a run goes, read back after a restart for
// undo after undo, read up to its last whole record when damaged, and a run refused before
// anything moves when it cannot be written.

#include "accounttext.h"
#include "fakes.h"
#include "journalfile.h"
#include "runjournal.h"
#include "sortingsession.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Sessions that come and go over one state folder, as the program over restarts.
struct Restarts
{
    QTemporaryDir tmp;
    RecordingSink sink;
    std::unique_ptr<SortingSession> session;

    fs::path disk(const QString &rel) const { return native(tmp.path() + u'/' + rel); }
    fs::path state() const { return disk(QStringLiteral("state/frondel")); }
    void restart()
    {
        session.reset();
        session = std::make_unique<SortingSession>(sink, realFileSystem(), state());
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
        for (const auto &e : fs::directory_iterator(state()))
            out.push_back(e.path());
        return out;
    }
};

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void undoAfterUndoAcrossRestarts();
    void changedFileStays();
    void unwritableJournalStopsTheRun();
    void damagedJournal_data();
    void damagedJournal();
    void lastRunsKept();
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

void TestJournal::damagedJournal_data()
{
    QTest::addColumn<QString>("damage"); // "cut" at every byte of the last record, or "garbage"
    QTest::newRow("cut short") << "cut";
    QTest::newRow("garbage at its end") << "garbage";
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

    if (damage == QLatin1String("garbage")) {
        writeFile(file, whole + std::string("\xA5M\x03\x00\x00\x00xyz\x01\x02garbage", 18));
        const JournalFile::Contents read = JournalFile::read(file);
        QVERIFY(read.damaged);
        QCOMPARE(read.records.size(), full.records.size());
        QCOMPARE(RunJournal::load(realFileSystem(), file).moves().size(), size_t(4));
        // The undo appends after the last whole record: the garbage goes.
        r.restart();
        QCOMPARE(r.session->undo().moved, 4);
        QVERIFY(!JournalFile::read(file).damaged);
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
    for (int i = 0; i < SortingSession::KeptRuns + 2; ++i) {
        const QString folder = QStringLiteral("src%1").arg(i);
        QCOMPARE(r.sort(folder, {QStringLiteral("p%1.jpg").arg(i)}).moved, 1);
        fs::remove(r.disk(folder)); // each run's own folder, so that every run is whole
    }
    QCOMPARE(int(r.journals().size()), SortingSession::KeptRuns);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
