// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "deletion.h"
#include "desktopshell.h"
#include "destination.h"
#include "fakes.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "filesystem.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Bytes with embedded NULs, taken over the literal's whole length.
template <size_t N> QByteArray raw(const char (&s)[N])
{
    // The array's size includes the NUL the compiler adds, which is left out here: raw("/a.jpg\0")
    // has N = 8 and gives 7 bytes, the written NUL among them. A length found by searching for a
    // NUL would stop at 6.
    return QByteArray(s, qsizetype(N - 1));
}

// Adds a shell that keeps each request to the list, session and temporary folder of ListFixture.
struct Fixture : ListFixture
{
    // With true the requested files really leave the disk, which the tests rely on when they
    // compare the list with the folder afterwards.
    RecordingShell shell{true};

    // The path text of the latest request, or empty bytes when the shell was never asked.
    QByteArray lastText() const
    {
        return shell.requests.empty() ? QByteArray() : bytes(shell.requests.back().pFrom);
    }
};

} // namespace

class TestDeletion : public QObject
{
    Q_OBJECT

private slots:
    void pathList_data();
    void pathList();
    void shellText_data();
    void shellText();
    void rowsInCurrentOrder();
    void refreshRules_data();
    void refreshRules();
    void everyRowDeleted();
    void nothingSelected();
    void askedBeforeDeleting_data();
    void askedBeforeDeleting();
};

// Each path ends in one NUL. The NULs that close the whole text are not added at this stage but by
// ShellDelete, see shellText_data.
void TestDeletion::pathList_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two files") << QByteArray("/pics") << QByteArrayList{"a.jpg", "b.jpg"}
                               << raw("/pics/a.jpg\0/pics/b.jpg\0");
    // The folder's own separator is used; a second one would give "/pics//a.jpg".
    QTest::newRow("folder ending in separator")
        << QByteArray("/pics/") << QByteArrayList{"a.jpg"} << raw("/pics/a.jpg\0");
    QTest::newRow("root folder") << QByteArray("/") << QByteArrayList{"a.jpg"} << raw("/a.jpg\0");
    QTest::newRow("nothing selected") << QByteArray("/pics") << QByteArrayList{} << QByteArray();
#ifndef Q_OS_WIN // Windows names are UTF-16 text
    // The byte 0xE9 followed by a dot is not valid UTF-8. It must arrive unchanged, since a name
    // converted to text and back would point to another file or to none.
    QTest::newRow("name not valid UTF-8")
        << QByteArray("/pics") << QByteArrayList{"caf\xe9.jpg"} << raw("/pics/caf\xe9.jpg\0");
#endif
    // A bare name would be looked up in the working directory and could hit an unrelated file, so
    // nothing is appended without a folder.
    QTest::newRow("no folder: never a bare name")
        << QByteArray() << QByteArrayList{"a.jpg"} << QByteArray();
}

void TestDeletion::pathList()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArray, expected);
    PathList list;
    for (const QByteArray &n : names)
        appendToPathList(list, fs::path(nativeText(folder)), fs::path(nativeText(n)));
    QCOMPARE(bytes(list), expected);
}

// Every element gets one NUL after it and the whole text one more at the end.
void TestDeletion::shellText_data()
{
    QTest::addColumn<QByteArrayList>("elements");
    QTest::addColumn<QByteArray>("expected");

    // Three NULs at the end: the one that closes the path b.jpg, the one after the element and the
    // one after the list.
    QTest::newRow("the callers' one element, two paths")
        << QByteArrayList{raw("/pics/a.jpg\0/pics/b.jpg\0")}
        << raw("/pics/a.jpg\0/pics/b.jpg\0\0\0");
    // An empty element still gets its NUL, and the end another, which makes two.
    QTest::newRow("the callers' one element, nothing selected")
        << QByteArrayList{QByteArray()} << raw("\0\0");
    QTest::newRow("two elements") << QByteArrayList{"x", "y"} << raw("x\0y\0\0");
    // Without an element only the closing NUL is left.
    QTest::newRow("no element") << QByteArrayList{} << raw("\0");
}

void TestDeletion::shellText()
{
    QFETCH(QByteArrayList, elements);
    QFETCH(QByteArray, expected);
    std::vector<PathList> vntFileName;
    for (const QByteArray &e : elements)
        vntFileName.push_back(nativeText(e));

    // This shell leaves the disk alone and answers 1223, a result other than zero, so that a
    // result dropped or replaced on the way would show.
    RecordingShell shell(false, 1223);
    QCOMPARE(ShellDelete(shell, vntFileName), 1223); // the shell's result is passed on
    QCOMPARE(shell.requests.size(), size_t(1));
    const ShellFileOperation &op = shell.requests[0];
    QCOMPARE(op.wFunc, 3u);
    // The whole value is compared, so any flag added to the request fails here.
    QCOMPARE(op.fFlags, 64u);
    QCOMPARE(bytes(op.pFrom), expected);
}

void TestDeletion::rowsInCurrentOrder()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    // The one group folder of the destination. After the delete c.jpg has a folder to match and
    // b.jpg has none.
    fs::create_directories(f.disk("out/Frondel/c"));
    for (const char *n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        writeFile(f.disk(QStringLiteral("src/") + n), n);
    // Reads the folder "c" into the destination's rows, against which the rebuilt list is matched
    // below.
    QVERIFY(f.dest.SetDestination(f.at("out"), f.disk("out"), f.sink));
    f.source(f.at("src"));
    f.files.columnClick(1); // by name, descending: d, c, b, a
    QCOMPARE(f.listed(), (QStringList{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));

    // The selection arrives in any order; the paths follow the rows.
    DeleteSelectedItems(f.session, f.shell, {3, 0}, f.at("src"));
    const QByteArray src = QFile::encodeName(f.at("src"));
    // In descending order d.jpg is row 0 and a.jpg row 3. The selection {3, 0} must therefore give
    // d before a, in row order and not in the order it was handed over.
    QCOMPARE(f.lastText(), src + raw("/d.jpg\0") + src + raw("/a.jpg\0\0\0"));
    QCOMPARE(entries(f.disk("src")), (QStringList{"b.jpg", "c.jpg"}));

    // Rebuilt in the list's sort order, singles matched against the destination folders.
    QCOMPARE(f.listed(), (QStringList{"c.jpg", "b.jpg"}));
    // Row 0 is c.jpg, which takes the name of the folder "c"; b.jpg finds no folder and stays with
    // FileList::Alown.
    QCOMPARE(f.files.row(0).group, QStringLiteral("c"));
    QCOMPARE(f.files.row(1).group, FileList::Alown);
}

// The result says whether the browser shows the listed folder and so has to read again. It is
// separate from the rebuild: a delete from the list always rebuilds the list, one from the browser
// only if it hit the listed folder and the list has rows.
void TestDeletion::refreshRules_data()
{
    QTest::addColumn<bool>("fromBrowser"); // the file browser's delete, else the file list's
    QTest::addColumn<QString>("browserFolder");
    QTest::addColumn<bool>("listEmpty");
    QTest::addColumn<bool>("expected"); // the function's result
    QTest::addColumn<bool>("rebuilt");  // whether the file list was read again

    QTest::newRow("list, browser on the same folder") << false << "src" << false << true << true;
    QTest::newRow("list, browser on the same folder with separator")
        << false << "src/" << false << true << true;
    // The list lost a file and is rebuilt, but the browser's folder did not change, hence false
    // with a rebuild.
    QTest::newRow("list, browser on another folder") << false << "other" << false << false << true;
    QTest::newRow("browser on the listed folder") << true << "src" << false << true << true;
    QTest::newRow("browser on the listed folder with separator")
        << true << "src/" << false << true << true;
    QTest::newRow("browser on another folder") << true << "other" << false << false << false;
    // Even on the same folder an empty list stays empty; the delete itself still happens.
    QTest::newRow("browser while the list is empty") << true << "src" << true << false << false;
}

void TestDeletion::refreshRules()
{
    QFETCH(bool, fromBrowser);
    QFETCH(QString, browserFolder);
    QFETCH(bool, listEmpty);
    QFETCH(bool, expected);
    QFETCH(bool, rebuilt);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    fs::create_directories(f.disk("other"));
    writeFile(f.disk("other/o1.jpg"), "o1");
    writeFile(f.disk("other/o2.jpg"), "o2");
    // For an empty list the files are written only after the folder was listed, so that the list
    // has no rows while the disk has files to delete.
    if (!listEmpty) {
        writeFile(f.disk("src/a.jpg"), "a");
        writeFile(f.disk("src/b.jpg"), "b");
    }
    f.source(f.at("src"));
    if (listEmpty) {
        writeFile(f.disk("src/a.jpg"), "a");
        writeFile(f.disk("src/b.jpg"), "b");
    }
    // Shows up only if the list is really read again.
    writeFile(f.disk("src/late.jpg"), "late");
    // The rows as listed without late.jpg, for the cases in which the list must stay untouched.
    const QStringList before = f.listed();

    const QString file1Path = f.at(browserFolder);
    bool result;
    QStringList gone;
    if (fromBrowser) {
        // True for both "src" and "src/". The files to delete must lie in the browser's folder, so
        // the names follow from it.
        const bool inSource = browserFolder.startsWith(QLatin1String("src"));
        const std::vector<fs::path> names = inSource ? std::vector<fs::path>{"a.jpg", "b.jpg"}
                                                     : std::vector<fs::path>{"o1.jpg", "o2.jpg"};
        result = deleteFromFileBrowser(f.session, f.shell, file1Path, native(file1Path), names);
        // The folder without its separator: "src" and "src/" must give the same path text.
        const QString folder = inSource ? QStringLiteral("src") : QStringLiteral("other");
        const QByteArray base = QFile::encodeName(f.at(folder));
        const QByteArray expectedText = base + '/' + bytes(names[0].native()) + '\0' + base + '/' +
                                        bytes(names[1].native()) + raw("\0\0\0");
        QCOMPARE(f.lastText(), expectedText);
        gone = inSource ? QStringList{"a.jpg", "b.jpg"} : QStringList{"o1.jpg", "o2.jpg"};
        for (const QString &g : gone)
            QVERIFY(!fs::exists(f.disk(folder + u'/' + g)));
    } else {
        // Row 0 is a.jpg, so b.jpg stays and a rebuilt list shows b.jpg and late.jpg.
        result = DeleteSelectedItems(f.session, f.shell, {0}, file1Path);
        QVERIFY(!fs::exists(f.disk("src/a.jpg")));
        gone << QStringLiteral("a.jpg");
    }
    QCOMPARE(result, expected);
    // Two files deleted together make one request, not one each.
    QCOMPARE(f.shell.requests.size(), size_t(1));

    if (rebuilt) {
        QCOMPARE(f.listed(), entries(f.disk("src")));
        QVERIFY(f.listed().contains(QStringLiteral("late.jpg")));
        for (const QString &g : gone)
            QVERIFY(!f.listed().contains(g));
    } else {
        // No late.jpg here: the delete in another folder, or with an empty list, did not read the
        // folder again.
        QCOMPARE(f.listed(), before);
    }
}

void TestDeletion::everyRowDeleted()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    writeFile(f.disk("src/a.jpg"), "a");
    writeFile(f.disk("src/b.jpg"), "b");
    f.source(f.at("src"));

    // The list is empty afterwards, but the browser showed those files: it must re-read.
    QVERIFY(DeleteSelectedItems(f.session, f.shell, {0, 1}, f.at("src")));
    // No row is left, so a result taken from the remaining rows would wrongly be false.
    QCOMPARE(f.files.count(), 0);
    QVERIFY(entries(f.disk("src")).isEmpty());
}

void TestDeletion::nothingSelected()
{
    Fixture f;
    QVERIFY(f.tmp.isValid());
    fs::create_directories(f.disk("src"));
    writeFile(f.disk("src/a.jpg"), "a");
    f.source(f.at("src"));
    // Written after the list was read, so its row below proves the rebuild.
    writeFile(f.disk("src/late.jpg"), "late");

    // The shell is not asked to delete nothing; rows that do not exist select nothing.
    QVERIFY(DeleteSelectedItems(f.session, f.shell, {-1, 7}, f.at("src")));
    QVERIFY(f.shell.requests.empty());
    QCOMPARE(f.listed(), (QStringList{"a.jpg", "late.jpg"})); // the rebuild still runs

    writeFile(f.disk("src/later.jpg"), "later");
    // An empty selection in the browser behaves like one in the list: no request, but the listed
    // folder is read again and the result is true.
    QVERIFY(deleteFromFileBrowser(f.session, f.shell, f.at("src"), f.disk("src"), {}));
    QVERIFY(f.shell.requests.empty());
    QCOMPARE(f.listed(), (QStringList{"a.jpg", "late.jpg", "later.jpg"}));
}

void TestDeletion::askedBeforeDeleting_data()
{
    QTest::addColumn<bool>("fromBrowser");
    QTest::newRow("rows of the list") << false;
    QTest::newRow("files of the browser") << true;
}

// The window's Delete reaches the shell as a request the shell must confirm: one that says
// the program asked already would go to the trash unasked. The real shell's question comes
// before any file is touched, and its "No" leaves every file and row.
void TestDeletion::askedBeforeDeleting()
{
#ifdef Q_OS_WIN
    // There the shell's own SHFileOperationW asks, in its own dialog, and no confirmation of
    // ours is called (tst_platform_win checks that the program's own is never asked).
    QSKIP("Windows' shell asks for itself");
#endif
    QFETCH(bool, fromBrowser);
    Fixture f;
    QVERIFY(f.tmp.isValid());
    f.writeNamed(QStringLiteral("src"), {"a.jpg", "b.jpg"});
    f.source(f.at("src"));
    QCOMPARE(f.listed(), (QStringList{"a.jpg", "b.jpg"}));

    // The answer to the question is given inside the callback, so what the test wants to know
    // about that moment is kept here and checked after the delete returns.
    std::vector<std::vector<fs::path>> asked;
    QStringList presentWhenAsked;
    // Stands in place of f.shell, whose recording asks nothing. The first callback is the question
    // and answers "No".
    DesktopShell shell(
        [&](const std::vector<fs::path> &files) {
            asked.push_back(files);
            // Reads the folder at the moment of the question; both files must still be there.
            presentWhenAsked = entries(f.disk("src"));
            return false;
        },
        [](const QString &) {});
    if (fromBrowser)
        deleteFromFileBrowser(f.session, shell, f.at("src"), f.disk("src"),
                              {fs::path("a.jpg"), fs::path("b.jpg")});
    else
        DeleteSelectedItems(f.session, shell, {0, 1}, f.at("src"));

    QCOMPARE(asked.size(), size_t(1));
    // The request carries one text with NULs between the paths; the question must get them back as
    // separate full paths, in row order.
    QCOMPARE(asked[0], (std::vector<fs::path>{f.disk("src/a.jpg"), f.disk("src/b.jpg")}));
    QCOMPARE(presentWhenAsked, (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(entries(f.disk("src")), (QStringList{"a.jpg", "b.jpg"}));
    // The refused files keep their rows, although the list may have been read again.
    QCOMPARE(f.listed(), (QStringList{"a.jpg", "b.jpg"}));
}

QTEST_GUILESS_MAIN(TestDeletion)
#include "tst_deletion.moc"
