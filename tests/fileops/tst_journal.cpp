// The journal of runs kept on disk: written as a run goes, read back after a restart for
// undo after undo, read up to its last whole record when damaged, and a run refused before
// anything moves when it cannot be written; the last ten runs undone newest first, older ones
// forgotten.

#include "accounttext.h"
#include "fakes.h"
#include "journalfile.h"
#include "runjournal.h"
#include "sortingsession.h"

#include <QTest>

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
    void tenRunsUndoneNewestFirstAcrossRestarts();
    void olderRunsForgotten();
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
    // The records: start, root, two folders, four moves, the end.
    QCOMPARE(full.records.size(), size_t(9));
    QCOMPARE(full.records.back().type, 'E');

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
    // Cut at every byte of the last two records (the last move and the end): the moves that
    // are whole are read, never one more.
    // A record is framed by 6 bytes before its payload and 2 after it.
    const std::size_t lastMoveEnd = whole.size() - (full.records[8].payload.size() + 8);
    const std::size_t lastMoveStart = lastMoveEnd - (full.records[7].payload.size() + 8);
    for (std::size_t cut = lastMoveStart; cut < whole.size(); ++cut) {
        writeFile(file, whole.substr(0, cut));
        const JournalFile::Contents read = JournalFile::read(file);
        QVERIFY(read.damaged == (cut != lastMoveStart && cut != lastMoveEnd));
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
    for (int run = 0; run < SortingSession::KeptRuns; ++run) {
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
    QCOMPARE(int(h.journals().size()), SortingSession::KeptRuns);

    // Every run listed after a restart, newest first, none undone.
    h.restart();
    std::vector<RunJournal::Summary> runs = h.session->pastRuns();
    QCOMPARE(int(runs.size()), SortingSession::KeptRuns);
    for (int i = 0; i < SortingSession::KeptRuns; ++i) {
        const int run = SortingSession::KeptRuns - 1 - i;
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
    for (int run = SortingSession::KeptRuns - 1; run >= 0; --run) {
        if (run == 4)
            h.restart();
        QVERIFY(h.session->canUndo());
        const OrganizeReport undo = h.session->undo();
        const QStringList details = reported.count(run) ? reported.at(run) : QStringList();
        QCOMPARE(accountDetails(undo), details);
        QCOMPARE(undo.moved, int(filesOf(run).size() - details.size()));
        runs = h.session->pastRuns();
        for (int i = 0; i < SortingSession::KeptRuns; ++i)
            QCOMPARE(runs[i].left == 0, SortingSession::KeptRuns - 1 - i >= run);
    }
    QVERIFY(!h.session->canUndo());
    h.restart();
    QVERIFY(!h.session->canUndo());

    // Every file back where it came from, byte for byte, but those that stayed; nothing was
    // overwritten.
    for (int run = 0; run < SortingSession::KeptRuns; ++run) {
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
    const int runs = SortingSession::KeptRuns + 2;
    for (int run = 0; run < runs; ++run) {
        const QString folder = QStringLiteral("src%1").arg(run);
        QCOMPARE(h.sort(folder, names(QChar(u'a' + run) + QStringLiteral("_"), 2)).moved, 2);
        QCOMPARE(int(h.journals().size()), std::min(run + 1, SortingSession::KeptRuns));
    }
    h.restart();
    const std::vector<RunJournal::Summary> listed = h.session->pastRuns();
    QCOMPARE(int(listed.size()), SortingSession::KeptRuns);
    QCOMPARE(listed.front().source, h.disk(QStringLiteral("src%1").arg(runs - 1)));
    QCOMPARE(listed.back().source, h.disk(QStringLiteral("src2")));

    int undone = 0;
    while (h.session->canUndo()) {
        QCOMPARE(h.session->undo().moved, 2);
        ++undone;
    }
    QCOMPARE(undone, SortingSession::KeptRuns);
    QCOMPARE(entries(h.disk(QStringLiteral("src2"))), (QStringList{"c_1.jpg", "c_2.jpg"}));
    for (const char *forgotten : {"src0", "src1"})
        QVERIFY(entries(h.disk(QString::fromLatin1(forgotten))).isEmpty());
    QCOMPARE(entries(h.disk(QStringLiteral("out/Frondel"))), (QStringList{"a_", "b_"}));
    QCOMPARE(int(h.journals().size()), SortingSession::KeptRuns);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
