// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browserlisting.h"
#include "browsers/filebrowsermodel.h"
#include "destination.h"
#include "filelist.h"
#include "filesystem.h"
#include "lists/destlistmodel.h"
#include "lists/filelistmodel.h"
#include "messagesink.h"
#include "modelcolumn.h"
#include "nativepath.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class NoMessages : public MessageSink
{
public:
    void showMessage(const QString &text, const QString &) override { texts << text; }
    QStringList texts;
};

} // namespace

// What the lists show of names that are not valid UTF-8: the replacement character, while the
// rows keep the exact text that leads back to the bytes.
class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void invalidBytesShowAsReplacement();
    void fileBrowserListsInTheBackground();
};

// The browser's rows come from a listing on another thread: the newest request wins, another
// folder shows empty until its rows come, and a re-read keeps the rows shown until then.
void TestModels::fileBrowserListsInTheBackground()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path a = nativePath(tmp.path()) / "a";
    const fs::path b = nativePath(tmp.path()) / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    for (const char *name : {"a2.jpg", "A1.jpg", "a3.jpg"})
        std::ofstream(a / name) << "a";
    std::ofstream(b / "b1.jpg") << "b";

    FileBrowserModel browser;
    QSignalSpy listed(&browser, &FileBrowserModel::listed);
    // a's listing is superseded before it comes: only b's rows are ever shown.
    browser.setPath(a);
    QVERIFY(browser.listing());
    QCOMPARE(browser.rowCount(), 0);
    browser.setPath(b);
    QCOMPARE(browser.enumerator().nativePath(), browserForm(b));
    QVERIFY(testing::waitForListing(&browser));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(testing::column(&browser, 0), QStringList{"b1.jpg"});
    // Nothing older comes in later.
    QTest::qWait(100);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(testing::column(&browser, 0), QStringList{"b1.jpg"});

    // Sorted as the enumerator sorts, whatever thread read it.
    browser.setPath(a);
    QCOMPARE(browser.rowCount(), 0);
    QVERIFY(testing::waitForListing(&browser));
    QCOMPARE(testing::column(&browser, 0), (QStringList{"A1.jpg", "a2.jpg", "a3.jpg"}));

    // Read again (the same folder set again too): the old rows stay until the new ones come.
    std::ofstream(a / "a0.jpg") << "a";
    browser.setPath(a);
    QVERIFY(browser.listing());
    QCOMPARE(browser.rowCount(), 3);
    QVERIFY(testing::waitForListing(&browser));
    QCOMPARE(testing::column(&browser, 0), (QStringList{"a0.jpg", "A1.jpg", "a2.jpg", "a3.jpg"}));

    // A listing handed over (read elsewhere, as a run does) is shown at once and supersedes
    // a re-read on its way.
    FileEnumerator fresh;
    fresh.setPath(a);
    std::ofstream(a / "a9.jpg") << "a";
    QVERIFY(fresh.refresh());
    fs::remove(a / "a9.jpg");
    browser.refresh();
    browser.refresh(&fresh);
    QVERIFY(!browser.listing());
    QCOMPARE(browser.rowCount(), 5);
    QTest::qWait(100);
    QCOMPARE(browser.rowCount(), 5);

    // A folder that is gone lists nothing, and says it is done.
    fs::remove_all(b);
    browser.setPath(b);
    QVERIFY(testing::waitForListing(&browser));
    QCOMPARE(browser.rowCount(), 0);
}

void TestModels::invalidBytesShowAsReplacement()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no invalid bytes");
#else
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = nativePath(tmp.path());
    const fs::path src = dir / "src";
    fs::create_directories(src);
    fs::create_directories(dir / "out" / "Frondel" / "d\xe9");
    std::ofstream(src / "caf\xe9"
                        "1.jpg")
        << "1";
    std::ofstream(src / "caf\xe9"
                        "2.jpg")
        << "2";
    const QString shown = QStringLiteral("caf\uFFFD");

    FileBrowserModel browser;
    browser.setPath(src);
    QVERIFY(testing::waitForListing(&browser));
    QCOMPARE(browser.rowCount(), 2);
    QCOMPARE(browser.data(browser.index(0)).toString(), shown + QStringLiteral("1.jpg"));

    FileList files;
    files.setSource(displayName(src), src);
    const FileEnumerator &e = browser.enumerator();
    files.LoadFileList(e.names(), e.natives(), e.path(), {});
    FileListModel fileModel(files);
    QCOMPARE(fileModel.rowCount(), 2);
    QCOMPARE(fileModel.data(fileModel.index(0, 0)).toString(), shown + QStringLiteral("1.jpg"));
    QCOMPARE(fileModel.data(fileModel.index(0, 2)).toString(), shown);
    QCOMPARE(fileModel.data(fileModel.index(0, 0), Qt::ToolTipRole).toString(),
             shown + QStringLiteral("1.jpg"));
    // The row itself keeps the escaped byte: its group names the folder "caf\xe9".
    QCOMPARE(nativePath(files.row(0).group).native(), std::string("caf\xe9"));

    Destination dest(realFileSystem());
    NoMessages messages;
    QVERIFY(dest.SetDestination(displayName(dir / "out"), dir / "out", messages));
    DestListModel destModel(dest);
    QCOMPARE(destModel.rowCount(), 1);
    QCOMPARE(destModel.data(destModel.index(0, 0)).toString(), QStringLiteral("d\uFFFD"));
    QCOMPARE(dest.rows()[0].folderName, QStringLiteral("d") + QChar(0xDCE9));

    std::error_code ec;
    fs::remove_all(dir, ec);
#endif
}

QTEST_MAIN(TestModels)
#include "tst_models.moc"
