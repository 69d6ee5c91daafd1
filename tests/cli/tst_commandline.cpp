// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "commandline.h"
#include "frmlist.h"
#include "journalfile.h"
#include "recordingshell.h"
#include "recordingsink.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#ifndef Q_OS_WIN
#include "stallingdisk.h"

#include <csignal>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

QProcessEnvironment environmentFor(const QString &stateHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    env.insert(QStringLiteral("LOCALAPPDATA"), stateHome);
    return env;
}

Result frondel(const QStringList &args, const QString &stateHome)
{
    QProcess p;
    p.setProcessEnvironment(environmentFor(stateHome));
    p.start(QStringLiteral(FRONDEL_EXE), args);
    Result r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void writeFile(const fs::path &p, const std::string &content)
{
    std::ofstream(p, std::ios::binary) << content;
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything under a folder that a run could change: each entry's kind, bytes, mode and time
// of change, the folders' own times included (withFolders), by path relative to the folder.
using Tree = std::map<std::string, std::string>;
Tree snapshot(const fs::path &root, bool withFolders)
{
    Tree tree;
    auto describe = [](const fs::path &p) {
        std::string d;
#ifndef Q_OS_WIN
        struct stat st = {};
        ::lstat(p.c_str(), &st);
        d = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec);
#else
        std::error_code ec;
        d = std::to_string(fs::last_write_time(p, ec).time_since_epoch().count());
#endif
        return d;
    };
    if (withFolders)
        tree["."] = describe(root);
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_directory()) {
            if (withFolders)
                tree[rel] = "folder " + describe(e.path());
        } else {
            tree[rel] = "file " + describe(e.path()) + " " + readFile(e.path());
        }
    }
    return tree;
}

int filesUnder(const fs::path &root)
{
    int n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        n += it->is_regular_file() ? 1 : 0;
    return n;
}

// One JSON object per line; fails the test on any line that is not one.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty() && i == lines.size() - 1)
            break;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i], &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning("line %lld is no JSON object: %s", qlonglong(i + 1), lines[i].constData());
            return {};
        }
        objects.append(doc.object());
    }
    return objects;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exitStatus_data();
    void exitStatus();
    void usageWords_data();
    void usageWords();
    void dryRunChangesNothing_data();
    void dryRunChangesNothing();
    void runThenUndoRestoresTheSource();
    void undoOfKilledCopiesTellsWhatWasPutBack();
    void cancelThenUndoRestoresTheSource_data();
    void cancelThenUndoRestoresTheSource();
    void cancelWhileTheDiskDoesNotAnswer();
    void jsonLinesParse();
    void windowListsTerminalRun();
    void folderOpensTheWindow();

private:
    fs::path path(const QString &name) const
    {
        return fs::path(m_dir->filePath(name).toStdString());
    }
    QString state() const { return m_dir->filePath(QStringLiteral("state")); }
    QString src() const { return m_dir->filePath(QStringLiteral("src")); }
    QString dst() const { return m_dir->filePath(QStringLiteral("dst")); }
    // A source of pictures in three groups and a single, and an empty destination.
    void makeFolders();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeFolders();
}

void TestCommandLine::cleanup()
{
    // QDir leaves the names that are not UTF-8 behind.
    std::error_code ec;
    fs::remove_all(path({}), ec);
}

void TestCommandLine::makeFolders()
{
    fs::create_directories(path(QStringLiteral("src")));
    fs::create_directories(path(QStringLiteral("dst")));
    for (const char *name : {"beach01.jpg", "beach02.jpg", "city01.jpg", "city02.jpg", "city03.jpg",
                             "park01.jpg", "park02.jpg", "lone.jpg"})
        writeFile(path(QStringLiteral("src")) / name, std::string("bytes of ") + name);
}

void TestCommandLine::exitStatus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("movedFiles"); // files in the destination afterwards

    const QStringList sort{QStringLiteral("sort"), QStringLiteral("{src}"),
                           QStringLiteral("{dst}")};
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << "" << 0 << 0;
    QTest::newRow("sort help") << QStringList{QStringLiteral("sort"), QStringLiteral("--help")}
                               << "" << 0 << 0;
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << "" << 0 << 0;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << "" << 2 << 0;
    QTest::newRow("folder that is not there")
        << QStringList{QStringLiteral("{src}/missing")} << "" << 2 << 0;
    QTest::newRow("unknown command")
        << QStringList{QStringLiteral("frob"), QStringLiteral("{src}")} << "" << 2 << 0;
    QTest::newRow("sort without destination")
        << QStringList{QStringLiteral("sort"), QStringLiteral("{src}")} << "" << 2 << 0;
    QTest::newRow("sort by what") << sort +
                                         QStringList{QStringLiteral("--by"), QStringLiteral("size")}
                                  << "" << 2 << 0;
    QTest::newRow("length beyond the slider")
        << sort + QStringList{QStringLiteral("--length"), QStringLiteral("9")} << "" << 2 << 0;
    QTest::newRow("source not there")
        << QStringList{QStringLiteral("sort"), QStringLiteral("{src}/missing"),
                       QStringLiteral("{dst}")}
        << "" << 2 << 0;
    QTest::newRow("source unreadable") << sort << "unreadable source" << 2 << 0;
    QTest::newRow("everything moved") << sort << "" << 0 << 8;
    QTest::newRow("by length") << sort + QStringList{QStringLiteral("--by"), QStringLiteral("len"),
                                                     QStringLiteral("--length"),
                                                     QStringLiteral("2")}
                               << "" << 0 << 8;
    QTest::newRow("a name taken") << sort << "name taken" << 1 << 7;
    QTest::newRow("destination refused") << sort << "root is a file" << 3 << 0;
    QTest::newRow("journal not writable") << sort << "state is a file" << 3 << 0;
    QTest::newRow("runs") << QStringList{QStringLiteral("runs")} << "" << 0 << 0;
    QTest::newRow("nothing to undo") << QStringList{QStringLiteral("undo")} << "" << 3 << 0;
    QTest::newRow("no such run") << QStringList{QStringLiteral("undo"), QStringLiteral("4")} << ""
                                 << 2 << 0;
    QTest::newRow("run that is no number")
        << QStringList{QStringLiteral("undo"), QStringLiteral("x")} << "" << 2 << 0;
}

void TestCommandLine::exitStatus()
{
    QFETCH(QStringList, args);
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(int, movedFiles);

    const fs::path dest = path(QStringLiteral("dst"));
    QString stateHome = state();
    if (setup == QLatin1String("name taken")) {
        fs::create_directories(dest / "Frondel" / "city");
        writeFile(dest / "Frondel" / "city" / "city02.jpg", "another file");
    } else if (setup == QLatin1String("root is a file")) {
        writeFile(dest / "Frondel", "in the way");
    } else if (setup == QLatin1String("state is a file")) {
        // No folder can be made inside a plain file, not even by root.
        stateHome = m_dir->filePath(QStringLiteral("plain"));
        writeFile(path(QStringLiteral("plain")), "x");
    } else if (setup == QLatin1String("unreadable source")) {
#ifndef Q_OS_WIN
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
#endif
        fs::permissions(path(QStringLiteral("src")), fs::perms::none);
    }
    for (QString &a : args)
        a.replace(QLatin1String("{src}"), src()).replace(QLatin1String("{dst}"), dst());

    const Result r = frondel(args, stateHome);
    fs::permissions(path(QStringLiteral("src")), fs::perms::owner_all);
    QCOMPARE(r.status, status);
    // Whatever the status, the file that was in the way is still there, and the files are
    // all at one of their two places.
    const bool inTheWay =
        setup == QLatin1String("name taken") || setup == QLatin1String("root is a file");
    const int inDest = filesUnder(dest) - (inTheWay ? 1 : 0);
    QCOMPARE(inDest, movedFiles);
    QCOMPARE(filesUnder(path(QStringLiteral("src"))) + inDest, 8);
    // Errors go to stderr, and only there.
    if (status >= 2)
        QVERIFY2(!r.err.isEmpty(), "no reason given");
    if (status == 1)
        QVERIFY2(r.out.contains("Skipped 1"), r.out.constData());
}

// A usage error says what is wrong in the program's own style (no sentence of Qt's) and how to
// get help, on stderr only.
void TestCommandLine::usageWords_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("sort"), QStringLiteral("--bogus")}
        << "frondel: unknown option 'bogus'\nfrondel: Try 'frondel sort --help'.\n";
    QTest::newRow("empty source")
        << QStringList{QStringLiteral("sort"), QString(), QStringLiteral("{dst}")}
        << "frondel: sort needs SOURCE and DESTINATION, not an empty name\n"
           "frondel: Try 'frondel sort --help'.\n";
    QTest::newRow("empty destination")
        << QStringList{QStringLiteral("sort"), QStringLiteral("{src}"), QString()}
        << "frondel: sort needs SOURCE and DESTINATION, not an empty name\n"
           "frondel: Try 'frondel sort --help'.\n";
}

void TestCommandLine::usageWords()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    for (QString &a : args)
        a.replace(QLatin1String("{src}"), src()).replace(QLatin1String("{dst}"), dst());
    const Result r = frondel(args, state());
    QCOMPARE(r.status, 2);
    QCOMPARE(QString::fromUtf8(r.err), says);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(filesUnder(path(QStringLiteral("src"))), 8);
}

void TestCommandLine::dryRunChangesNothing_data()
{
    QTest::addColumn<bool>("rootThere");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("summary");
    QTest::newRow("new destination")
        << false << QStringList{}
        << QStringLiteral("Would move 8 files into 4 folders, 4 of them new.");
    QTest::newRow("new destination, JSON")
        << false << QStringList{QStringLiteral("--json")}
        << QStringLiteral("Would move 8 files into 4 folders, 4 of them new.");
    QTest::newRow("root and a group there")
        << true
        << QStringList{QStringLiteral("--json"), QStringLiteral("--by"), QStringLiteral("num")}
        << QStringLiteral("Would move 8 files into 4 folders, 3 of them new.");
    // Every file of the same day: one folder, and the noun agrees.
    QTest::newRow("by date") << true << QStringList{QStringLiteral("--by"), QStringLiteral("date")}
                             << QStringLiteral("Would move 8 files into 1 new folder.");
}

void TestCommandLine::dryRunChangesNothing()
{
    QFETCH(bool, rootThere);
    QFETCH(QStringList, options);
    QFETCH(QString, summary);
    if (rootThere) {
        fs::create_directories(path(QStringLiteral("dst/Frondel/city")));
        writeFile(path(QStringLiteral("dst/Frondel/city/old.jpg")), "old");
    }
    // Times set apart from now, so that a folder touched by the run shows.
    for (const auto &e : fs::recursive_directory_iterator(path({})))
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - 100h);
    fs::last_write_time(path({}), fs::file_time_type::clock::now() - 100h);
    const Tree before = snapshot(path({}), true);

    const Result r = frondel(
        QStringList{QStringLiteral("sort"), src(), dst(), QStringLiteral("--dry-run")} + options,
        state());
    QCOMPARE(r.status, 0);
    QCOMPARE(snapshot(path({}), true), before);
    QVERIFY(!fs::exists(path(QStringLiteral("state"))));
    // The plan names every file and the folders a run would make.
    for (const char *name : {"beach01.jpg", "city03.jpg", "lone.jpg"})
        QVERIFY2(r.out.contains(name), r.out.constData());
    QVERIFY2(r.out.contains(summary.toUtf8()), r.out.constData());
    // The folders a run would make, and only those.
    if (!options.contains(QStringLiteral("date"))) {
        const QByteArray root = m_dir->path().toUtf8() + "/dst/Frondel";
        QVERIFY(r.out.contains(root + "/beach"));
        QCOMPARE(r.out.contains(root + "/city\n") || r.out.contains(root + "/city\""), !rootThere);
        QCOMPARE(r.out.contains(root + "\n") || r.out.contains(root + "\""), !rootThere);
    }
}

void TestCommandLine::runThenUndoRestoresTheSource()
{
    const Tree before = snapshot(path(QStringLiteral("src")), false);
    Result r = frondel({QStringLiteral("sort"), src(), dst()}, state());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("Moved 8 files into 4 folders.\n"));
    QCOMPARE(filesUnder(path(QStringLiteral("src"))), 0);
    QCOMPARE(readFile(path(QStringLiteral("dst/Frondel/city/city02.jpg"))), "bytes of city02.jpg");

    r = frondel({QStringLiteral("runs"), QStringLiteral("--json")}, state());
    QCOMPARE(r.status, 0);
    QList<QJsonObject> runs = jsonLines(r.out);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].value(QLatin1String("source")).toString(), src());
    QCOMPARE(runs[0].value(QLatin1String("left")).toInt(), 8);
    QCOMPARE(runs[0].value(QLatin1String("undoNext")).toBool(), true);

    r = frondel({QStringLiteral("undo"), QStringLiteral("1")}, state());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith("Undo: moved "), r.out.constData());
    QCOMPARE(snapshot(path(QStringLiteral("src")), false), before);

    // Undone: the list says so, and there is nothing more to take back.
    r = frondel({QStringLiteral("runs"), QStringLiteral("--json")}, state());
    runs = jsonLines(r.out);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].value(QLatin1String("left")).toInt(), 0);
    QCOMPARE(frondel({QStringLiteral("undo")}, state()).status, 3);
}

// A run killed with every copy made and no source deleted: 'undo' settles it, and its account
// tells the copies taken away, as the window's does.
void TestCommandLine::undoOfKilledCopiesTellsWhatWasPutBack()
{
    QCOMPARE(frondel({QStringLiteral("sort"), src(), dst()}, state()).status, 0);
    fs::path journal;
    for (const auto &e : fs::recursive_directory_iterator(path(QStringLiteral("state")))) {
        if (e.path().extension() == ".journal")
            journal = e.path();
    }
    QVERIFY(!journal.empty());
    // Its records from the first move on never reached the disk (a later batch's copies with
    // them: those stay, unnamed); the sources are whole beside their copies.
    const JournalFile::Contents contents = JournalFile::read(journal);
    std::uintmax_t size = 0;
    for (const JournalFile::Record &record : contents.records) {
        if (record.type == 'M')
            break;
        size += std::uintmax_t(record.payload.size()) + 8;
    }
    fs::resize_file(journal, size);
    for (const auto &e : fs::recursive_directory_iterator(path(QStringLiteral("dst")))) {
        if (e.is_regular_file())
            fs::copy_file(e.path(), path(QStringLiteral("src")) / e.path().filename());
    }

    const Result r = frondel({QStringLiteral("undo")}, state());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.contains("every file of that run is at its source"), r.err.constData());
    // No original had left: the copies are told apart from files moved back.
    QVERIFY2(r.out.startsWith("Undo: deleted ") &&
                 r.out.contains(" copies whose originals never left"),
             r.out.constData());
    QCOMPARE(filesUnder(path(QStringLiteral("src"))), 8);
}

void TestCommandLine::cancelThenUndoRestoresTheSource_data()
{
#ifdef Q_OS_WIN
    QSKIP("signals are Linux's");
#endif
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    // Killed: no account, a journal that did not end; the undo settles it first.
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestCommandLine::cancelThenUndoRestoresTheSource()
{
#ifndef Q_OS_WIN
    QFETCH(int, signal);
    // Across file systems every file is copied, proved and synced: slow enough to be stopped
    // in the middle. The source lies in memory when it can.
    QTemporaryDir memory(QStringLiteral("/dev/shm/frondel-cli-XXXXXX"));
    const fs::path source = memory.isValid() ? fs::path(memory.path().toStdString()) / "src"
                                             : path(QStringLiteral("src"));
    fs::create_directories(source);
    // The run's moves become final a batch of 4,096 files at a time (three batches), but for
    // the copies of a group whose folder later files still go into: thirty groups, each of
    // files that come together in the list.
    constexpr int Files = 10000, Batch = 4096;
    const std::string block(8 * 1024, 'x');
    for (int i = 0; i < Files; ++i) {
        const int g = i * 30 / Files;
        const std::string group{'g', char('a' + g / 26), char('a' + g % 26)};
        writeFile(source / (group + "_" + std::to_string(i) + ".jpg"), std::to_string(i) + block);
    }
    const Tree before = snapshot(source, false);

    QProcess p;
    p.setProcessEnvironment(environmentFor(state()));
    p.start(QStringLiteral(FRONDEL_EXE),
            {QStringLiteral("sort"), QString::fromStdString(source.string()), dst()});
    QVERIFY(p.waitForStarted());
    // Stopped once the first batch has left the source (its moves are final).
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (filesUnder(source) > Files - Batch && p.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(60000));
    if (signal == SIGKILL) {
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // The window would offer it; so does the list of runs, as not finished.
        const QList<QJsonObject> runs =
            jsonLines(frondel({QStringLiteral("runs"), QStringLiteral("--json")}, state()).out);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].value(QLatin1String("finished")).toBool(), false);
    } else {
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QByteArray out = p.readAllStandardOutput();
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains("left at the source"), out.constData());
        // Every file whole at exactly one of its places.
        const int moved = filesUnder(path(QStringLiteral("dst")));
        QVERIFY(moved >= Batch && moved < Files);
        QCOMPARE(filesUnder(source) + moved, Files);
    }

    const Result r = frondel({QStringLiteral("undo")}, state());
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(snapshot(source, false), before);
    // Nothing of the run is left behind, no temporary copy either.
    for (const auto &e : fs::recursive_directory_iterator(path(QStringLiteral("dst"))))
        qDebug() << "DBG" << e.path().c_str();
    QCOMPARE(filesUnder(path(QStringLiteral("dst"))), 0);
#endif
}

// The destination's driver stops mid-copy: Ctrl+C is answered within a second with the
// reason, though the moving thread is stuck in its call, and no source went.
void TestCommandLine::cancelWhileTheDiskDoesNotAnswer()
{
#ifdef Q_OS_WIN
    QSKIP("FUSE disks and signals are Linux's");
#else
    testing::TempTree t;
    QVERIFY(t.isValid());
    const fs::path source = t.createDir("pics");
    for (int i = 0; i < 16; ++i)
        writeFile(source / ("pic" + std::to_string(10 + i) + ".jpg"),
                  std::string(256 << 10, char('a' + i)));
    testing::DiskImage &disk = t.mountImage(testing::DiskImage::Format::Fat16, "fat", 32);
    MOUNT_OR_SKIP(disk);
    testing::StoppedServer driver(testing::daemonOf(disk, "fusefat"));
    SERVER_OR_SKIP(driver, "the FAT disk image");

    QProcess p;
    QProcessEnvironment env = environmentFor(state());
    env.insert(QStringLiteral("FRONDEL_STALL_MS"), QStringLiteral("400"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FRONDEL_EXE),
            {QStringLiteral("sort"), QString::fromStdString(source.string()),
             QString::fromStdString(disk.path().string())});
    QVERIFY(p.waitForStarted());
    // Stopped once a copy is under way (seen while the driver still answers).
    const fs::path group = disk.path() / "Frondel" / "pic";
    const auto until = std::chrono::steady_clock::now() + 30s;
    bool copying = false;
    while (!copying && p.state() == QProcess::Running && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(group, ec); !ec && it != fs::end(it);
             it.increment(ec))
            copying = copying || it->path().filename().string().rfind(".frondel-", 0) == 0;
        std::this_thread::sleep_for(1ms);
    }
    QVERIFY2(copying, "no copy was seen under way");
    driver.stop();
    std::this_thread::sleep_for(1200ms); // told as waiting after 400 ms without headway

    ::kill(pid_t(p.processId()), SIGINT);
    const auto asked = std::chrono::steady_clock::now();
    QByteArray out;
    while (!out.contains('\n') && std::chrono::steady_clock::now() < asked + 5s) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    const auto answered = std::chrono::steady_clock::now() - asked;
    QVERIFY2(out.startsWith("Cancelled: the disk stopped answering at file "), out.constData());
    QVERIFY2(answered < 1s, qPrintable(QString::number(answered / 1ms)));

    // The program ends once its stuck call can: when the driver is gone.
    driver.kill();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 1);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(testing::readFile(source / ("pic" + std::to_string(10 + i) + ".jpg")),
                 std::string(256 << 10, char('a' + i)));
#endif
}

void TestCommandLine::jsonLinesParse()
{
    const fs::path source = path(QStringLiteral("src"));
    // A name that is not valid UTF-8, and one with the characters JSON must escape.
    const std::string latin1 = "caf\xe9"
                               "01.jpg";
    const std::string quoted = "say \"cheese\"\\\t01.jpg";
#ifndef Q_OS_WIN
    writeFile(source / latin1, "latin-1");
    writeFile(source / "caf\xe9"
                       "02.jpg",
              "latin-1 too");
    writeFile(source / quoted, "quoted");
#endif
    fs::create_directories(path(QStringLiteral("dst/Frondel/city")));
    writeFile(path(QStringLiteral("dst/Frondel/city/city01.jpg")), "another");

    for (const bool dryRun : {true, false}) {
        QStringList args{QStringLiteral("sort"), src(), dst(), QStringLiteral("--json")};
        if (dryRun)
            args << QStringLiteral("--dry-run");
        const Result r = frondel(args, state());
        QCOMPARE(r.status, dryRun ? 0 : 1);
        const QList<QJsonObject> lines = jsonLines(r.out);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.back().value(QLatin1String("type")).toString(), QStringLiteral("account"));
        std::map<std::string, QJsonObject> files;
        for (const QJsonObject &o : lines) {
            if (o.value(QLatin1String("type")) != QLatin1String("file"))
                continue;
            // The exact bytes where the text cannot hold them.
            const QString hex = o.value(QLatin1String("fileHex")).toString();
            const std::string name = hex.isEmpty()
                                         ? o.value(QLatin1String("file")).toString().toStdString()
                                         : QByteArray::fromHex(hex.toLatin1()).toStdString();
            files[name] = o;
        }
#ifndef Q_OS_WIN
        QCOMPARE(files.size(), size_t(11));
        const QJsonObject &odd = files.at(latin1);
        QCOMPARE(odd.value(QLatin1String("file")).toString(), QStringLiteral(u"caf\uFFFD01.jpg"));
        QCOMPARE(odd.value(QLatin1String("groupHex")).toString(), QStringLiteral("636166e9"));
        QVERIFY(files.count(quoted));
        if (!dryRun) {
            QCOMPARE(odd.value(QLatin1String("result")).toString(), QStringLiteral("moved"));
            QCOMPARE(readFile(path(QStringLiteral("dst/Frondel")) / "caf\xe9" / latin1), "latin-1");
        }
#endif
        const QJsonObject &taken = files.at("city01.jpg");
        QCOMPARE(taken.value(QLatin1String("group")).toString(), QStringLiteral("city"));
        QCOMPARE(taken.value(QLatin1String("result")).toString(),
                 dryRun ? QStringLiteral("planned") : QStringLiteral("skipped"));
        if (!dryRun) {
            QCOMPARE(taken.value(QLatin1String("reason")).toString(),
                     QStringLiteral("name taken by a different file"));
            const QJsonObject account = lines.back();
            QCOMPARE(account.value(QLatin1String("skipped")).toInt(), 1);
            QCOMPARE(account.value(QLatin1String("moved")).toInt(), int(files.size()) - 1);
        }
    }
}

void TestCommandLine::windowListsTerminalRun()
{
    QCOMPARE(frondel({QStringLiteral("sort"), src(), dst()}, state()).status, 0);

    // The window reads the same state folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state()));
    qputenv("LOCALAPPDATA", QFile::encodeName(state()));
    testing::RecordingShell shell;
    testing::RecordingSink messages;
    frmlist window(&shell, &messages);
    window.show();
    // Its start-up (the offer for runs a crash stopped: there is none) is over first.
    QCoreApplication::processEvents();
    window.findChild<QAction *>(QStringLiteral("actHistory"))->trigger();
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lsvRuns"));
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), src());
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("8"));
    auto *undo = qobject_cast<QPushButton *>(list->itemWidget(list->topLevelItem(0), 5));
    QVERIFY(undo && undo->isEnabled());
    // And its Undo takes the run back.
    undo->click();
    QTRY_COMPARE(filesUnder(path(QStringLiteral("src"))), 8);
    QCOMPARE(messages.messages.size(), 0);
}

void TestCommandLine::folderOpensTheWindow()
{
    // A readable folder is the window's: it starts and stays, with nothing on the terminal.
    QProcess p;
    QProcessEnvironment env = environmentFor(state());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FRONDEL_EXE), {src()});
    QVERIFY(p.waitForStarted());
    QVERIFY(!p.waitForFinished(1500));
    p.kill();
    p.waitForFinished();
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    QCOMPARE(cli::windowFolder({QStringLiteral("frondel"), src()}), src());
    // The options of every Qt program stay the window's.
    const QStringList styled{QStringLiteral("frondel"), QStringLiteral("-style"),
                             QStringLiteral("fusion"), src(), QStringLiteral("-reverse")};
    QVERIFY(!cli::wantsTerminal(styled));
    QCOMPARE(cli::windowFolder(styled), src());
    QVERIFY(!cli::wantsTerminal(
        {QStringLiteral("frondel"), QStringLiteral("-platform"), QStringLiteral("offscreen")}));
    QVERIFY(cli::wantsTerminal({QStringLiteral("frondel"), QStringLiteral("-bogus")}));
    QVERIFY(cli::wantsTerminal({QStringLiteral("frondel"), src(), src()}));
    QVERIFY(cli::windowFolder({QStringLiteral("frondel"), src() + QStringLiteral("/missing")})
                .isEmpty());
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
