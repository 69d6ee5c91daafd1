// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "accounttext.h"
#include "destination.h"
#include "fakes.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "filesystem.h"
#include "nativepath.h"
#include "organizer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Runs the organizer against real temporary folders and compares what is left on disk, in both
// lists, in the report and in the messages with what is expected. A typical case writes files,
// loads source and destination through the fixture, may then disturb the disk, runs, and checks
// the result. Loading comes before the disturbance, because the run starts from the list as it was
// loaded. Three subclasses of FileSystem stand between the run and the disk, to force copies,
// refuse deletions or change a folder at a chosen moment.
const QString Refusal = QStringLiteral("No Out put directory\ror No file in list");

// One window's worth of state, driven the way the toolbar commands drive it.
struct Fixture : ListFixture
{
    // Holds the address of dest, a member of the base class. Bases are built before members and
    // destroyed after them, so the pointer stays valid for the whole life of the observer.
    RecordingObserver observer{&dest};

    // The default argument runs on the real disk. A test that needs a fault passes its own
    // subclass, which is taken by reference. The observer is handed over with the session call, so
    // events and progress values pile up over several runs of one fixture.
    OrganizeReport organize(FileSystem &fsys = realFileSystem())
    {
        return session.organize(fsys, &observer);
    }
};

// Every regular file under a folder by its content (each test gives its files unique content),
// so a test can tell that no file was lost or doubled wherever it went.
std::multiset<std::string> contents(const fs::path &folder)
{
    // A multiset rather than a set, because a file that was copied but not deleted at its source
    // gives the same content twice. A set would fold the two together and the doubled file would
    // go unnoticed.
    std::multiset<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(folder)) {
        // is_regular_file() follows a link and answers for its target, so a link to a file would
        // count that file's content a second time. The second condition keeps links out.
        if (e.is_regular_file() && !e.is_symlink())
            out.insert(readFile(e.path()));
    }
    return out;
}

// Forces every move between folders down the copy-and-delete path, as between two file
// systems, and refuses to delete anything in one folder, as for a read-only source.
class CrossDeviceFileSystem : public FileSystem
{
public:
    // An empty path locks no folder, and the object then only forces copies. Single files can be
    // locked afterwards through lockedFiles.
    explicit CrossDeviceFileSystem(fs::path locked) : m_locked(std::move(locked)) {}

    // Compares the parent folders as written. Moving src/a1.jpg to out/Frondel/a/a1.jpg gives
    // EXDEV, the error a rename between two mounts returns, while a rename within out/Frondel/a
    // goes through to the disk. The second kind has to keep working, or a finished copy could not
    // take its final name beside its temporary one.
    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        if (from.path().parent_path() != to.path().parent_path())
            return EXDEV;
        return FileSystem::renameNoReplace(from, to);
    }
    int removeFile(const fs::path &p) override
    {
        // Only files directly in the locked folder match, not those in its sub-folders. The test
        // for an empty lock is needed because a bare file name has an empty parent path, which
        // would equal an empty m_locked and be refused.
        if ((!m_locked.empty() && p.parent_path() == m_locked) || lockedFiles.contains(p)) {
            // Counted so that a test can show the run did try to delete the source, and did not
            // fail earlier for some other reason.
            ++refusedRemovals;
            return EACCES;
        }
        return FileSystem::removeFile(p);
    }
    int syncFileSystem(int fd) override
    {
        // The count goes up before the real flush, so it tells how often the run asked for one,
        // whatever the flush returns.
        ++fileSystemFlushes;
        return FileSystem::syncFileSystem(fd);
    }
    // Full paths, compared exactly with the one passed to removeFile. A test fills the set after
    // construction and before the run.
    std::set<fs::path> lockedFiles; // these can not be deleted either
    int refusedRemovals = 0;
    int fileSystemFlushes = 0;

private:
    fs::path m_locked;
};

} // namespace

// Qt Test calls the private slots as tests in the order they are declared. A slot named like a
// test with _data added is not run as a test: it fills a table, and the test runs once for each
// row with QFETCH reading the columns. A test that touches the disk builds its own Fixture, so
// nothing on disk passes from one row or test to the next.
class TestOrganizer : public QObject
{
    Q_OBJECT

private slots:
    void refusal_data();
    void refusal();
    void destinationSpoiledBeforeRun_data();
    void destinationSpoiledBeforeRun();
    void noSourceFolder_data();
    void noSourceFolder();
    void movesEveryGroup_data();
    void movesEveryGroup();
    void reusedFolderAndNameCollision();
    void vanishedSourceIsSkipped();
    void sourceInsideDestination_data();
    void sourceInsideDestination();
    void blockedGroupFolder_data();
    void blockedGroupFolder();
    void copyAndDelete_data();
    void copyAndDelete();
    void acrossFileSystems();
    void manyFilesAcrossFileSystems();
    void failuresKeepListOrder();
    void emptyGroupStaysAtSource();
    void leftOutStayAtSource();
    void groupFolderName_data();
    void groupFolderName();
    void dotGroupNeverLeavesRoot();
    void nonUtf8NameMovesIntact();
    void nonUtf8Groups_data();
    void nonUtf8Groups();
    void symlinkMovesAsLink();
    void relativeLinkKeepsItsFile_data();
    void relativeLinkKeepsItsFile();
    void linkToAMovedSibling_data();
    void linkToAMovedSibling();
    void linkLoopIsNoVanishedFile_data();
    void linkLoopIsNoVanishedFile();
    void groupFolderMayBeALink();
    void linkedFolderIsListedMatchedAndUsed();
    void failuresAreNamedOnce();
    void staleTemporariesOfPreparedFolders();
    void folderMadeMeanwhile_data();
    void folderMadeMeanwhile();
    void changedAfterListing_data();
    void changedAfterListing();
#ifdef Q_OS_WIN
    // Windows' own file system: names it refuses or changes, and letter case.
    void refusedGroupsStayAndAreReported();
    void exactNamesOnACaseBlindDisk();
#endif
};

// A run needs files in the list and a usable destination. Each row takes one of the two away, and
// the third does so with a plain file where the root folder should be.
void TestOrganizer::refusal_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<QString>("destination"); // "none", "chosen" or "blocked"

    QTest::newRow("empty list with destination") << false << "chosen";
    QTest::newRow("files without destination") << true << "none";
    QTest::newRow("files with a file in the root's place") << true << "blocked";
}

// A refused run must leave the disk as it is and still rebuild both lists. The test therefore
// changes both folders after loading and looks for those changes in the lists afterwards.
void TestOrganizer::refusal()
{
    QFETCH(bool, withFiles);
    QFETCH(QString, destination);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    // An existing group folder gives the destination list something to show, so the rebuilt list
    // can be told from an empty one.
    fs::create_directories(f.disk("out/Frondel/old"));
    if (withFiles) {
        writeFile(f.disk("src/a1.jpg"), "a1");
        writeFile(f.disk("src/a2.jpg"), "a2");
    }
    if (destination == QLatin1String("blocked")) {
        // fs::remove deletes a folder only when it is empty, so the inner folder has to go first.
        // The name Frondel is then free for the plain file.
        fs::remove(f.disk("out/Frondel/old"));
        fs::remove(f.disk("out/Frondel"));
        writeFile(f.disk("out/Frondel"), "in the way");
    }
    f.source(f.at("src"));
    if (destination != QLatin1String("none"))
        f.destination(f.at("out"));
    // Choosing the folders may have left messages of its own. Clearing them here lets the count of
    // one below speak for the run alone.
    f.sink.messages.clear();

    // Changes behind the program's back show only if both lists are really rebuilt.
    writeFile(f.disk("src/late1.jpg"), "late");
    // In the blocked case the root is a plain file and no folder can be made in it. With no
    // destination chosen, no list would show the new folder.
    if (destination == QLatin1String("chosen"))
        fs::create_directory(f.disk("out/Frondel/late"));
    // Taken after the late folder is made, so that folder belongs to the state the run must not
    // alter.
    const auto before = snapshot(f.disk("out"));

    const OrganizeReport report = f.organize();
    // In the first row src was empty when it was loaded and holds late1.jpg by now. The run is
    // still refused, because the decision rests on the loaded list and not on a fresh look at the
    // folder.
    QVERIFY(report.refused);
    QCOMPARE(report.moved, 0);
    QCOMPARE(report.failed, 0);
    QCOMPARE(f.sink.messages.size(), 1);
    QCOMPARE(f.sink.messages[0].text, Refusal);
    QCOMPARE(f.sink.messages[0].title, QStringLiteral("Oops ..."));
    QVERIFY(snapshot(f.disk("out")) == before);

    // The disk now holds late1.jpg, which was not there at loading. The list can match it only if
    // the source was read again after the refusal.
    QCOMPARE(f.listed(), entries(f.disk("src")));
    if (destination == QLatin1String("chosen"))
        QCOMPARE(f.destRows(), (QStringList{"late=0", "old=0"}));
    else
        QCOMPARE(f.dest.count(), 0);
    // The events "rows" and "progress", which a run that moves files sends first, are missing: a
    // refused run goes straight to the rebuilding and the end.
    QCOMPARE(f.observer.events, (QStringList{"refresh", "finished"}));
    QVERIFY(f.observer.values.empty()); // the progress bar never shows
}

void TestOrganizer::destinationSpoiledBeforeRun_data()
{
    QTest::addColumn<QString>("change"); // what happens to "out" after it was chosen
    QTest::newRow("destination removed") << "removed";
    QTest::newRow("destination made a file") << "file";
    QTest::newRow("its Frondel folder made a file") << "frondel file";
}

// The destination was usable when it was chosen; what the run finds there is what counts.
void TestOrganizer::destinationSpoiledBeforeRun()
{
    // Source and destination are loaded while everything is still in order, and only then is the
    // destination spoiled. The run must find this out by itself and refuse before it touches a
    // source file.
    QFETCH(QString, change);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out/Frondel/a"});
    f.writeNamed("src", {"a1.jpg", "a2.jpg", "b1.jpg"});
    QVERIFY(f.sourceAndDestination());
    // The old folder has to be gone before a plain file can take its name. For "frondel file" only
    // the root below "out" is replaced, so the chosen folder itself stays valid.
    fs::remove_all(f.disk(change == QLatin1String("frondel file") ? "out/Frondel" : "out"));
    if (change == QLatin1String("file"))
        writeFile(f.disk("out"), "in the way");
    else if (change == QLatin1String("frondel file"))
        writeFile(f.disk("out/Frondel"), "in the way");
    f.sink.messages.clear();

    const OrganizeReport report = f.organize();
    QVERIFY(report.refused);
    QCOMPARE(report.moved, 0);
    QCOMPARE(report.failed, 0);
    // More than one message is allowed here, unlike in refusal(), but the refusal must come first.
    QVERIFY(!f.sink.messages.isEmpty());
    QCOMPARE(f.sink.messages.front().text, Refusal);
    QCOMPARE(entries(f.disk("src")), (QStringList{"a1.jpg", "a2.jpg", "b1.jpg"}));
    // Nothing was made where the destination was.
    if (change == QLatin1String("removed"))
        QVERIFY(!fs::exists(fs::symlink_status(f.disk("out"))));
    else
        QCOMPARE(readFile(f.disk(change == QLatin1String("file") ? "out" : "out/Frondel")),
                 std::string("in the way"));
}

void TestOrganizer::noSourceFolder_data()
{
    QTest::addColumn<bool>("withRows");
    QTest::newRow("empty list") << false;
    QTest::newRow("rows but no source folder") << true;
}

// Guards against an empty source path being read as the current folder. Relative names such as
// stray1.jpg would then resolve to real files in "cwd" and be moved away.
void TestOrganizer::noSourceFolder()
{
    QFETCH(bool, withRows);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("cwd"));
    writeFile(f.disk("cwd/stray1.jpg"), "s1");
    writeFile(f.disk("cwd/stray2.jpg"), "s2");
    // The working folder belongs to the whole process and not to the fixture, so it is kept here
    // to be put back.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.at("cwd")));
    fs::create_directories(f.disk("out"));
    QVERIFY(f.destination(f.at("out")));
    // Puts two rows in the list with an empty source path. The names match real files in the
    // working folder, so a run that resolved them there would find something to move.
    if (withRows)
        f.files.LoadFileList({"stray1.jpg", "stray2.jpg"}, {}, QString(), f.dest.folderNames());

    const OrganizeReport report = f.organize();
    // Put back before the first comparison, because a failing QCOMPARE returns from the function
    // at once and would leave later tests in a temporary folder.
    QVERIFY(QDir::setCurrent(previous));
    // With rows and a destination the run is not refused, yet it moves nothing. Without rows it is
    // refused, as for an empty list.
    QCOMPARE(report.refused, !withRows);
    QCOMPARE(report.moved, 0);
    // The working folder is never taken for the source: its files stay and are not listed.
    QCOMPARE(f.files.count(), 0);
    QCOMPARE(entries(f.disk("cwd")), (QStringList{"stray1.jpg", "stray2.jpg"}));
    QVERIFY(contents(f.disk("out")).empty());
}

void TestOrganizer::movesEveryGroup_data()
{
    QTest::addColumn<bool>("sortByGroup");
    QTest::addColumn<QStringList>("groupRows");

    // apple, cat and egg are single files between the groups: "Alown" comes back three times.
    // The destination list is sorted by name, so the rows take their places in that order.
    QTest::newRow("enumeration order")
        << false << QStringList{"Alown", "Alown", "Alown", "beach", "dog"};
    // Sorting brings the three single files together. The five stretches of the other order
    // (Alown, beach, Alown, dog, Alown) become three, and "Alown" is announced once.
    QTest::newRow("sorted by group, descending") << true << QStringList{"Alown", "beach", "dog"};
}

void TestOrganizer::movesEveryGroup()
{
    QFETCH(bool, sortByGroup);
    QFETCH(QStringList, groupRows);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    // In name order the singles fall before, between and after the two pairs. The file names also
    // serve as contents, which is what the check of dog2.jpg below relies on.
    const QStringList names{"apple.jpg", "beach1.jpg", "beach2.jpg", "cat.jpg",
                            "dog1.jpg",  "dog2.jpg",   "egg.jpg"};
    f.makeFolders({"src", "out"});
    f.writeNamed("src", names);
    QVERIFY(f.sourceAndDestination());
    if (sortByGroup)
        f.files.columnClick(3);

    const OrganizeReport report = f.organize();
    QVERIFY(!report.refused);
    QCOMPARE(report.moved, 7);
    QCOMPARE(report.skipped, 0);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());

    // These are the rows seen while the run was under way, repeats included. The list rebuilt at
    // the end, checked further down, shows each folder once with its number of files.
    QCOMPARE(f.observer.groupRows, groupRows);
    QCOMPARE(f.observer.events, (QStringList{"rows", "progress", "refresh", "finished"}));
    // The progress goes up by one for each file, so seven files give 1 to 7 with no value left out
    // or repeated.
    QCOMPARE(f.observer.values, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // The round brackets matter: vector<int>(7, 7) is seven elements of value 7, one maximum for
    // each progress step. With braces it would be a vector of two elements.
    QCOMPARE(f.observer.maxima, std::vector<int>(7, 7));

    const fs::path root = f.disk("out/Frondel");
    QCOMPARE(entries(root), (QStringList{"Alown", "beach", "dog"}));
    QCOMPARE(entries(root / "Alown"), (QStringList{"apple.jpg", "cat.jpg", "egg.jpg"}));
    QCOMPARE(entries(root / "beach"), (QStringList{"beach1.jpg", "beach2.jpg"}));
    QCOMPARE(entries(root / "dog"), (QStringList{"dog1.jpg", "dog2.jpg"}));
    QCOMPARE(readFile(root / "dog" / "dog2.jpg"), std::string("dog2.jpg"));
    QVERIFY(entries(f.disk("src")).isEmpty());

    // The counts add up to the seven files moved: three singles and two pairs.
    QCOMPARE(f.destRows(), (QStringList{"Alown=3", "beach=2", "dog=2"}));
    QVERIFY(f.dest.sortState().sorted);
    QCOMPARE(f.dest.sortState().column, 0);
    QCOMPARE(f.files.count(), 0);
}

// An existing file is never overwritten here. beach1.jpg is on both sides with different content,
// so it is skipped and both versions stay. beach2.jpg is new to the folder and moves. The folder
// had two files and gains one, which gives the three in the list.
void TestOrganizer::reusedFolderAndNameCollision()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel/beach"));
    writeFile(f.disk("out/Frondel/beach/beach1.jpg"), "old one");
    writeFile(f.disk("out/Frondel/beach/beach9.jpg"), "old nine");
    writeFile(f.disk("src/beach1.jpg"), "new one");
    writeFile(f.disk("src/beach2.jpg"), "new two");
    QVERIFY(f.sourceAndDestination());
    // The shared enumerator may have been left elsewhere; the run points it back itself.
    f.File2.setPath(f.disk("out/Frondel/beach"));
    f.File2.refresh();

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 1);
    QCOMPARE(report.skipped, 1);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty()); // a name already there is skipped silently

    QCOMPARE(readFile(f.disk("out/Frondel/beach/beach1.jpg")), std::string("old one"));
    QCOMPARE(readFile(f.disk("src/beach1.jpg")), std::string("new one"));
    QCOMPARE(readFile(f.disk("out/Frondel/beach/beach2.jpg")), std::string("new two"));
    // The count holds the files that were there before and the newly moved one.
    QCOMPARE(f.destRows(), QStringList{"beach=3"});
    QCOMPARE(f.listed(), QStringList{"beach1.jpg"});
}

void TestOrganizer::vanishedSourceIsSkipped()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    f.writeNamed("src", {"a1.jpg", "a2.jpg", "a3.jpg"});
    QVERIFY(f.sourceAndDestination());
    // Removed after the list was loaded, so its row is still there and the run comes upon a file
    // that is gone. That counts as skipped, not failed, and brings no message.
    fs::remove(f.disk("src/a2.jpg"));

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.skipped, 1);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());
    QCOMPARE(entries(f.disk("out/Frondel/a")), (QStringList{"a1.jpg", "a3.jpg"}));
}

void TestOrganizer::sourceInsideDestination_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("skipped");

    // From "out" itself the files go down into group folders below it. From the group folder they
    // are already where they would be sent, so both are skipped and stay. From the root they go
    // one level down, into the new folder "x".
    QTest::newRow("source is the destination parent") << "parent" << 3 << 0;
    QTest::newRow("source is a group folder") << "group" << 0 << 2;
    QTest::newRow("source is the root") << "root" << 2 << 0;
}

void TestOrganizer::sourceInsideDestination()
{
    QFETCH(QString, layout);
    QFETCH(int, moved);
    QFETCH(int, skipped);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    QString source;
    if (layout == QLatin1String("parent")) {
        fs::create_directories(f.disk("out"));
        for (const char *n : {"a1.jpg", "a2.jpg", "b.jpg"})
            writeFile(f.disk(QStringLiteral("out/") + n), n);
        source = f.at("out");
    } else if (layout == QLatin1String("group")) {
        fs::create_directories(f.disk("out/Frondel/a"));
        for (const char *n : {"a1.jpg", "a2.jpg"})
            writeFile(f.disk(QStringLiteral("out/Frondel/a/") + n), n);
        source = f.at("out/Frondel/a");
    } else {
        fs::create_directories(f.disk("out/Frondel"));
        for (const char *n : {"x1.jpg", "x2.jpg"})
            writeFile(f.disk(QStringLiteral("out/Frondel/") + n), n);
        source = f.at("out/Frondel");
    }
    // Both paths lie in one tree here, so they are loaded one by one: the source differs from row
    // to row, while the destination is "out" in each.
    QVERIFY(f.destination(f.at("out")));
    f.source(source);
    // Read over the whole of "out", which holds both the source and the targets in every layout.
    // Equal contents before and after therefore cover files that moved and files that stayed.
    const auto before = contents(f.disk("out"));

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, moved);
    QCOMPARE(report.skipped, skipped);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());
    QVERIFY(contents(f.disk("out")) == before); // every file still there, none doubled

    if (layout == QLatin1String("parent")) {
        QCOMPARE(entries(f.disk("out/Frondel/a")), (QStringList{"a1.jpg", "a2.jpg"}));
        QCOMPARE(entries(f.disk("out/Frondel/Alown")), QStringList{"b.jpg"});
    } else if (layout == QLatin1String("group")) {
        QCOMPARE(entries(f.disk("out/Frondel/a")), (QStringList{"a1.jpg", "a2.jpg"}));
        QCOMPARE(f.listed(), (QStringList{"a1.jpg", "a2.jpg"}));
    } else {
        // Both files left the root for its sub-folder "x", so the rebuilt list of the root has no
        // files to show.
        QCOMPARE(entries(f.disk("out/Frondel/x")), (QStringList{"x1.jpg", "x2.jpg"}));
        QCOMPARE(f.listed(), QStringList());
    }
}

void TestOrganizer::blockedGroupFolder_data()
{
    QTest::addColumn<QString>("folder");      // the folder a plain file is in the way of
    QTest::addColumn<QStringList>("blocked"); // the files meant for it
    QTest::addColumn<QString>("told");        // how the message and the account begin to tell it
    QTest::addColumn<QString>("counted");
    QTest::newRow("two files") << QStringLiteral("beach") << QStringList{"beach1.jpg", "beach2.jpg"}
                               << QStringLiteral("2 files could not be moved")
                               << QStringLiteral(" 2 failed: ");
    // One alone is easily lost in a plural or a count of none: a single file's folder.
    QTest::newRow("exactly one file")
        << QStringLiteral("Alown") << QStringList{"beach1.jpg"}
        << QStringLiteral("1 file could not be moved:") << QStringLiteral(" 1 failed: ");
}

// A group whose folder can not be made must not stop the others. The two dog files still move,
// while the blocked ones stay at their source, are named in the message and are listed again.
void TestOrganizer::blockedGroupFolder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, blocked);
    QFETCH(QString, told);
    QFETCH(QString, counted);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel"));
    writeFile(f.disk("out/Frondel/" + folder), "a plain file named like the group");
    // In the second row beach1.jpg has no partner and no folder "beach" to match, so it belongs to
    // "Alown", the name the plain file takes in that row.
    f.writeNamed("src", blocked + QStringList{"dog1.jpg", "dog2.jpg"});
    QVERIFY(f.sourceAndDestination());

    const OrganizeReport report = f.organize();
    const int n = int(blocked.size());
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.failed, n);
    QCOMPARE(report.failures.size(), n);
    QCOMPARE(f.sink.messages.size(), 1);
    const Message &m = f.sink.messages[0];
    QCOMPARE(m.title, QStringLiteral("Oops ..."));
    QVERIFY2(m.text.startsWith(told), qPrintable(m.text));
    for (const QString &name : blocked)
        QVERIFY(m.text.contains(name));
    QVERIFY(m.text.contains(QStringLiteral("in the way")));
    const QString account = accountSummary(report);
    // The account counts only what succeeded as moved, the two dog files in their one folder, and
    // gives the number of failures separately.
    QVERIFY2(account.startsWith(QStringLiteral("Moved 2 files into 1 folder.")) &&
                 account.contains(counted),
             qPrintable(account));

    QCOMPARE(readFile(f.disk("out/Frondel/" + folder)),
             std::string("a plain file named like the group"));
    // beach1.jpg is among the blocked files in both rows, so this one check serves for both.
    QCOMPARE(readFile(f.disk("src/beach1.jpg")), std::string("beach1.jpg"));
    QCOMPARE(entries(f.disk("out/Frondel/dog")), (QStringList{"dog1.jpg", "dog2.jpg"}));
    QCOMPARE(f.listed(), blocked);
}

void TestOrganizer::copyAndDelete_data()
{
    QTest::addColumn<bool>("sourceLocked");
    QTest::newRow("delete succeeds") << false;
    QTest::newRow("delete of the source fails") << true;
}

void TestOrganizer::copyAndDelete()
{
    QFETCH(bool, sourceLocked);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    writeFile(f.disk("src/a1.jpg"), "first");
    writeFile(f.disk("src/a2.jpg"), "second");
    QVERIFY(f.sourceAndDestination());

    // Both rows go through a copy. With a locked source the copy succeeds but the original can not
    // be deleted, and the run then has to take its copy back.
    CrossDeviceFileSystem crossing(sourceLocked ? f.disk("src") : fs::path());
    const OrganizeReport report = f.organize(crossing);
    const fs::path group = f.disk("out/Frondel/a");
    if (!sourceLocked) {
        QCOMPARE(report.moved, 2);
        QVERIFY(f.sink.messages.isEmpty());
        QCOMPARE(entries(group), (QStringList{"a1.jpg", "a2.jpg"}));
        QCOMPARE(readFile(group / "a2.jpg"), std::string("second"));
        QVERIFY(entries(f.disk("src")).isEmpty());
        return;
    }
    QCOMPARE(report.moved, 0);
    QCOMPARE(report.failed, 2);
    // At least one refused attempt for each of the two files. The test leaves open whether the run
    // tries more than once.
    QVERIFY(crossing.refusedRemovals >= 2);
    QCOMPARE(f.sink.messages.size(), 1);
    QVERIFY(f.sink.messages[0].text.contains(QStringLiteral("a1.jpg")));
    // The file stays only at its source: no copy, no temporary, and the group folder the run
    // made for it goes again.
    QVERIFY(!fs::exists(group));
    QCOMPARE(readFile(f.disk("src/a1.jpg")), std::string("first"));
    QCOMPARE(readFile(f.disk("src/a2.jpg")), std::string("second"));
    QCOMPARE(f.listed(), (QStringList{"a1.jpg", "a2.jpg"}));
}

// Uses a real second file system with too little room, so the copy path meets a true disk-full
// error. Two small files must arrive with their permissions and time, and two big ones must fail
// without leaving a trace.
void TestOrganizer::acrossFileSystems()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a tmpfs mount");
#else
    Fixture f;
    QVERIFY(f.tmp.isValid());
    // 256 KiB hold the two small files of 4097 bytes each, but not even one of the big ones, which
    // have 1 MiB and one byte. The object is declared after f and is therefore destroyed first,
    // while the temporary folder it sits in still exists.
    Tmpfs small(f.disk("out"), "256k");
    MOUNT_OR_SKIP(small);

    fs::create_directories(f.disk("src"));
    const std::string little(4096, 'l');
    const std::string big(1 << 20, 'b');
    writeFile(f.disk("src/a1.jpg"), little + "1");
    writeFile(f.disk("src/a2.jpg"), little + "2");
    writeFile(f.disk("src/big1.jpg"), big + "1");
    writeFile(f.disk("src/big2.jpg"), big + "2");
    // Permissions and a time that a newly written file would hardly get by itself. If they are
    // found on the moved file, they were carried over from the source.
    fs::permissions(f.disk("src/a1.jpg"), fs::perms(0640));
    // 400 days back from the present time, far beyond any delay in the run, so a copy stamped with
    // the moment of copying can not pass for it.
    const auto stamp = fs::last_write_time(f.disk("src/a1.jpg")) - std::chrono::hours(24 * 400);
    fs::last_write_time(f.disk("src/a1.jpg"), stamp);
    QVERIFY(f.sourceAndDestination());

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.failed, 2);
    QCOMPARE(f.sink.messages.size(), 1);
    QVERIFY(f.sink.messages[0].text.contains(QStringLiteral("big1.jpg")));

    const fs::path root = f.disk("out/Frondel");
    QCOMPARE(readFile(root / "a" / "a1.jpg"), little + "1");
    QCOMPARE(fs::status(root / "a" / "a1.jpg").permissions(), fs::perms(0640));
    QVERIFY(fs::last_write_time(root / "a" / "a1.jpg") == stamp);
    QVERIFY(!fs::exists(f.disk("src/a1.jpg")));
    // The disk filled: the sources are whole and no partial or temporary file is left.
    QCOMPARE(readFile(f.disk("src/big1.jpg")), big + "1");
    QCOMPARE(readFile(f.disk("src/big2.jpg")), big + "2");
    // The folder made for the files that did not fit received nothing and goes again.
    QCOMPARE(entries(root), (QStringList{"a"}));
    QCOMPARE(entries(root / "a"), (QStringList{"a1.jpg", "a2.jpg"}));
    QCOMPARE(f.listed(), (QStringList{"big1.jpg", "big2.jpg"}));
#endif
}

void TestOrganizer::manyFilesAcrossFileSystems()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a tmpfs mount");
#else
    Fixture f;
    QVERIFY(f.tmp.isValid());
    Tmpfs disk(f.disk("out"), "16m");
    MOUNT_OR_SKIP(disk);
    fs::create_directories(f.disk("src"));
    // More files than one batch holds, so the run commits on its way and at its end.
    constexpr int Count = 1005;
    std::multiset<std::string> before;
    for (int i = 0; i < Count; ++i) {
        const std::string content = "picture " + std::to_string(i);
        // Four digits with leading zeros, so 7 becomes pic0007.jpg and 1004 becomes pic1004.jpg.
        // The names then sort in the order of their numbers, and together they form the one group
        // "pic".
        writeFile(f.disk(QStringLiteral("src/pic%1.jpg").arg(i, 4, 10, QChar(u'0'))), content);
        before.insert(content);
    }
    QVERIFY(f.sourceAndDestination());

    // Locks nothing. Besides sending the moves down the copy path it counts the flushes, which is
    // checked below.
    CrossDeviceFileSystem fsys({});
    const OrganizeReport report = f.organize(fsys);
    QCOMPARE(report.moved, Count);
    QCOMPARE(report.skipped, 0);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());
    // One progress value for each file, although outcomes are settled batch by batch. A file
    // reported both at its copy and at the commit would make the number larger than Count.
    QCOMPARE(int(f.observer.values.size()), Count);
    QCOMPARE(f.observer.values.back(), Count);
    // Two batches, each flushed twice (copies, then names): not two flushes per file.
    QCOMPARE(fsys.fileSystemFlushes, 4);

    QVERIFY(contents(f.disk("out")) == before);
    QCOMPARE(entries(f.disk("out/Frondel/pic")).size(), Count); // no temporary copy left
    QVERIFY(entries(f.disk("src")).isEmpty());
    QCOMPARE(f.files.count(), 0);
    QCOMPARE(f.destRows(), QStringList{QStringLiteral("pic=%1").arg(Count)});
#endif
}

void TestOrganizer::failuresKeepListOrder()
{
    // A copy's outcome is known only when its batch commits, after later rows that failed at
    // once; every row is still counted once and the failures are named in list order.
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel"));
    // A plain file with the group's name makes b1.jpg and b2.jpg fail as soon as their folder is
    // needed, without any copy.
    writeFile(f.disk("out/Frondel/b"), "blocks group b");
    const QStringList names{"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "c1.jpg", "c2.jpg"};
    f.writeNamed("src", names);
    QVERIFY(f.sourceAndDestination());

    CrossDeviceFileSystem crossing({});
    // The first and the last file of the list. Their deletion fails only after they were copied,
    // so these late failures stand on both sides of the two of group b, and an order by time of
    // failure would differ from the list's.
    crossing.lockedFiles = {f.disk("src/a1.jpg"), f.disk("src/c2.jpg")};
    const OrganizeReport report = f.organize(crossing);
    // Two moved and four failed make up the six rows. A row counted at its copy and again at its
    // commit would break this sum.
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.skipped, 0);
    QCOMPARE(report.failed, 4);
    QCOMPARE(report.failures.size(), 4);
    const QStringList failedNames{"a1.jpg", "b1.jpg", "b2.jpg", "c2.jpg"};
    for (int i = 0; i < failedNames.size(); ++i)
        QVERIFY2(report.failures[i].startsWith(failedNames[i] + QStringLiteral(": ")),
                 qPrintable(report.failures.join(u'|')));
    QVERIFY(report.failures[0].contains(QStringLiteral("can not be deleted")));
    QVERIFY(report.failures[1].contains(QStringLiteral("in the way")));
    QCOMPARE(f.observer.values, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(f.sink.messages.size(), 1);
    // a1.jpg and c2.jpg fail for one reason, told once for both, before the group b.
    const QString &text = f.sink.messages[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("4 files could not be moved:\n2 files: ")),
             qPrintable(text));
    // Section 1 is the second line of the text, since sections count from 0 and the heading is the
    // first.
    QVERIFY2(text.section(u'\n', 1, 1).endsWith(QStringLiteral(" (a1.jpg, c2.jpg)")),
             qPrintable(text));

    QCOMPARE(entries(f.disk("out/Frondel/a")), QStringList{"a2.jpg"});
    QCOMPARE(entries(f.disk("out/Frondel/c")), QStringList{"c1.jpg"});
    QCOMPARE(entries(f.disk("src")), (QStringList{"a1.jpg", "b1.jpg", "b2.jpg", "c2.jpg"}));
    QCOMPARE(readFile(f.disk("src/a1.jpg")), std::string("a1.jpg"));
    QCOMPARE(f.listed(), (QStringList{"a1.jpg", "b1.jpg", "b2.jpg", "c2.jpg"}));
}

void TestOrganizer::emptyGroupStaysAtSource()
{
    // "len" with N = 0 names every group by an empty prefix: there is no folder to put those
    // files in, and the root itself shows in no list.
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    f.writeNamed("src", {"ab1.jpg", "ab2.jpg", "zz.jpg"});
    // Set before the source is loaded. With a length of 0, ab1.jpg and ab2.jpg share the empty key
    // and form a group without a name, while zz.jpg ends up as a single file in "Alown".
    f.files.setCutMode(FileList::ModeDot);
    f.files.setLength(0);
    f.source(f.at("src"));
    // Makes sure the case under test is really there. With any other group name the files would
    // simply be moved and the checks below would mean nothing.
    QCOMPARE(f.files.row(0).group, QString());

    QVERIFY(f.destination(f.at("out")));
    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 1);
    QCOMPARE(report.skipped, 2);
    // Skipped files carry a reason, which sets these two apart from files that vanished or whose
    // name was already taken. They do not count as failures and bring no message.
    QCOMPARE(report.skippedFor(SkipReason::NoGroupName), 2);
    QCOMPARE(report.failed, 0);
    QVERIFY(f.sink.messages.isEmpty());
    QCOMPARE(report.skips[0].fileName, QStringLiteral("ab1.jpg"));
    // During the run the empty group had no destination row.
    QCOMPARE(f.observer.groupRows, QStringList{"Alown"});
    const fs::path root = f.disk("out/Frondel");
    QCOMPARE(entries(root), QStringList{"Alown"});
    QCOMPARE(entries(f.disk("src")), (QStringList{"ab1.jpg", "ab2.jpg"}));
    QCOMPARE(readFile(f.disk("src/ab2.jpg")), std::string("ab2.jpg"));
    QCOMPARE(f.listed(), (QStringList{"ab1.jpg", "ab2.jpg"}));
    QCOMPARE(f.destRows(), QStringList{"Alown=1"});
}

void TestOrganizer::leftOutStayAtSource()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out"));
    for (const char *n : {"beach1.jpg", "beach2.jpg", "beach3.jpg", "cat1.jpg", "cat2.jpg"})
        writeFile(f.disk(QStringLiteral("src/") + n), n);
    f.source(f.at("src"));
    QVERIFY(f.destination(f.at("out")));
    // The numbers are row positions counted from 0: beach2.jpg, cat1.jpg and cat2.jpg. Of the
    // beach group, beach1.jpg and beach3.jpg remain to be moved.
    f.files.setLeftOut({1, 3, 4}, true); // one of the beach files, the whole cat group
    QCOMPARE(f.files.leftOutCount(), 3);

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.leftOut, 3);
    QCOMPARE(report.skipped, 0);
    QCOMPARE(report.failed, 0);
    QCOMPARE(report.notReached, 0);
    QVERIFY(f.sink.messages.isEmpty());
    QVERIFY2(accountSummary(report).contains(QLatin1String("3 left out")),
             qPrintable(accountSummary(report)));
    // A group whose files all stay gets no row and no folder.
    QCOMPARE(f.observer.groupRows, QStringList{"beach"});
    QCOMPARE(entries(f.disk("out/Frondel")), QStringList{"beach"});
    QCOMPARE(entries(f.disk("out/Frondel/beach")), (QStringList{"beach1.jpg", "beach3.jpg"}));
    QCOMPARE(entries(f.disk("src")), (QStringList{"beach2.jpg", "cat1.jpg", "cat2.jpg"}));

    // The list rebuilt after the run still marks them; a second run leaves them too.
    QCOMPARE(f.listed(), (QStringList{"beach2.jpg", "cat1.jpg", "cat2.jpg"}));
    QCOMPARE(f.files.leftOutCount(), 3);
    // The list now holds nothing but left-out files. The second run moves none of them and counts
    // the same three again.
    const OrganizeReport again = f.organize();
    QCOMPARE(again.moved, 0);
    QCOMPARE(again.leftOut, 3);
    QCOMPARE(entries(f.disk("src")), (QStringList{"beach2.jpg", "cat1.jpg", "cat2.jpg"}));

    // A new "Source" takes the marks off: the next run moves them.
    f.source(f.at("src"));
    QCOMPARE(f.files.leftOutCount(), 0);
    // The marks went with the reloading, so the three files that stayed behind twice are now moved
    // like any others.
    QCOMPARE(f.organize().moved, 3);
    QCOMPARE(entries(f.disk("src")), QStringList{});
}

void TestOrganizer::groupFolderName_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("usable");

    // A usable name is exactly one step below the root. An empty name and "." would mean the root
    // itself, ".." its parent, and a separator would lead to another level or to an absolute path.
    QTest::newRow("ordinary") << "beach" << true;
    QTest::newRow("single files") << "Alown" << true;
    QTest::newRow("with blanks and dots inside") << "my pic.s" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("separator") << "a/b" << false;
    QTest::newRow("leading separator") << "/etc" << false;
    QTest::newRow("parent path") << "../x" << false;
    // Built from a QChar, because a plain string literal would end at the NUL and give the empty
    // string, which is a different row.
    QTest::newRow("NUL") << QString(QChar(0)) << false;
}

void TestOrganizer::groupFolderName()
{
    QFETCH(QString, group);
    QFETCH(bool, usable);
    // Needs no fixture, since the answer depends on the text of the name alone.
    QCOMPARE(isGroupFolderName(group), usable);
}

void TestOrganizer::dotGroupNeverLeavesRoot()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    writeFile(f.disk("src/..x1"), "x1");
    writeFile(f.disk("src/..x2"), "x2");
    writeFile(f.disk("src/ok1.jpg"), "ok1");
    writeFile(f.disk("src/ok2.jpg"), "ok2");
    // The source path is set without reading the folder, because the list is filled by hand just
    // below.
    f.files.setSource(f.at("src"), f.disk("src"));
    QVERIFY(f.destination(f.at("out")));
    // Names the enumerator would hide, listed on purpose: their key and group is ".".
    f.files.LoadFileList({"..x1", "..x2", "ok1.jpg", "ok2.jpg"}, {}, f.at("src"),
                         f.dest.folderNames());
    // The group "." would name the root itself as the folder to move into. The check makes sure
    // the run really meets this case and not an ordinary group name.
    QCOMPARE(f.files.row(0).group, QStringLiteral("."));

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.failed, 2);
    QVERIFY(report.failures[0].contains(QStringLiteral("not a folder name")));
    QCOMPARE(f.sink.messages.size(), 1);
    // The root holds only the good group, and "out" holds only the root. Together the two checks
    // show that nothing was put directly in either place.
    QCOMPARE(entries(f.disk("out/Frondel")), QStringList{"ok"});
    QCOMPARE(entries(f.disk("out")), QStringList{"Frondel"});
    QCOMPARE(readFile(f.disk("src/..x1")), std::string("x1"));
    QCOMPARE(readFile(f.disk("src/..x2")), std::string("x2"));
}

// A name that is not valid UTF-8 can not make the trip through text and back unchanged. The files
// arrive under their exact bytes only if the run keeps the native names next to the displayed
// ones.
void TestOrganizer::nonUtf8NameMovesIntact()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    // The string is put together from two parts because a hex escape takes in all hex digits that
    // follow it. Written in one literal, the digit 1 would become part of the escape.
    const fs::path one = f.disk("src") / fs::path(std::string("caf\xe9") + "1.jpg");
    const fs::path two = f.disk("src") / fs::path(std::string("caf\xe9") + "2.jpg");
    writeFile(one, "latin-1 one");
    writeFile(two, "latin-1 two");
    f.source(f.at("src"));
    QCOMPARE(f.files.count(), 2);
    QVERIFY(f.destination(f.at("out")));

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.failed, 0);
    const fs::path root = f.disk("out/Frondel");
    // The group folder is found by listing the root and not by its expected name, so the contents
    // are checked whatever the folder's exact spelling is.
    std::vector<fs::path> groups;
    for (const auto &e : fs::directory_iterator(root))
        groups.push_back(e.path());
    QCOMPARE(groups.size(), size_t(1));
    QCOMPARE(readFile(groups[0] / one.filename()), std::string("latin-1 one"));
    QCOMPARE(readFile(groups[0] / two.filename()), std::string("latin-1 two"));
    QVERIFY(entries(f.disk("src")).isEmpty());
}

void TestOrganizer::nonUtf8Groups_data()
{
    // Names and folders as bytes (Latin-1 "\xe9" and "\xe8" are not valid UTF-8).
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("folders");  // already in the root
    QTest::addColumn<QByteArrayList>("expected"); // "folder/file" under the root afterwards

    QTest::newRow("single matched to its folder")
        << QByteArrayList{"caf\xe9.jpg"} << QByteArrayList{"caf\xe9"}
        << QByteArrayList{"caf\xe9/caf\xe9.jpg"};
    QTest::newRow("group makes its own folder") << QByteArrayList{"caf\xe9"
                                                                  "1.jpg",
                                                                  "caf\xe9"
                                                                  "2.jpg"}
                                                << QByteArrayList{}
                                                << QByteArrayList{"caf\xe9/caf\xe9"
                                                                  "1.jpg",
                                                                  "caf\xe9/caf\xe9"
                                                                  "2.jpg"};
    // Both prefixes look alike once the bad byte is shown as a replacement character. Grouping by
    // the displayed text would throw the four files into one folder, so the groups have to differ
    // by their bytes.
    QTest::newRow("groups differing in invalid bytes stay apart")
        << QByteArrayList{"caf\xe9"
                          "1.jpg",
                          "caf\xe9"
                          "2.jpg",
                          "caf\xe8"
                          "1.jpg",
                          "caf\xe8"
                          "2.jpg"}
        << QByteArrayList{}
        << QByteArrayList{"caf\xe8/caf\xe8"
                          "1.jpg",
                          "caf\xe8/caf\xe8"
                          "2.jpg",
                          "caf\xe9/caf\xe9"
                          "1.jpg",
                          "caf\xe9/caf\xe9"
                          "2.jpg"};
    // The folder caf\xe8 looks like the key of the file but is another name, so the file goes to
    // "Alown". The folder stays empty and is therefore listed by itself in the expected result.
    QTest::newRow("single not matched to a folder differing in bytes")
        << QByteArrayList{"caf\xe9.jpg"} << QByteArrayList{"caf\xe8"}
        << QByteArrayList{"Alown/caf\xe9.jpg", "caf\xe8"};
}

void TestOrganizer::nonUtf8Groups()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no invalid bytes");
#else
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, folders);
    QFETCH(QByteArrayList, expected);
    // Takes the bytes into the path as they are, with no text conversion that could replace the
    // invalid ones.
    auto raw = [](const QByteArray &b) { return fs::path(b.toStdString()); };

    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    const fs::path root = f.disk("out/Frondel");
    fs::create_directories(root);
    for (const QByteArray &folder : folders)
        fs::create_directory(root / raw(folder));
    for (const QByteArray &file : files)
        writeFile(f.disk("src") / raw(file), file.toStdString());
    QVERIFY(f.sourceAndDestination());

    const OrganizeReport report = f.organize();
    QCOMPARE(report.failed, 0);
    QCOMPARE(report.moved, int(files.size()));
    QByteArrayList got;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        // Folders show only when empty; files with their folder.
        if (it->is_directory() && !fs::is_empty(it->path()))
            continue;
        got << bytes(rel.native());
        // The files were written with their own names as content, so this shows that the right
        // bytes arrived under each name and no two files changed places.
        if (it->is_regular_file())
            QCOMPARE(readFile(it->path()), it->path().filename().native());
    }
    // A directory iterator gives entries in no set order. The expected lists are written in byte
    // order, with \xe8 before \xe9, so the found ones are sorted the same way.
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
    // The list shows each folder once, with a replacement character for the bad byte.
    for (const DestRow &row : f.dest.rows())
        QCOMPARE(bytes(row.nativeName.native()), bytes(nativePath(row.folderName).native()));
#endif
}

// The link itself is moved, not the picture it leads to. Its absolute text needs no change, and
// the real file and its folder must be left alone.
void TestOrganizer::symlinkMovesAsLink()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    fs::create_directories(f.disk("elsewhere"));
    writeFile(f.disk("elsewhere/real.jpg"), "the real picture");
    fs::create_symlink(f.disk("elsewhere/real.jpg"), f.disk("src/pic1.jpg"));
    writeFile(f.disk("src/pic2.jpg"), "plain");
    QVERIFY(f.sourceAndDestination());

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    const fs::path moved = f.disk("out/Frondel/pic/pic1.jpg");
    QVERIFY(fs::is_symlink(moved));
    QCOMPARE(fs::read_symlink(moved), f.disk("elsewhere/real.jpg"));
    QCOMPARE(readFile(f.disk("elsewhere/real.jpg")), std::string("the real picture"));
    QCOMPARE(entries(f.disk("elsewhere")), QStringList{"real.jpg"});
    QVERIFY(!fs::exists(fs::symlink_status(f.disk("src/pic1.jpg"))));
}

void TestOrganizer::relativeLinkKeepsItsFile_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<QString>("text");      // of src/pic1.jpg
    QTest::addColumn<bool>("linkedFolder"); // the group folder "pic" is a link to store/
    QTest::addColumn<bool>("sameText");     // the moved link keeps its text

    for (const bool cross : {false, true}) {
        const char *fsName = cross ? "across file systems: " : "same file system: ";
        // Fills in the first column and returns the row, so that the calls below can go on with
        // the other three. It takes the loop variables by reference and is used only within the
        // same pass of the loop.
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString::fromLatin1(fsName) + QLatin1String(name)))
                   << cross;
        };
        row("up and over") << QStringLiteral("../elsewhere/real.jpg") << false << false;
        row("into a sub-folder of the source") << QStringLiteral("sub/real.jpg") << false << false;
        row("dot and doubled separators")
            << QStringLiteral(".//..//elsewhere/real.jpg") << false << false;
        // The moved link really lies in deep/store, two levels down, and not in out/Frondel/pic,
        // three levels down. Its ".." steps have to be counted from the real folder.
        row("through a linked group folder")
            << QStringLiteral("../elsewhere/real.jpg") << true << false;
        // The absolute path is known only once the temporary folder exists, so the test puts it in
        // for this word. An absolute text leads to the same file from any folder and is kept.
        row("absolute") << QStringLiteral("ABS") << false << true;
        // There is no file at the other end that the link could go on leading to, so its text is
        // left as it was.
        row("dangling") << QStringLiteral("../elsewhere/gone.jpg") << false << true;
    }
}

// A relative link is read from the folder it lies in, so moving it changes what it leads to. With
// its old text ../elsewhere/real.jpg, a link moved to out/Frondel/pic would look for
// out/Frondel/elsewhere/real.jpg. The run has to write a new text that reaches the old file.
void TestOrganizer::relativeLinkKeepsItsFile()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    QFETCH(bool, crossFs);
    QFETCH(QString, text);
    QFETCH(bool, linkedFolder);
    QFETCH(bool, sameText);

    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src/sub"));
    fs::create_directories(f.disk("out/Frondel"));
    fs::create_directories(f.disk("elsewhere"));
    fs::create_directories(f.disk("deep/store"));
    writeFile(f.disk("elsewhere/real.jpg"), "the real picture");
    writeFile(f.disk("src/sub/real.jpg"), "the real picture");
    if (linkedFolder)
        fs::create_directory_symlink(f.disk("deep/store"), f.disk("out/Frondel/pic"));
    const fs::path linkText =
        text == QLatin1String("ABS") ? f.disk("elsewhere/real.jpg") : native(text);
    fs::create_symlink(linkText, f.disk("src/pic1.jpg"));
    writeFile(f.disk("src/pic2.jpg"), "plain");
    QVERIFY(f.sourceAndDestination());

    // With round brackets around fs::path() this line would declare a function instead of an
    // object. The braces prevent that.
    CrossDeviceFileSystem cross{fs::path()};
    const OrganizeReport report = crossFs ? f.organize(cross) : f.organize();
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.moved, 2);
    const fs::path moved = f.disk("out/Frondel/pic/pic1.jpg");
    QVERIFY(fs::is_symlink(moved));
    // symlink_status looks at the name itself. A plain exists() follows the link and would report
    // a dangling link left at the source as gone.
    QVERIFY(!fs::exists(fs::symlink_status(f.disk("src/pic1.jpg"))));
    const fs::path newText = fs::read_symlink(moved);
    if (sameText) {
        QCOMPARE(newText, linkText);
        return;
    }
    QVERIFY2(newText.is_relative(), newText.string().c_str());
    QCOMPARE(readFile(moved), std::string("the real picture"));
    const fs::path real = text.startsWith(QLatin1String("sub")) ? f.disk("src/sub/real.jpg")
                                                                : f.disk("elsewhere/real.jpg");
    // Both real.jpg files have the same content, so reading through the link can not tell them
    // apart. equivalent() compares the files themselves and shows that the link leads to the right
    // one.
    QVERIFY(fs::equivalent(moved, real));
}

void TestOrganizer::linkToAMovedSibling_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<QString>("text");    // of src/pic1.jpg
    QTest::addColumn<QString>("leadsTo"); // under out/Frondel afterwards

    for (const bool cross : {false, true}) {
        const QString fsName =
            cross ? QStringLiteral("across file systems: ") : QStringLiteral("same file system: ");
        QTest::newRow(qPrintable(fsName + QStringLiteral("same group")))
            << cross << QStringLiteral("pic2.jpg") << QStringLiteral("pic/pic2.jpg");
        QTest::newRow(qPrintable(fsName + QStringLiteral("another group")))
            << cross << QStringLiteral("dog1.jpg") << QStringLiteral("dog/dog1.jpg");
        QTest::newRow(qPrintable(fsName + QStringLiteral("by a way through its folder")))
            << cross << QStringLiteral("../src/./dog2.jpg") << QStringLiteral("dog/dog2.jpg");
        // Read from src, this goes up, into out, up again and back into src, so it ends at the
        // sibling dog2.jpg. The run must recognise that file as one it moves, though the text
        // looks nothing like its plain name.
        QTest::newRow(qPrintable(fsName + QStringLiteral("by a way with \"..\" after a name")))
            << cross << QStringLiteral("../out/../src/dog2.jpg") << QStringLiteral("dog/dog2.jpg");
    }
}

// The file the link leads to moves in the same run. The new text must therefore name the place it
// moves to, not the one it leaves: from the folder pic, ../dog/dog1.jpg would reach the moved
// dog1.jpg.
void TestOrganizer::linkToAMovedSibling()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    QFETCH(bool, crossFs);
    QFETCH(QString, text);
    QFETCH(QString, leadsTo);

    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    for (const char *name : {"pic2.jpg", "dog1.jpg", "dog2.jpg"})
        writeFile(f.disk("src") / name, name);
    fs::create_symlink(native(text), f.disk("src/pic1.jpg"));
    QVERIFY(f.sourceAndDestination());

    CrossDeviceFileSystem cross{fs::path()};
    const OrganizeReport report = crossFs ? f.organize(cross) : f.organize();
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    // The three plain files and the link itself. The link counts as a file of the group "pic",
    // next to pic2.jpg.
    QCOMPARE(report.moved, 4);
    QVERIFY(entries(f.disk("src")).isEmpty());
    const fs::path link = f.disk("out/Frondel/pic/pic1.jpg");
    QVERIFY(fs::is_symlink(link));
    QVERIFY2(fs::read_symlink(link).is_relative(), fs::read_symlink(link).string().c_str());
    // exists() follows the link, so a link that still leads to the emptied source folder fails
    // here.
    QVERIFY(fs::exists(link));
    QVERIFY(fs::equivalent(link, f.disk(QStringLiteral("out/Frondel/") + leadsTo)));
}

void TestOrganizer::linkLoopIsNoVanishedFile_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::newRow("same file system") << false;
    QTest::newRow("across file systems") << true;
}

// Two links that lead to each other are there, though they lead nowhere.
void TestOrganizer::linkLoopIsNoVanishedFile()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    QFETCH(bool, crossFs);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    writeFile(f.disk("src/pic1.jpg"), "plain");
    // Following either link never reaches a file, so a test that follows links would take both for
    // missing and skip them. The run has to look at the link itself.
    fs::create_symlink("loop2.jpg", f.disk("src/loop1.jpg"));
    fs::create_symlink("loop1.jpg", f.disk("src/loop2.jpg"));
    QVERIFY(f.sourceAndDestination());

    CrossDeviceFileSystem cross{fs::path()};
    const OrganizeReport report = crossFs ? f.organize(cross) : f.organize();
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.skipped, 0);
    QCOMPARE(report.moved, 3);
    QVERIFY(entries(f.disk("src")).isEmpty());
    // Both links land in the same folder, where each still finds the other under its bare name, so
    // their texts stay as they were.
    QCOMPARE(fs::read_symlink(f.disk("out/Frondel/loop/loop1.jpg")), fs::path("loop2.jpg"));
    QCOMPARE(fs::read_symlink(f.disk("out/Frondel/loop/loop2.jpg")), fs::path("loop1.jpg"));
}

void TestOrganizer::groupFolderMayBeALink()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel"));
    fs::create_directories(f.disk("store"));
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    // The run finds a link to a folder at the group folder's path. It has to move the files
    // through it into "store" and leave the link in place, not refuse it or put a real folder
    // there.
    fs::create_directory_symlink(f.disk("store"), f.disk("out/Frondel/pic"));
    writeFile(f.disk("src/pic1.jpg"), "1");
    writeFile(f.disk("src/pic2.jpg"), "2");
    QVERIFY(f.sourceAndDestination());

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.failed, 0);
    QVERIFY(fs::is_symlink(f.disk("out/Frondel/pic")));
    QCOMPARE(entries(f.disk("store")), (QStringList{"pic1.jpg", "pic2.jpg"}));
}

void TestOrganizer::linkedFolderIsListedMatchedAndUsed()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    // A link to a folder under the root is a group folder to the listing, to single matching
    // and to the run alike; a dangling link is none of these.
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel"));
    fs::create_directories(f.disk("store"));
    writeFile(f.disk("store/old.jpg"), "old");
    fs::create_directory_symlink(f.disk("store"), f.disk("out/Frondel/pic"));
    // Leads to nothing, so it must neither show as a destination row nor draw cat.jpg to it. Its
    // name is chosen to equal the key of that file.
    fs::create_symlink(f.disk("nowhere"), f.disk("out/Frondel/cat"));
    writeFile(f.disk("src/cat.jpg"), "cat");
    writeFile(f.disk("src/dog1.jpg"), "dog1");
    writeFile(f.disk("src/dog2.jpg"), "dog2");
    writeFile(f.disk("src/pic.jpg"), "pic");
    QVERIFY(f.sourceAndDestination());
    // The count is taken through the link: the one file is old.jpg in "store".
    QCOMPARE(f.destRows(), QStringList{"pic=1"});
    QCOMPARE(f.files.row(0).group, QStringLiteral("Alown")); // cat.jpg: the link dangles
    QCOMPARE(f.files.row(3).group, QStringLiteral("pic"));   // pic.jpg: matched to the link

    const OrganizeReport report = f.organize();
    QCOMPARE(report.failed, 0);
    QCOMPARE(report.moved, 4);
    QCOMPARE(entries(f.disk("store")), (QStringList{"old.jpg", "pic.jpg"}));
    // "pic" has gained pic.jpg next to old.jpg. The dangling "cat" still has no row after the run,
    // and cat.jpg is the one file in "Alown".
    QCOMPARE(f.destRows(), (QStringList{"Alown=1", "dog=2", "pic=2"}));
    QVERIFY(fs::is_symlink(f.disk("out/Frondel/pic")));
    // is_symlink looks at the entry itself, so this holds although the link leads nowhere. The run
    // has neither removed nor replaced it.
    QVERIFY(fs::is_symlink(f.disk("out/Frondel/cat")));
}

void TestOrganizer::failuresAreNamedOnce()
{
    // Seven files fail for one reason and two for another: each reason is told once, with
    // its count, in the message and in the account; the details name every file.
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel"));
    writeFile(f.disk("out/Frondel/a"), "blocks group a");
    writeFile(f.disk("out/Frondel/b"), "blocks group b");
    for (int i = 1; i <= 7; ++i)
        writeFile(f.disk(QStringLiteral("src/a%1.jpg").arg(i)), std::to_string(i));
    writeFile(f.disk("src/b1.jpg"), "b1");
    writeFile(f.disk("src/b2.jpg"), "b2");
    QVERIFY(f.sourceAndDestination());

    const OrganizeReport report = f.organize();
    QCOMPARE(report.failed, 9);
    QCOMPARE(report.failures.size(), 9);
    // Runs parallel to failures: the entry at one position is the bare reason of the failure at
    // the same position, which has the file name and a colon in front of it.
    QCOMPARE(report.failureReasons.size(), 9);
    const QString a =
        QStringLiteral("folder \"a\" can not be created: a file of that name is in the way");
    const QString b =
        QStringLiteral("folder \"b\" can not be created: a file of that name is in the way");
    QCOMPARE(report.failures[0], QStringLiteral("a1.jpg: ") + a);
    QCOMPARE(report.failureReasons[0], a);

    // The message names at most the first three files of the seven and counts the rest, 7 - 3 = 4.
    // The two files of the other reason are both named.
    QCOMPARE(f.sink.messages.size(), 1);
    QCOMPARE(f.sink.messages[0].text,
             QStringLiteral("9 files could not be moved:\n7 files: %1 (a1.jpg, a2.jpg, a3.jpg and "
                            "4 more)\n2 files: %2 (b1.jpg, b2.jpg)")
                 .arg(a, b));
    // The account gives the reasons with their counts but no file names. Those are left to the
    // details, which list each file on a line of its own under its reason.
    QCOMPARE(accountSummary(report),
             QStringLiteral("Moved 0 files into 0 folders. 9 failed: 7 %1, 2 %2.").arg(a, b));
    QStringList details{QStringLiteral("7 files: ") + a};
    for (int i = 1; i <= 7; ++i)
        details << QStringLiteral("    a%1.jpg").arg(i);
    details << QStringLiteral("2 files: ") + b << QStringLiteral("    b1.jpg")
            << QStringLiteral("    b2.jpg");
    QCOMPARE(accountDetails(report), details);
    QCOMPARE(f.listed().size(), 9);

    // One reason alone is named in the account as it is; a reason of one file keeps its name.
    OrganizeReport one;
    one.failed = 2;
    one.failures = QStringList{"x.jpg: the disk is full", "y.jpg: the disk is full"};
    one.failureReasons = QStringList{"the disk is full", "the disk is full"};
    QCOMPARE(accountSummary(one), QStringLiteral("Moved 0 files into 0 folders. 2 failed: the disk "
                                                 "is full."));
    // The reason is appended to the second list as well, to keep both lists in step. As it belongs
    // to a single file, the text repeats that file's own line instead of a count.
    one.failures.append(QStringLiteral("z.jpg: Permission denied"));
    one.failureReasons.append(QStringLiteral("Permission denied"));
    one.failed = 3;
    QCOMPARE(failureText(one), QStringLiteral("3 files could not be moved:\n2 files: the disk is "
                                              "full (x.jpg, y.jpg)\nz.jpg: Permission denied"));
}

void TestOrganizer::staleTemporariesOfPreparedFolders()
{
    // Copies a killed run left in the group folders; only folders of this run are cleaned.
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel/pic"));
    fs::create_directories(f.disk("out/Frondel/other"));
    // Lies in the folder this run moves into, so it has to be gone afterwards. The listing below
    // also shows names that begin with a dot, as the other folder proves, so a leftover would be
    // seen.
    writeFile(f.disk("out/Frondel/pic/.frondel-Aa0000.part"), "half a picture");
    writeFile(f.disk("out/Frondel/other/.frondel-Bb1111.part"), "not this run's");
    writeFile(f.disk("src/pic1.jpg"), "1");
    writeFile(f.disk("src/pic2.jpg"), "2");
    QVERIFY(f.sourceAndDestination());

    // Forces the copy path, on which the run makes temporary files of its own. None of those may
    // remain in "pic" either.
    CrossDeviceFileSystem cross{fs::path()};
    const OrganizeReport report = f.organize(cross);
    QCOMPARE(report.moved, 2);
    QCOMPARE(entries(f.disk("out/Frondel/pic")), (QStringList{"pic1.jpg", "pic2.jpg"}));
    QCOMPARE(entries(f.disk("out/Frondel/other")), QStringList{".frondel-Bb1111.part"});
}

// Another program makes something at a folder's name between the test and the mkdir.
class RacingFileSystem : public FileSystem
{
public:
    explicit RacingFileSystem(QString what) : m_what(std::move(what)) {}
    // Puts something at the path first and then lets the real createFolder run, which so finds the
    // name taken. For the link, three steps up from out/Frondel/pic lead to the temporary folder,
    // where "store" lies. Any text other than the two compared here makes a plain file.
    bool createFolder(const fs::path &p, QString *error) override
    {
        if (m_what == QLatin1String("folder"))
            fs::create_directory(p);
        else if (m_what == QLatin1String("link to a folder"))
            fs::create_directory_symlink(p.parent_path().parent_path().parent_path() / "store", p);
        else
            writeFile(p, "in the way");
        return FileSystem::createFolder(p, error);
    }

private:
    QString m_what;
};

void TestOrganizer::folderMadeMeanwhile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("accepted");
    // What counts is whether the thing found at the path can serve as a folder. A folder or a link
    // to one is used as if the run had made it, while a plain file makes the group fail.
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("link to a folder") << "link to a folder" << true;
    QTest::newRow("plain file") << "file" << false;
}

void TestOrganizer::folderMadeMeanwhile()
{
    QFETCH(QString, what);
    QFETCH(bool, accepted);
#ifdef Q_OS_WIN
    if (what == QLatin1String("link to a folder"))
        QSKIP("symbolic links need extra rights on Windows");
#endif
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    // The root is there already, so the folder the run still has to make is "pic", and that is
    // where the other program gets in first.
    fs::create_directories(f.disk("out/Frondel"));
    fs::create_directories(f.disk("store"));
    writeFile(f.disk("src/pic1.jpg"), "1");
    writeFile(f.disk("src/pic2.jpg"), "2");
    QVERIFY(f.sourceAndDestination());

    RacingFileSystem racing(what);
    const OrganizeReport report = f.organize(racing);
    if (!accepted) {
        QCOMPARE(report.failed, 2);
        QCOMPARE(entries(f.disk("src")), (QStringList{"pic1.jpg", "pic2.jpg"}));
        return;
    }
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.moved, 2);
    // For the link this listing goes through it and shows the files that arrived in "store".
    QCOMPARE(entries(f.disk("out/Frondel/pic")), (QStringList{"pic1.jpg", "pic2.jpg"}));
    QVERIFY(entries(f.disk("src")).isEmpty());
}
#ifdef Q_OS_WIN
void TestOrganizer::refusedGroupsStayAndAreReported()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    // The digits are cut from the names to get the group: "con 1.jpg" gives "con " with a space,
    // and "con01.jpg" gives "con" without one. So there are two groups, and each has to be refused
    // on its own.
    const QStringList refused = {"con 1.jpg", "con 2.jpg", "con01.jpg", "con02.jpg"};
    const QStringList trimmed = {"Family Reunion - 01.jpg", "Family Reunion - 02.jpg"};
    for (const QString &n : refused + trimmed)
        writeFile(f.disk("src/" + n), n.toStdString());
    writeFile(f.disk("src/beach01.jpg"), "b1");
    writeFile(f.disk("src/beach02.jpg"), "b2");
    QVERIFY(f.sourceAndDestination());
    f.sink.messages.clear();

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 4);
    QCOMPARE(report.failed, 4);
    // Windows would make "con" and "con " the device: neither is made, and the files stay
    // where they were. "Family Reunion - " is stored without its space, as Windows does.
    QCOMPARE(entries(f.disk("out/Frondel")), (QStringList{"Family Reunion -", "beach"}));
    QCOMPARE(entries(f.disk("out/Frondel/Family Reunion -")), trimmed);
    // Sorted by character code so that the order does not depend on how the names were written
    // down above.
    QStringList byCode = refused;
    byCode.sort();
    QCOMPARE(entries(f.disk("src")), byCode);
    QCOMPARE(f.listed(), byCode);
    QCOMPARE(report.failures.size(), 4);
    for (const QString &n : refused)
        QVERIFY2(report.failures.join(u'\n').contains(n), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(f.sink.messages.size(), 1);
    QVERIFY(f.sink.messages[0].text.startsWith(QLatin1String("4 files could not be moved:")));
    QVERIFY2(f.sink.messages[0].text.contains(QStringLiteral("\u201Ccon\u201D")),
             qPrintable(f.sink.messages[0].text));
    // The quotation marks make the space at the end visible, so the user can tell this group from
    // the other one in the message.
    QVERIFY2(f.sink.messages[0].text.contains(QStringLiteral("\u201Ccon \u201D")),
             qPrintable(f.sink.messages[0].text));
}

// The program compares names exactly on Windows too; it is Windows' file system that ignores
// case, and the destination list shows the folders as they are on disk.
void TestOrganizer::exactNamesOnACaseBlindDisk()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("out/Frondel/Beach"));
    fs::create_directories(f.disk("out/Frondel/Cat"));
    writeFile(f.disk("out/Frondel/Beach/beach10.jpg"), "b10");
    writeFile(f.disk("out/Frondel/Cat/Cat9.jpg"), "c9");
    const QStringList names = {"Beach01.jpg", "Beach02.jpg", "beach03.jpg", "beach04.jpg",
                               "cat.jpg"};
    f.writeNamed("src", names);
    QVERIFY(f.sourceAndDestination());
    QCOMPARE(f.dest.folderNames(), (QStringList{"Beach", "Cat"}));

    // Two groups that differ in case; cat.jpg's key "cat" is not the folder "Cat".
    QStringList groups;
    // Records the groups before the run, to show that "Beach" and "beach" were two groups in the
    // list and were brought together only on disk.
    for (const FileRow &r : f.files.rows())
        groups << r.fileName + u'=' + r.group;
    QCOMPARE(groups, (QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach03.jpg=beach",
                                  "beach04.jpg=beach", "cat.jpg=Alown"}));

    const OrganizeReport report = f.organize();
    QCOMPARE(report.moved, 5);
    QCOMPARE(report.failed, 0);
    // Windows puts both groups into the folder that was there, and cat.jpg into Alown.
    QCOMPARE(entries(f.disk("out/Frondel")), (QStringList{"Alown", "Beach", "Cat"}));
    QCOMPARE(
        entries(f.disk("out/Frondel/Beach")),
        (QStringList{"Beach01.jpg", "Beach02.jpg", "beach03.jpg", "beach04.jpg", "beach10.jpg"}));
    QCOMPARE(entries(f.disk("out/Frondel/Alown")), QStringList{"cat.jpg"});
    QCOMPARE(entries(f.disk("out/Frondel/Cat")), QStringList{"Cat9.jpg"});
    // "Beach" held beach10.jpg and received two files from each of the two groups, 1 + 2 + 2 = 5.
    // "Cat" still has just the file it had before.
    QCOMPARE(f.destRows(), (QStringList{"Alown=1", "Beach=5", "Cat=1"}));
    QVERIFY(entries(f.disk("src")).isEmpty());
}
#endif

// Another program changes the folders while the run moves: at the first move it renames a
// folder away and puts another one (or a link to one) at its path.
class SwappingFileSystem : public FileSystem
{
public:
    // Runs just before the first rename, when the run has already listed the source and prepared
    // the folder it moves into. An empty function means that nothing happens.
    std::function<void()> swap;
    // Once, after a rename of the name given.
    fs::path afterName;
    std::function<void()> after;
    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        // exchange empties the member before the function is called, so the change is made once
        // and not again at the next rename.
        if (swap)
            std::exchange(swap, nullptr)();
        const int err = FileSystem::renameNoReplace(from, to);
        // Only a rename that succeeded sets it off, so the old name is certain to be free at that
        // moment and something new can be put there.
        if (err == 0 && after && from.path().filename() == afterName)
            std::exchange(after, nullptr)();
        return err;
    }
};

void TestOrganizer::changedAfterListing_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("listed name now a folder") << "folder";
    QTest::newRow("listed name now a folder, the name taken again as it moves")
        << "folder, name taken";
    QTest::newRow("source folder swapped during the run") << "source";
    QTest::newRow("group folder swapped for a link during the run") << "group";
}

// The run works in the folders it listed and prepared: a folder swapped in under a listed
// file's name is not moved, and neither another source folder nor a link put in a group
// folder's place meanwhile takes part.
void TestOrganizer::changedAfterListing()
{
    QFETCH(QString, change);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.makeFolders({"src", "out"});
    fs::create_directories(f.disk("elsewhere"));
    f.writeNamed("src", {"a1.jpg", "a2.jpg", "a3.jpg"});
    QVERIFY(f.sourceAndDestination());

#ifdef Q_OS_WIN
    if (!change.startsWith(QLatin1String("folder")))
        QSKIP("the Windows build names every entry by its whole path; it holds no folders open");
#endif
    SwappingFileSystem fsys;
    if (change.startsWith(QLatin1String("folder"))) {
        fs::remove(f.disk("src/a2.jpg"));
        fs::create_directory(f.disk("src/a2.jpg"));
        // The folder is not empty, so the test can see whether its content survives being met
        // under the name of a listed file.
        writeFile(f.disk("src/a2.jpg/inside.jpg"), "inside");
        if (change.endsWith(QLatin1String("taken"))) {
            fsys.afterName = "a2.jpg";
            // Takes the old name again right after the entry has left it. The run can then no
            // longer put the folder back without destroying the new file.
            fsys.after = [&] { writeFile(f.disk("src/a2.jpg"), "new"); };
        }
    } else if (change == QLatin1String("source")) {
        // Renames the listed folder away and puts another at its path with the same file names but
        // other content. The contents tell afterwards which of the two folders the run took its
        // files from.
        fsys.swap = [&] {
            fs::rename(f.disk("src"), f.disk("src-away"));
            fs::create_directory(f.disk("src"));
            for (const char *n : {"a1.jpg", "a2.jpg", "a3.jpg"})
                writeFile(f.disk(QStringLiteral("src/") + n), "not listed");
        };
    } else {
        fsys.swap = [&] {
            // The group folder must exist by the first rename, or this step would throw. The link
            // in its place would lead later files to "elsewhere" if the run used the path again.
            fs::rename(f.disk("out/Frondel/a"), f.disk("out/Frondel/a-away"));
            fs::create_directory_symlink(f.disk("elsewhere"), f.disk("out/Frondel/a"));
        };
    }
    const OrganizeReport report = f.organize(fsys);

    if (change == QLatin1String("folder")) {
        QCOMPARE(report.moved, 2);
        QCOMPARE(report.failed, 1);
        QVERIFY2(report.failures.value(0).startsWith(QStringLiteral("a2.jpg: ")),
                 qPrintable(report.failures.value(0)));
        // The folder is back at its source with its content, while the two real files around it
        // were moved.
        QCOMPARE(readFile(f.disk("src/a2.jpg/inside.jpg")), std::string("inside"));
        QCOMPARE(entries(f.disk("out/Frondel/a")), (QStringList{"a1.jpg", "a3.jpg"}));
        return;
    }
    if (change == QLatin1String("folder, name taken")) {
        // Neither is lost: the folder stays where it went, and the failure names it there.
        QCOMPARE(report.moved, 2);
        QCOMPARE(report.failed, 1);
        const QString there = QDir::toNativeSeparators(displayName(f.disk("out/Frondel/a/a2.jpg")));
        QVERIFY2(report.failures.value(0).contains(there), qPrintable(report.failures.value(0)));
        QCOMPARE(readFile(f.disk("out/Frondel/a/a2.jpg/inside.jpg")), std::string("inside"));
        QCOMPARE(readFile(f.disk("src/a2.jpg")), std::string("new"));
        return;
    }
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.moved, 3);
    // The run goes on in the folder it prepared, even under a new name. When the group was
    // swapped, the files are therefore in "a-away" and not behind the link at "a".
    const fs::path group =
        f.disk(change == QLatin1String("group") ? "out/Frondel/a-away" : "out/Frondel/a");
    QCOMPARE(entries(group), (QStringList{"a1.jpg", "a2.jpg", "a3.jpg"}));
    // The listed files hold their own names as content and the ones put in later hold "not
    // listed", so this tells the two source folders apart although the file names are equal.
    QCOMPARE(contents(group), (std::multiset<std::string>{"a1.jpg", "a2.jpg", "a3.jpg"}));
    QVERIFY(entries(f.disk("elsewhere")).isEmpty());
    if (change == QLatin1String("source")) {
        QVERIFY(entries(f.disk("src-away")).isEmpty());
        QCOMPARE(contents(f.disk("src")),
                 (std::multiset<std::string>{"not listed", "not listed", "not listed"}));
    }
}

// Makes a main() with a QCoreApplication, so the tests need no display. The included .moc holds
// the code for Q_OBJECT, which is needed here because the class is defined in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestOrganizer)
#include "tst_organizer.moc"
