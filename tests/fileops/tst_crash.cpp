// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Runs and undos killed (SIGKILL, as kill -9) at many points of a 10,000-file move across file
// systems, then a new start: the unfinished run is found and offered, and either choice leaves
// every file whole at exactly one place, with no temporary copy behind; an undo puts every
// file back byte for byte.
//
// The run itself is done by a child process of this test binary, which kills itself at the
// N-th call of a disk primitive (a copy, a rename, a removal, a flush), so that the points
// are the same on every machine.

#include "accounttext.h"
#include "disk.h"
#include "fakes.h"
#include "nativepath.h"
#include "sortingsession.h"
#include "unfinishedrun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

using namespace testing;
namespace fs = std::filesystem;

namespace {

constexpr int Files = 10000;
constexpr int Groups = 20;
constexpr int KillPoints = 20;

// Which calls a kill point counts.
enum class Counted
{
    All,
    Removals, // of files: the deletion of the sources
    Links,    // links made: the link repair
};

// Counts the calls of the disk primitives and kills its own process at the one numbered
// killAt (never with 0); only the calls of the kind counted count.
class KillingFileSystem : public FileSystem
{
public:
    explicit KillingFileSystem(long killAt, Counted counted = Counted::All)
        : m_killAt(killAt), m_counted(counted)
    {}
    long calls() const { return m_calls; }

    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        tick();
        return FileSystem::renameNoReplace(from, to);
    }
    int copyToNewFile(const fs::path &source, const fs::path &temp, ContentHash &hash) override
    {
        tick();
        return FileSystem::copyToNewFile(source, temp, hash);
    }
    int removeFile(const fs::path &p) override
    {
        tick(Counted::Removals);
        return FileSystem::removeFile(p);
    }
    int createLink(const std::string &text, const fs::path &link, const timespec &modified) override
    {
        tick(Counted::Links);
        return FileSystem::createLink(text, link, modified);
    }
    int syncFile(const fs::path &p) override
    {
        tick();
        return FileSystem::syncFile(p);
    }
    int syncFileSystem(int fd) override
    {
        tick();
        return FileSystem::syncFileSystem(fd);
    }

private:
    void tick(Counted kind = Counted::All)
    {
        if ((m_counted == Counted::All || kind == m_counted) && ++m_calls == m_killAt)
            ::kill(::getpid(), SIGKILL);
    }
    long m_killAt = 0;
    Counted m_counted = Counted::All;
    long m_calls = 0;
};

// The child's side: a run ("run" from source into destination) or the undo of the newest run
// ("undo"), in the state folder of XDG_STATE_HOME, killed at FRONDEL_KILL_AT. Prints the calls
// made when it lives to the end.
int crashChild()
{
    const QString what = qEnvironmentVariable("FRONDEL_CRASH_CHILD");
    KillingFileSystem disk(qEnvironmentVariable("FRONDEL_KILL_AT").toLong(),
                           Counted(qEnvironmentVariableIntValue("FRONDEL_KILL_COUNTED")));
    RecordingSink sink;
    SortingSession session(sink, disk, native(qEnvironmentVariable("FRONDEL_STATE")));
    if (what == QLatin1String("run")) {
        const QString source = qEnvironmentVariable("FRONDEL_SOURCE");
        const QString dest = qEnvironmentVariable("FRONDEL_DEST");
        session.source(source, native(source));
        session.destination(dest, native(dest));
        session.organize(disk);
    } else {
        session.undo(disk);
    }
    std::printf("%ld\n", disk.calls());
    return sink.messages.isEmpty() ? 0 : 1;
}

std::string contentOf(int i)
{
    // Of many sizes, each file its own bytes.
    return std::string(std::size_t(64 + (i * 37) % 1500), char('a' + i % 26)) + std::to_string(i);
}

QString nameOf(int i)
{
    return QStringLiteral("g%1x%2.jpg").arg(QChar(u'a' + i % Groups)).arg(i, 5, 10, QChar(u'0'));
}

struct CrashFixture
{
    QTemporaryDir tmp;
    // Two file systems of their own, so that every move is a copy, and no flush waits for a
    // real disk.
    std::unique_ptr<Tmpfs> in;
    std::unique_ptr<Tmpfs> out;

    fs::path disk(const QString &rel) const { return native(tmp.path() + u'/' + rel); }
    fs::path state() const { return disk(QStringLiteral("state")); }
    fs::path source() const { return disk(QStringLiteral("src")); }
    fs::path root() const { return disk(QStringLiteral("out/Frondel")); }

    CrashFixture()
    {
        in = std::make_unique<Tmpfs>(disk(QStringLiteral("src")), "256m");
        out = std::make_unique<Tmpfs>(disk(QStringLiteral("out")), "256m");
    }

    void fill() const
    {
        std::error_code ec;
        fs::remove_all(state(), ec);
        for (const auto &e : fs::directory_iterator(source()))
            fs::remove_all(e.path(), ec);
        fs::remove_all(root(), ec);
        for (int i = 0; i < Files; ++i)
            writeFile(source() / native(nameOf(i)), contentOf(i));
    }

    // The child's run or undo, killed at call killAt (0: never); the calls it made when it
    // lived, -1 when it was killed.
    long child(const QString &what, long killAt, Counted counted = Counted::All) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FRONDEL_KILL_COUNTED"), QString::number(int(counted)));
        env.insert(QStringLiteral("FRONDEL_CRASH_CHILD"), what);
        env.insert(QStringLiteral("FRONDEL_KILL_AT"), QString::number(killAt));
        env.insert(QStringLiteral("FRONDEL_STATE"), tmp.path() + QStringLiteral("/state"));
        env.insert(QStringLiteral("FRONDEL_SOURCE"), tmp.path() + QStringLiteral("/src"));
        env.insert(QStringLiteral("FRONDEL_DEST"), tmp.path() + QStringLiteral("/out"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        p.waitForFinished(300000);
        if (p.exitStatus() == QProcess::CrashExit)
            return -1;
        if (p.exitCode() != 0)
            return -2;
        return p.readAllStandardOutput().trimmed().toLong();
    }

    // Where each file of the run is now: every one whole, at exactly one place, and nothing
    // else there (no temporary copy, no stray file). Returns how many are at their source.
    int filesAtOnePlace() const
    {
        std::map<std::string, std::string> where; // name -> content, wherever it lies
        int atSource = 0;
        int seen = 0;
        bool extra = false;
        for (const fs::path &base : {source(), root()}) {
            if (!fs::exists(base))
                continue;
            for (const auto &e : fs::recursive_directory_iterator(base)) {
                if (e.is_directory())
                    continue;
                const std::string name = e.path().filename().string();
                if (!where.emplace(name, readFile(e.path())).second)
                    extra = true; // at two places
                atSource += base == source() ? 1 : 0;
                ++seen;
            }
        }
        if (extra || seen != Files)
            return -1;
        for (int i = 0; i < Files; ++i) {
            const auto it = where.find(native(nameOf(i)).string());
            if (it == where.end() || it->second != contentOf(i))
                return -1;
        }
        return atSource;
    }
};

// The kill points: spread over the calls a whole run makes, shifted by a fixed seed so that
// they fall on every kind of call (copy, rename, removal, flush).
std::vector<long> killPoints(long calls)
{
    std::vector<long> points;
    for (int i = 0; i < KillPoints; ++i)
        points.push_back(1 + (calls * i + ((i + 1) * 7919) % calls) / KillPoints);
    return points;
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRun();
    void killedUndo();
    void killedBeforeAnySourceWent_data();
    void killedBeforeAnySourceWent();
    void fileReplacedAfterKill_data();
    void fileReplacedAfterKill();
    void linksAfterKill_data();
    void linksAfterKill();
    void lostLinkNamedAfterKeep_data();
    void lostLinkNamedAfterKeep();
};

void TestCrash::killedRun()
{
    CrashFixture f;
    QVERIFY(f.tmp.isValid());
    MOUNT_OR_SKIP(*f.in);
    MOUNT_OR_SKIP(*f.out);
    f.fill();
    const long calls = f.child(QStringLiteral("run"), 0);
    QVERIFY2(calls > Files, "the whole run failed");
    QCOMPARE(f.filesAtOnePlace(), 0);
    // What a moved file costs the journal, names of 12 bytes: its move (identity and hash
    // with it) and its line in the batch in hand.
    const auto journal = fs::directory_iterator(f.state());
    const double perFile = double(fs::file_size(journal->path())) / Files;
    qInfo("journal: %.1f bytes per moved file", perFile);
    QVERIFY(perFile <= 200);

    int point = 0;
    for (const long killAt : killPoints(calls)) {
        const bool undo = point++ % 2 == 0;
        f.fill();
        QCOMPARE(f.child(QStringLiteral("run"), killAt), -1L);

        RecordingSink sink;
        SortingSession session(sink, realFileSystem(), f.state());
        const std::vector<UnfinishedRun> runs = session.history().unfinishedRuns();
        if (runs.empty()) {
            // Killed before the run's start was on disk: nothing had moved.
            QCOMPARE(f.filesAtOnePlace(), Files);
            continue;
        }
        QCOMPARE(runs.size(), std::size_t(1));
        if (runs[0].kind() == UnfinishedRun::Kind::Unreadable) {
            // Killed before its first record was flushed: offered, and nothing had moved.
            QCOMPARE(f.filesAtOnePlace(), Files);
            continue;
        }
        QCOMPARE(runs[0].kind(), UnfinishedRun::Kind::Run);
        QVERIFY(runs[0].question().startsWith(QStringLiteral("The sorting of ")));
        if (undo) {
            session.history().settleUnfinished(runs[0], UnfinishedRun::Choice::Undo);
            session.undo();
            QVERIFY2(f.filesAtOnePlace() == Files, qPrintable(QString::number(killAt)));
        } else {
            session.history().settleUnfinished(runs[0], UnfinishedRun::Choice::Keep);
            QVERIFY2(f.filesAtOnePlace() >= 0, qPrintable(QString::number(killAt)));
            // Kept, the run is one like any other: undone later, every file comes back.
            QVERIFY(session.history().unfinishedRuns().empty());
            QVERIFY(session.canUndo() || f.filesAtOnePlace() == Files);
            session.undo();
            QVERIFY2(f.filesAtOnePlace() == Files, qPrintable(QString::number(killAt)));
        }
        QVERIFY(session.history().unfinishedRuns().empty());
        QVERIFY(sink.messages.isEmpty());
    }
}

void TestCrash::killedUndo()
{
    CrashFixture f;
    QVERIFY(f.tmp.isValid());
    MOUNT_OR_SKIP(*f.in);
    MOUNT_OR_SKIP(*f.out);
    f.fill();
    QVERIFY(f.child(QStringLiteral("run"), 0) > Files);
    const fs::path state = f.state();
    const long calls = f.child(QStringLiteral("undo"), 0);
    QVERIFY2(calls > Files, "the whole undo failed");
    QCOMPARE(f.filesAtOnePlace(), Files);

    int point = 0;
    for (const long killAt : killPoints(calls)) {
        const bool undo = point++ % 2 == 0;
        // The run again, whole, then its undo killed.
        f.fill();
        fs::remove_all(state);
        QVERIFY(f.child(QStringLiteral("run"), 0) > Files);
        QCOMPARE(f.child(QStringLiteral("undo"), killAt), -1L);

        RecordingSink sink;
        SortingSession session(sink, realFileSystem(), state);
        const std::vector<UnfinishedRun> runs = session.history().unfinishedRuns();
        QCOMPARE(runs.size(), std::size_t(1));
        QCOMPARE(runs[0].kind(), UnfinishedRun::Kind::Undo);
        session.history().settleUnfinished(runs[0], undo ? UnfinishedRun::Choice::Undo
                                                         : UnfinishedRun::Choice::Keep);
        QVERIFY(session.history().unfinishedRuns().empty());
        if (!undo)
            QVERIFY2(f.filesAtOnePlace() >= 0, qPrintable(QString::number(killAt)));
        // Finished now, whether at once or later.
        if (session.canUndo())
            session.undo();
        QVERIFY2(f.filesAtOnePlace() == Files, qPrintable(QString::number(killAt)));
        QVERIFY(sink.messages.isEmpty());
    }
}

void TestCrash::killedBeforeAnySourceWent_data()
{
    QTest::addColumn<bool>("undoAtOnce");
    QTest::newRow("undo it") << true;
    QTest::newRow("keep, then undo") << false;
}

// Killed at the first deletion of a source: the first batch is copied whole, nothing deleted.
// The offer says so, and undone the run leaves nothing behind: no copy, no folder it made.
void TestCrash::killedBeforeAnySourceWent()
{
    QFETCH(bool, undoAtOnce);
    CrashFixture f;
    QVERIFY(f.tmp.isValid());
    MOUNT_OR_SKIP(*f.in);
    MOUNT_OR_SKIP(*f.out);
    f.fill();
    QCOMPARE(f.child(QStringLiteral("run"), 1, Counted::Removals), -1L);
    int copies = 0;
    for (const auto &e : fs::recursive_directory_iterator(f.root()))
        copies += e.is_regular_file() ? 1 : 0;
    QVERIFY(copies > 1000);

    RecordingSink sink;
    SortingSession session(sink, realFileSystem(), f.state());
    const std::vector<UnfinishedRun> runs = session.history().unfinishedRuns();
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs[0].moved(), 0);
    QCOMPARE(runs[0].copied(), copies);
    QVERIFY2(runs[0].question().endsWith(QStringLiteral(" did not finish: %1 files copied, none "
                                                        "deleted yet.")
                                             .arg(countText(copies))),
             qPrintable(runs[0].question()));
    session.history().settleUnfinished(runs[0], undoAtOnce ? UnfinishedRun::Choice::Undo
                                                           : UnfinishedRun::Choice::Keep);
    if (!undoAtOnce) {
        // Kept, the copies count as moved: Ctrl+Z takes them back.
        QCOMPARE(f.filesAtOnePlace(), Files - copies);
        QCOMPARE(session.undo().moved, copies);
    }
    QCOMPARE(f.filesAtOnePlace(), Files);
    QVERIFY(!fs::exists(f.root()));
    QVERIFY(session.history().unfinishedRuns().empty());
    QVERIFY(sink.messages.isEmpty());
}

void TestCrash::fileReplacedAfterKill_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("undoAtOnce"); // "Undo it", or Keep and later Ctrl+Z
    for (const bool undoAtOnce : {true, false}) {
        for (const char *how : {"rewritten", "replaced"})
            QTest::addRow("%s, %s", how, undoAtOnce ? "undo it" : "keep, then undo")
                << QString::fromLatin1(how) << undoAtOnce;
    }
}

// Killed while the sources of the first batch are deleted: the files whose sources went are
// at their targets only, in hand, not yet recorded as moved. Then another program saves a
// picture under one of their names. The crash's undo must leave that picture where it is, and
// say so; every other file comes back.
void TestCrash::fileReplacedAfterKill()
{
    QFETCH(QString, how);
    QFETCH(bool, undoAtOnce);
    CrashFixture f;
    QVERIFY(f.tmp.isValid());
    MOUNT_OR_SKIP(*f.in);
    MOUNT_OR_SKIP(*f.out);
    f.fill();
    QCOMPARE(f.child(QStringLiteral("run"), 100, Counted::Removals), -1L);

    // Where the run put each file, whatever its group folder is called.
    std::map<QString, fs::path> placed;
    for (const auto &e : fs::recursive_directory_iterator(f.root())) {
        if (e.is_regular_file())
            placed[displayName(e.path().filename())] = e.path();
    }
    auto targetOf = [&](int i) {
        const auto it = placed.find(nameOf(i));
        return it == placed.end() ? fs::path() : it->second;
    };
    int targetOnly = 0;
    int edited = -1;
    for (int i = 0; i < Files; ++i) {
        if (!fs::exists(f.source() / native(nameOf(i))) && !targetOf(i).empty()) {
            ++targetOnly;
            edited = edited < 0 ? i : edited;
        }
    }
    QVERIFY(edited >= 0);
    const fs::path picture = targetOf(edited);
    const std::string editedBytes = "an edited picture!";
    if (how == QLatin1String("rewritten")) {
        writeFile(picture, editedBytes);
    } else {
        writeFile(picture.parent_path() / "saved.tmp", editedBytes);
        fs::rename(picture.parent_path() / "saved.tmp", picture);
    }

    RecordingSink sink;
    SortingSession session(sink, realFileSystem(), f.state());
    const std::vector<UnfinishedRun> runs = session.history().unfinishedRuns();
    QCOMPARE(runs.size(), std::size_t(1));
    // The picture is not counted as a file the run moved.
    QCOMPARE(runs[0].moved(), targetOnly - 1);
    session.history().settleUnfinished(runs[0], undoAtOnce ? UnfinishedRun::Choice::Undo
                                                           : UnfinishedRun::Choice::Keep);
    const OrganizeReport undo = session.undo();
    // Kept, the files whole at both places were settled at their targets, and come back too.
    QCOMPARE(undo.moved, (undoAtOnce ? targetOnly : int(placed.size())) - 1);
    QCOMPARE(undo.skips.size(), std::size_t(1));
    QCOMPARE(undo.skips[0].fileName, nameOf(edited));
    QCOMPARE(undo.skips[0].reason, SkipReason::Changed);

    QCOMPARE(readFile(picture), editedBytes);
    QVERIFY(!fs::exists(f.source() / native(nameOf(edited))));
    int atSource = 0;
    for (const auto &e : fs::directory_iterator(f.source())) {
        const QString name = displayName(e.path().filename());
        QVERIFY2(!name.startsWith(u'.'), qPrintable(name)); // no temporary copy
        ++atSource;
    }
    QCOMPARE(atSource, Files - 1);
    for (int i = 0; i < Files; ++i) {
        if (i != edited)
            QCOMPARE(readFile(f.source() / native(nameOf(i))), contentOf(i));
    }
    QVERIFY(sink.messages.isEmpty());
}

namespace {

// Relative links among the files of a small run: to a file of another group, to one of its own
// group, through the source folder's own name, and to another link.
const std::vector<std::pair<QString, std::string>> &linksOfRun()
{
    static const std::vector<std::pair<QString, std::string>> links = {
        {QStringLiteral("gbx00101.jpg"), "gax00000.jpg"},
        {QStringLiteral("gcx00102.jpg"), "../src/gax00020.jpg"},
        {QStringLiteral("gax00103.jpg"), "gax00040.jpg"},
        {QStringLiteral("gdx00104.jpg"), "gbx00101.jpg"},
    };
    return links;
}

constexpr int LinkedFiles = 60;

void fillWithLinks(const CrashFixture &f)
{
    std::error_code ec;
    fs::remove_all(f.state(), ec);
    for (const auto &e : fs::directory_iterator(f.source()))
        fs::remove_all(e.path(), ec);
    fs::remove_all(f.root(), ec);
    for (int i = 0; i < LinkedFiles; ++i)
        writeFile(f.source() / native(nameOf(i)), contentOf(i));
    for (const auto &[name, text] : linksOfRun())
        fs::create_symlink(text, f.source() / native(name));
}

// Every link is in the source again with its text as it was, byte for byte, leading to its
// file; every file is back whole.
QString sourceAsBefore(const CrashFixture &f)
{
    for (int i = 0; i < LinkedFiles; ++i) {
        const fs::path p = f.source() / native(nameOf(i));
        if (fs::is_symlink(p) || !fs::exists(p) || readFile(p) != contentOf(i))
            return nameOf(i) + QStringLiteral(" not back whole");
    }
    for (const auto &[name, text] : linksOfRun()) {
        const fs::path p = f.source() / native(name);
        std::error_code ec;
        const fs::path now = fs::read_symlink(p, ec);
        if (ec)
            return name + QStringLiteral(" is no link at the source");
        if (now.native() != text)
            return name + QStringLiteral(" reads ") + displayName(now);
        const fs::path leadsTo = fs::canonical(p, ec);
        std::error_code ecWanted;
        const fs::path wanted = fs::canonical(f.source() / text, ecWanted);
        if (ec || ecWanted || leadsTo != wanted)
            return name + QStringLiteral(" leads nowhere or elsewhere");
    }
    return {};
}

// Every link of the run in the destination leads to a file, and none is at its source too.
QString destinationLinksLead(const CrashFixture &f)
{
    for (const auto &e : fs::recursive_directory_iterator(f.root())) {
        std::error_code ec;
        if (!e.is_symlink())
            continue;
        if (!fs::exists(e.path(), ec))
            return displayName(e.path().filename()) + QStringLiteral(" leads nowhere");
        if (fs::is_symlink(f.source() / e.path().filename()))
            return displayName(e.path().filename()) + QStringLiteral(" is at its source too");
    }
    return {};
}

// Runs the files with links whole once, to count its calls of the kind counted, then again,
// killed fromEnd such calls before its end.
void killLinkedRun(const CrashFixture &f, Counted counted, int fromEnd)
{
    fillWithLinks(f);
    const long calls = f.child(QStringLiteral("run"), 0, counted);
    QVERIFY2(calls > fromEnd, "the whole run failed");
    QVERIFY(destinationLinksLead(f).isEmpty());
    fillWithLinks(f);
    QCOMPARE(f.child(QStringLiteral("run"), calls - fromEnd, counted), -1L);
}

} // namespace

void TestCrash::linksAfterKill_data()
{
    QTest::addColumn<int>("counted"); // Counted
    QTest::addColumn<int>("fromEnd"); // the kill point, counted back from the last such call
    QTest::addColumn<bool>("undoAtOnce");
    for (const bool undoAtOnce : {true, false}) {
        const char *choice = undoAtOnce ? "undo it" : "keep, then undo";
        for (int fromEnd : {0, 1, 2})
            QTest::addRow("link repair, %d from its end, %s", fromEnd, choice)
                << int(Counted::Links) << fromEnd << undoAtOnce;
        for (int fromEnd : {0, LinkedFiles / 2, LinkedFiles + 3})
            QTest::addRow("deleting sources, %d from the end, %s", fromEnd, choice)
                << int(Counted::Removals) << fromEnd << undoAtOnce;
    }
}

// Killed while the run points its links at their files' new places, or while it deletes its
// sources: "Undo it", or Keep and later Ctrl+Z, gives every link in the source its own text
// again, leading where it led; kept, the destination's links lead to their files.
void TestCrash::linksAfterKill()
{
    QFETCH(int, counted);
    QFETCH(int, fromEnd);
    QFETCH(bool, undoAtOnce);
    CrashFixture f;
    QVERIFY(f.tmp.isValid());
    MOUNT_OR_SKIP(*f.in);
    MOUNT_OR_SKIP(*f.out);
    killLinkedRun(f, Counted(counted), fromEnd);
    if (QTest::currentTestFailed())
        return;

    RecordingSink sink;
    SortingSession session(sink, realFileSystem(), f.state());
    const std::vector<UnfinishedRun> runs = session.history().unfinishedRuns();
    QCOMPARE(runs.size(), std::size_t(1));
    session.history().settleUnfinished(runs[0], undoAtOnce ? UnfinishedRun::Choice::Undo
                                                           : UnfinishedRun::Choice::Keep);
    if (!undoAtOnce) {
        const QString kept = destinationLinksLead(f);
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }
    const OrganizeReport undo = session.undo();
    QVERIFY(undo.lostLinks.isEmpty());
    const QString back = sourceAsBefore(f);
    QVERIFY2(back.isEmpty(), qPrintable(back));
    QVERIFY(sink.messages.isEmpty());
}

void TestCrash::lostLinkNamedAfterKeep_data()
{
    QTest::addColumn<int>("counted"); // Counted
    QTest::addColumn<int>("fromEnd"); // the kill point, counted back from the last such call
    for (int fromEnd : {0, 2})
        QTest::addRow("links made, %d from their end", fromEnd) << int(Counted::Links) << fromEnd;
    for (int fromEnd : {0, LinkedFiles / 2, LinkedFiles + 3})
        QTest::addRow("deleting sources, %d from the end", fromEnd)
            << int(Counted::Removals) << fromEnd;
}

// Killed while the run makes its links or deletes its sources, a link not yet mended whose
// file is deleted before Keep: Keep's account names it, not the links it could mend, and those
// lead to their files.
void TestCrash::lostLinkNamedAfterKeep()
{
    QFETCH(int, counted);
    QFETCH(int, fromEnd);
    CrashFixture f;
    QVERIFY(f.tmp.isValid());
    MOUNT_OR_SKIP(*f.in);
    MOUNT_OR_SKIP(*f.out);
    killLinkedRun(f, Counted(counted), fromEnd);
    if (QTest::currentTestFailed())
        return;

    // The link to gax00000.jpg as the source had it (its repair not reached), unless it is
    // still at its source too (its copy left as made); its file gone.
    fs::path link, file;
    for (const auto &e : fs::recursive_directory_iterator(f.root())) {
        if (e.path().filename() == "gbx00101.jpg")
            link = e.path();
        if (e.path().filename() == "gax00000.jpg")
            file = e.path();
    }
    QVERIFY(!link.empty() && !file.empty());
    if (!fs::is_symlink(f.source() / "gbx00101.jpg")) {
        QVERIFY(fs::remove(link));
        fs::create_symlink("gax00000.jpg", link);
    }
    QVERIFY(fs::remove(file));
    // Gone from the source too, where it stays when its copy is gone.
    std::error_code ec;
    fs::remove(f.source() / "gax00000.jpg", ec);

    RecordingSink sink;
    SortingSession session(sink, realFileSystem(), f.state());
    const std::vector<UnfinishedRun> runs = session.history().unfinishedRuns();
    QCOMPARE(runs.size(), std::size_t(1));
    const OrganizeReport kept =
        session.history().settleUnfinished(runs[0], UnfinishedRun::Choice::Keep);
    QCOMPARE(kept.kind, OrganizeReport::Kind::Kept);
    QVERIFY2(kept.lostLinks.contains(QStringLiteral("gbx00101.jpg")),
             qPrintable(kept.lostLinks.join(u' ')));
    QVERIFY(!kept.lostLinks.contains(QStringLiteral("gcx00102.jpg")));
    QVERIFY(!kept.lostLinks.contains(QStringLiteral("gax00103.jpg")));
    for (const char *name : {"gcx00102.jpg", "gax00103.jpg"}) {
        bool leads = false;
        for (const auto &e : fs::recursive_directory_iterator(f.root()))
            leads |= e.path().filename() == name && fs::exists(e.path());
        QVERIFY2(leads, name);
    }
    QVERIFY(accountDetails(kept).contains(
        QStringLiteral("gbx00101.jpg: the link leads nowhere now (its file moved)")));
    QVERIFY(sink.messages.isEmpty());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("FRONDEL_CRASH_CHILD"))
        return crashChild();
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
