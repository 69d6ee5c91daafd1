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

#include "disk.h"
#include "fakes.h"
#include "sortingsession.h"
#include "unfinishedrun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace testing;
namespace fs = std::filesystem;

namespace {

constexpr int Files = 10000;
constexpr int Groups = 20;
constexpr int KillPoints = 20;

// Counts the calls of the disk primitives and kills its own process at the one numbered
// killAt (never with 0).
class KillingFileSystem : public FileSystem
{
public:
    explicit KillingFileSystem(long killAt) : m_killAt(killAt) {}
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
        tick();
        return FileSystem::removeFile(p);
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
    void tick()
    {
        if (++m_calls == m_killAt)
            ::kill(::getpid(), SIGKILL);
    }
    long m_killAt = 0;
    long m_calls = 0;
};

// The child's side: a run ("run" from source into destination) or the undo of the newest run
// ("undo"), in the state folder of XDG_STATE_HOME, killed at FRONDEL_KILL_AT. Prints the calls
// made when it lives to the end.
int crashChild()
{
    const QString what = qEnvironmentVariable("FRONDEL_CRASH_CHILD");
    KillingFileSystem disk(qEnvironmentVariable("FRONDEL_KILL_AT").toLong());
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
    long child(const QString &what, long killAt) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("FRONDEL_CRASH_CHILD"))
        return crashChild();
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
