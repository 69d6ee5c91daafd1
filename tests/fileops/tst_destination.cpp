// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "destination.h"
#include "fakes.h"
#include "filesystem.h"
#include "messagesink.h"
#ifndef Q_OS_WIN
#include "ordinaryuser.h"
#endif

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace testing;

// Rows as "name=count", in list order.
static QStringList rowsOf(const Destination &dest)
{
    // fileCount is text and can be empty, so a row without a count comes out as "name=", different
    // from "name=0".
    QStringList out;
    for (const DestRow &r : dest.rows())
        out << r.folderName + u'=' + r.fileCount;
    return out;
}

// A file system whose folder creation always fails, as on a read-only medium.
class ReadOnlyFileSystem : public FileSystem
{
public:
    // Fails without touching the disk. The caller may pass no error string, so it is tested before
    // the text is written.
    bool createFolder(const std::filesystem::path &, QString *error) override
    {
        ++attempts;
        if (error)
            *error = QStringLiteral("Read-only file system");
        return false;
    }
    // Lets a test see that creation was tried, and how often.
    int attempts = 0;
};

// Every test that touches the disk works in a temporary folder of its own, so none depends on what
// another left behind.
class TestDestination : public QObject
{
    Q_OBJECT

private slots:
    void destRootFor_data();
    void destRootFor();
    void createsMissingRoot();
    void listsExistingRootUnchanged();
    void unsortedRowsKeepFileSystemOrder();
    void sortingPlacesRows();
    void countsSortAsNumbers();
    void lowerCaseFolderIsAnotherFolder();
    void commandOnRootItself();
    void nameInTheWay_data();
    void nameInTheWay();
    void linkToFolderIsUsed();
    void rootCannotBeCreated();
    void rootMadeMeanwhile();
    void rootCannotBeRead();
    void noParentYieldsNothing();
    void unreadableFolderAsOrdinaryUser();
};

// The root always ends in one separator, whether or not the parent already does.
void TestDestination::destRootFor_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("root");

    QTest::newRow("root folder") << "/"
                                 << "/Frondel/";
    QTest::newRow("folder") << "/pics"
                            << "/pics/Frondel/";
    QTest::newRow("folder ending in separator") << "/pics/"
                                                << "/pics/Frondel/";
    QTest::newRow("nested folder") << "/home/me/pics"
                                   << "/home/me/pics/Frondel/";
    // A parent that is itself called Frondel gets no special treatment; the name is added again.
    QTest::newRow("root's own Frondel") << "/Frondel"
                                        << "/Frondel/Frondel/";
}

void TestDestination::destRootFor()
{
    QFETCH(QString, parent);
    QFETCH(QString, root);
    // Written with "/"; the Windows build works with "\\".
    QCOMPARE(Destination::destRootFor(QDir::toNativeSeparators(parent)),
             QDir::toNativeSeparators(root));
}

void TestDestination::createsMissingRoot()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    RecordingSink sink;
    Destination dest(realFileSystem());

    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));
    // Making the root is no event for the user: no message appears when it succeeds.
    QVERIFY(sink.messages.isEmpty());
    QVERIFY(dest.usable());
    // The parent is kept as it was given, while the root made from it ends in a separator.
    QCOMPARE(dest.DestParent(), QDir::toNativeSeparators(tmp.path()));
    QCOMPARE(dest.DestRoot(), QDir::toNativeSeparators(tmp.path() + QStringLiteral("/Frondel/")));
#ifdef Q_OS_WIN // std::filesystem::equivalent cannot tell files apart on MinGW's runtime
    // Canonical paths are compared, so that two spellings of one folder count as equal.
    QCOMPARE(QFileInfo(QString::fromStdWString(dest.destRootNative().native())).canonicalFilePath(),
             QFileInfo(tmp.path() + QStringLiteral("/Frondel")).canonicalFilePath());
#else
    // Compares the folders themselves and not their spelling, so a link in the path of the
    // temporary folder does no harm.
    QVERIFY(std::filesystem::equivalent(dest.destRootNative(), native(tmp.path()) / "Frondel"));
#endif
    QVERIFY(std::filesystem::is_directory(native(tmp.path()) / "Frondel"));
    // The root is the only thing made in the parent.
    QCOMPARE(entries(native(tmp.path())), QStringList{QStringLiteral("Frondel")});
    QCOMPARE(dest.count(), 0); // an empty root lists nothing
}

void TestDestination::listsExistingRootUnchanged()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Filled before the first SetDestination, which must then list the root it finds and not make
    // or change anything.
    const auto root = native(tmp.path()) / "Frondel";
    std::filesystem::create_directories(root / "beach" / "deeper");
    writeFile(root / "beach" / "b1.jpg", "1");
    writeFile(root / "beach" / "b2.jpg", "2");
    writeFile(root / "beach" / "b3.jpg", "3");
    writeFile(root / "beach" / ".thumbs", "hidden, not counted");
    // A leading dot hides a name on POSIX systems but not on Windows, so the name alone would not
    // do.
    hide(root / "beach" / ".thumbs");
    // beach now holds five files in all, but only b1 to b3 count: .thumbs is hidden and this one
    // lies a level deeper.
    writeFile(root / "beach" / "deeper" / "inner.jpg", "sub-folders' files are not counted");
    std::filesystem::create_directory(root / "empty");
    // Folders are not files: with two of them inside, the count is still 0.
    std::filesystem::create_directories(root / "onlyfolders" / "one");
    std::filesystem::create_directories(root / "onlyfolders" / "two");
    // A hidden folder gives no row, even with a file in it.
    std::filesystem::create_directory(root / ".hidden");
    writeFile(root / ".hidden" / "x.jpg", "x");
    hide(root / ".hidden");
    writeFile(root / "loose.jpg", "plain files in the root give no row");
    // Taken before the destination exists, to show that listing leaves the whole tree as it was.
    const auto before = snapshot(native(tmp.path()));

    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));
    QVERIFY(sink.messages.isEmpty());

    QStringList rows = rowsOf(dest);
    // The rows come in the file system's order, which differs between machines, so they are sorted
    // before the comparison.
    rows.sort();
    const QStringList expected{QStringLiteral("beach=3"), QStringLiteral("empty=0"),
                               QStringLiteral("onlyfolders=0")};
    QCOMPARE(rows, expected);
    for (const DestRow &r : dest.rows())
        QVERIFY(std::filesystem::is_directory(dest.destRootNative() / r.nativeName));
    QVERIFY(snapshot(native(tmp.path())) == before);

    // The same command again rebuilds the same list and changes nothing on disk.
    const QStringList first = rowsOf(dest);
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));
    QCOMPARE(rowsOf(dest), first);
    QVERIFY(snapshot(native(tmp.path())) == before);
    QVERIFY(sink.messages.isEmpty());
}

void TestDestination::unsortedRowsKeepFileSystemOrder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto root = native(tmp.path()) / "Frondel";
    std::filesystem::create_directory(root);
    // Mixed case and no alphabetical order, so that a sort of either kind would be likely to show.
    for (const char *name : {"kiwi", "Apple", "mango", "banana", "Zebra", "cherry", "date", "fig"})
        std::filesystem::create_directory(root / name);

    // The order of a directory_iterator is unspecified, so the test reads it instead of assuming
    // one. It holds as long as the folder does not change between the two readings.
    QStringList diskOrder;
    for (const auto &e : std::filesystem::directory_iterator(root))
        diskOrder << QString::fromStdString(e.path().filename().string());

    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));
    QCOMPARE(dest.folderNames(), diskOrder);
}

void TestDestination::sortingPlacesRows()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto root = native(tmp.path()) / "Frondel";
    // The three folders end with the counts A=2, b=0 and c=1: by name the order is A, b, c, by
    // falling count A, c, b.
    std::filesystem::create_directories(root / "b");
    std::filesystem::create_directories(root / "A");
    std::filesystem::create_directories(root / "c");
    // Name order and count order differ, so a sort by the wrong column shows.
    for (int i = 0; i < 2; ++i)
        writeFile(root / "A" / ("f" + std::to_string(i)), "x");
    writeFile(root / "c" / "f", "x");

    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));

    // Column 0 is the folder's name. Sorting has to be on as well; the column alone does not order
    // the rows.
    dest.setSortColumn(0);
    dest.setSorted(true);
    QCOMPARE(rowsOf(dest), (QStringList{"A=2", "b=0", "c=1"}));

    // Rows added while sorting is on take their place in the order.
    dest.appendGroupRow(QStringLiteral("B"));
    dest.appendGroupRow(QStringLiteral("a"));
    // Case only decides between equal names: plain character order would give A, B, a, b, c. B was
    // added after b was listed and still stands before it, so its place does not come from the
    // time it was added.
    QCOMPARE(dest.folderNames(), (QStringList{"A", "a", "B", "b", "c"}));

    // A click on the "File(s)" header sorts by the count, descending first.
    dest.clear();
    QVERIFY(dest.ListDestinationFolders(sink));
    dest.columnClick(2);
    QCOMPARE(rowsOf(dest), (QStringList{"A=2", "c=1", "b=0"}));

    // With sorting off, a rebuild comes in the file system's order again.
    dest.setSorted(false);
    dest.clear();
    QVERIFY(dest.ListDestinationFolders(sink));
    QStringList diskOrder;
    for (const auto &e : std::filesystem::directory_iterator(root))
        diskOrder << QString::fromStdString(e.path().filename().string());
    QCOMPARE(dest.folderNames(), diskOrder);
}

void TestDestination::countsSortAsNumbers()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto root = native(tmp.path()) / "Frondel";
    // As text these would sort 10, 2, 9.
    const std::pair<const char *, int> folders[] = {{"ten", 10}, {"two", 2}, {"nine", 9}};
    for (const auto &[name, files] : folders) {
        std::filesystem::create_directories(root / name);
        for (int i = 0; i < files; ++i)
            writeFile(root / name / ("f" + std::to_string(i)), "x");
    }
    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(tmp.path(), native(tmp.path()), sink));

    // The first click on the column sorts downwards and the next click turns the order round.
    dest.columnClick(2); // descending
    QCOMPARE(rowsOf(dest), (QStringList{"ten=10", "nine=9", "two=2"}));
    dest.columnClick(2);
    QCOMPARE(rowsOf(dest), (QStringList{"two=2", "nine=9", "ten=10"}));
    // A group row of a running organize run has no count yet and comes first.
    dest.appendGroupRow(QStringLiteral("new"));
    QCOMPARE(rowsOf(dest), (QStringList{"new=", "two=2", "nine=9", "ten=10"}));
}

void TestDestination::lowerCaseFolderIsAnotherFolder()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names ignore case: there \"frondel\" is the root");
#endif
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto parent = native(tmp.path());
    // Differs from the root's name in its first letter only. With case respected, the real root
    // must be made beside it.
    std::filesystem::create_directories(parent / "frondel" / "cats");
    writeFile(parent / "frondel" / "cats" / "c.jpg", "c");

    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), parent, sink));
    QVERIFY(std::filesystem::is_directory(parent / "Frondel"));
    QCOMPARE(dest.count(), 0); // "frondel" is not the root here
    // The similar folder keeps its content and lends none of it to the list.
    QCOMPARE(entries(parent / "frondel"), QStringList{QStringLiteral("cats")});
}

void TestDestination::commandOnRootItself()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));

    // The old root, here without its closing separator, becomes the new parent.
    const QString oldRoot = QDir::toNativeSeparators(tmp.path() + QStringLiteral("/Frondel"));
    // The same object is used again: parent and root from the first call must both be replaced,
    // which gives a Frondel inside Frondel.
    QVERIFY(dest.SetDestination(oldRoot, native(oldRoot), sink));
    QCOMPARE(dest.DestParent(), oldRoot);
    QCOMPARE(dest.DestRoot(), QDir::toNativeSeparators(oldRoot + QStringLiteral("/Frondel/")));
    QVERIFY(std::filesystem::is_directory(native(oldRoot) / "Frondel"));
    QCOMPARE(dest.count(), 0);
    QVERIFY(sink.messages.isEmpty());
}

// Both cases leave a name that is taken but is no folder.
void TestDestination::nameInTheWay_data()
{
    QTest::addColumn<bool>("asLink");
    QTest::newRow("plain file") << false;
    QTest::newRow("link to nothing") << true;
}

void TestDestination::nameInTheWay()
{
    QFETCH(bool, asLink);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto parent = native(tmp.path());
#ifdef Q_OS_WIN
    if (asLink)
        QSKIP("symbolic links need extra rights on Windows");
#endif
    // A test that follows links finds nothing behind this one and takes the name for free. The
    // link itself has to be seen for the message to say that something is in the way.
    if (asLink)
        std::filesystem::create_symlink(parent / "missing", parent / "Frondel");
    else
        writeFile(parent / "Frondel", "not a folder");
    // Whatever holds the name must survive: it is neither deleted nor replaced to make room.
    const auto before = snapshot(parent);

    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(!dest.SetDestination(QDir::toNativeSeparators(tmp.path()), parent, sink));
    QCOMPARE(sink.messages.size(), 1);
    QCOMPARE(sink.messages[0].title, QStringLiteral("Oops ..."));
    // The message has to name the full path, so that the user can find the thing in the way.
    QVERIFY2(sink.messages[0].text.contains(
                 QDir::toNativeSeparators(tmp.path() + QStringLiteral("/Frondel"))),
             qPrintable(sink.messages[0].text));
    QVERIFY(sink.messages[0].text.contains(QStringLiteral("in the way")));
    // After a failure the object must look as if it had no destination: not usable, both forms of
    // the root empty and no rows.
    QVERIFY(!dest.usable());
    // No root is named: the list's header and the toolbar's rule see none.
    QVERIFY(dest.DestRoot().isEmpty());
    QVERIFY(dest.destRootNative().empty());
    QCOMPARE(dest.count(), 0);
    QVERIFY(snapshot(parent) == before);

    // Later listings yield nothing and say nothing more.
    QVERIFY(!dest.ListDestinationFolders(sink));
    QCOMPARE(dest.count(), 0);
    QCOMPARE(sink.messages.size(), 1);
    QVERIFY(snapshot(parent) == before);
}

void TestDestination::linkToFolderIsUsed()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto parent = native(tmp.path());
    std::filesystem::create_directories(parent / "store" / "cats");
    writeFile(parent / "store" / "cats" / "c.jpg", "c");
#ifdef Q_OS_WIN
    QSKIP("symbolic links need extra rights on Windows");
#endif
    // The root's name is a link, but one that leads to a folder; unlike the dangling link in
    // nameInTheWay it is accepted.
    std::filesystem::create_directory_symlink(parent / "store", parent / "Frondel");

    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), parent, sink));
    QVERIFY(sink.messages.isEmpty());
    // The row and its count come from the folder behind the link.
    QCOMPARE(rowsOf(dest), QStringList{QStringLiteral("cats=1")});
    // The link is still a link and was not replaced by a real folder.
    QVERIFY(std::filesystem::is_symlink(parent / "Frondel"));
}

void TestDestination::rootMadeMeanwhile()
{
    // Another program makes the root between the test and the mkdir.
    class Racing : public FileSystem
    {
    public:
        bool createFolder(const std::filesystem::path &p, QString *error) override
        {
            std::filesystem::create_directory(p);
            std::filesystem::create_directory(p / "cats");
            return FileSystem::createFolder(p, error);
        }
    } racing;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    RecordingSink sink;
    Destination dest(racing);
    // What counts is that a folder is there in the end, not who made it, so this succeeds without
    // a message.
    QVERIFY(dest.SetDestination(tmp.path(), native(tmp.path()), sink));
    QVERIFY(sink.messages.isEmpty());
    QVERIFY(dest.usable());
    // The row "cats" shows that the other program's folder was really listed and not taken for a
    // new, empty one.
    QCOMPARE(rowsOf(dest), QStringList{QStringLiteral("cats=0")});
}

void TestDestination::rootCannotBeCreated()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    ReadOnlyFileSystem readOnly;
    RecordingSink sink;
    Destination dest(readOnly);

    QVERIFY(!dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));
    // One try and no second one after the failure.
    QCOMPARE(readOnly.attempts, 1);
    QCOMPARE(sink.messages.size(), 1);
    QCOMPARE(sink.messages[0].title, QStringLiteral("Oops ..."));
    // The reason given by the file system has to reach the user inside the message.
    QVERIFY(sink.messages[0].text.contains(QStringLiteral("Read-only file system")));
    QVERIFY(!dest.usable());
    // Same state as after nameInTheWay: no root is named, so the next listing fails without a new
    // message.
    QVERIFY(dest.DestRoot().isEmpty());
    QVERIFY(!dest.ListDestinationFolders(sink));
    QCOMPARE(dest.count(), 0);
    QVERIFY(entries(native(tmp.path())).isEmpty());
}

void TestDestination::rootCannotBeRead()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    RecordingSink sink;
    Destination dest(realFileSystem());
    QVERIFY(dest.SetDestination(QDir::toNativeSeparators(tmp.path()), native(tmp.path()), sink));

    // The root vanishes behind the program's back; the next listing says so once.
    std::filesystem::remove(native(tmp.path()) / "Frondel");
    dest.clear();
    // The object still names a root at this point, so the failed reading is news and is reported,
    // unlike a listing after a failed SetDestination.
    QVERIFY(!dest.ListDestinationFolders(sink));
    QCOMPARE(dest.count(), 0);
    QCOMPARE(sink.messages.size(), 1);
    QCOMPARE(sink.messages[0].title, QStringLiteral("Oops ..."));
    QVERIFY(entries(native(tmp.path())).isEmpty()); // nothing is made again behind the user
}

void TestDestination::noParentYieldsNothing()
{
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    const QString previous = QDir::currentPath();
    // With an empty parent the root would become the relative path "Frondel", looked up in the
    // working directory. The folder made there next would then give the row "here" and show the
    // mistake.
    QVERIFY(QDir::setCurrent(cwd.path()));
    std::filesystem::create_directories(native(cwd.path()) / "Frondel" / "here");

    RecordingSink sink;
    Destination dest(realFileSystem());
    // A new object has no root yet: listing fails quietly and does not look at the working
    // directory.
    QVERIFY(!dest.ListDestinationFolders(sink));
    QCOMPARE(dest.count(), 0);
    QVERIFY(dest.DestRoot().isEmpty());

    // An empty parent is refused without a message, and the object stays without a root.
    QVERIFY(!dest.SetDestination(QString(), {}, sink));
    QVERIFY(!dest.usable());
    QVERIFY(dest.DestRoot().isEmpty());
    QVERIFY(!dest.ListDestinationFolders(sink));
    QCOMPARE(dest.count(), 0);
    QVERIFY(sink.messages.isEmpty());
    // Nothing was made in the working directory's Frondel either.
    QCOMPARE(entries(native(cwd.path()) / "Frondel"), QStringList{QStringLiteral("here")});
    // The working directory belongs to the whole process, so the later tests need the old one
    // back; it also must not stay in a folder about to be removed.
    QVERIFY(QDir::setCurrent(previous));
}

// A group folder the user may not read is still a folder of the root: it is listed, with no
// count. Root reads every folder, so the test runs as an ordinary user.
void TestDestination::unreadableFolderAsOrdinaryUser()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX permissions and users");
#else
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const std::filesystem::path parent = native(tmp.path());
    std::filesystem::create_directories(parent / "Frondel" / "locked");
    std::filesystem::create_directory(parent / "Frondel" / "open");
    writeFile(parent / "Frondel" / "open" / "a.jpg", "a");
    writeFile(parent / "Frondel" / "open" / "b.jpg", "b");
    writeFile(parent / "Frondel" / "locked" / "c.jpg", "c");
    // QTemporaryDir makes its folder for the owner alone. The ordinary user must be able to enter
    // it, or the root itself would be out of reach and not just "locked".
    QCOMPARE(chmod(parent.c_str(), 0755), 0);
    // Comes after c.jpg was written, since mode 0 closes the folder to its owner too.
    QCOMPARE(chmod((parent / "Frondel" / "locked").c_str(), 0), 0);

    // The function reports by its text: empty means passed, anything else is the failure that is
    // checked after the run.
    const OrdinaryRun run = runAsOrdinaryUser([&]() -> std::string {
        Destination dest(realFileSystem());
        RecordingSink sink;
        if (!dest.SetDestination(tmp.path(), parent, sink))
            return "the root is not usable";
        QStringList rows = rowsOf(dest);
        rows.sort();
        // "locked=" and not "locked=0": a folder that cannot be read has an unknown count, which
        // must not look like an empty folder. The readable one beside it is counted as usual.
        if (rows != QStringList{"locked=", "open=2"})
            return "rows: " + rows.join(u',').toStdString();
        return {};
    });
    // Given back before the checks below, which may leave the function. Without the rights the
    // temporary folder could not be cleared away by an ordinary user.
    chmod((parent / "Frondel" / "locked").c_str(), 0755);
    // If the run as another user did not take place, nothing was tested; the test is then skipped
    // with the reason and not counted as passed.
    if (!run.ran)
        QSKIP(qPrintable(run.failure));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
#endif
}

QTEST_GUILESS_MAIN(TestDestination)
#include "tst_destination.moc"
