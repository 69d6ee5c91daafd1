// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window: Delete in the file list and the file browser: the trash question, the order, and
// the counts afterwards.
#include "mainwindowtest.h"

// Presses Delete in the file list and in the file browser, then checks three things: the paths
// handed to the shell, the files left on disk, and what each view shows afterwards. Most tests
// read the calls recorded in m_shell->deletes, while the last one builds a window without that
// recorder and answers the real question box. Files created after a view was filled show whether
// that view was read again. Listings can arrive late, so the tests wait for the browser's model
// before comparing its rows.
class tst_MainWindowDelete : public QObject, public MainWindowTest
{
    Q_OBJECT

private slots:
    // Qt Test finds its slots through the meta-object of this class, so the fixture steps of the
    // plain base class are forwarded here. init and cleanup run around every data row, so each row
    // starts from a fresh fixture.
    void initTestCase() { MainWindowTest::initTestCase(); }
    void init() { MainWindowTest::init(); }
    void cleanup() { MainWindowTest::cleanup(); }

    // Qt Test pairs a slot with its table by the _data suffix; renaming one without the other
    // leaves the test without its rows.
    void deleteInFileList_data();
    void deleteInFileList();
    void deleteInFileBrowser_data();
    void deleteInFileBrowser();
    void deletionFollowsSortedOrder();
    void countsFollowDeletions();
    void trashQuestionNamesTheFiles_data();
    void trashQuestionNamesTheFiles();
    void trashQuestionAskedBeforeDeleting();
};

void tst_MainWindowDelete::deleteInFileList_data()
{
    // The column type is the flags type, not the single enum value. Qt Test checks the type of
    // each value streamed in, which is why the rows wrap even one modifier in
    // Qt::KeyboardModifiers.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("browserOnSameFolder");
    QTest::newRow("Delete, browser on the listed folder") << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+Delete, browser on the listed folder")
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Delete, browser elsewhere")
        << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Delete, browser elsewhere") << Qt::KeyboardModifiers() << false;
}

void tst_MainWindowDelete::deleteInFileList()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, browserOnSameFolder);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        touch(m_src + '/' + name);
    const QString other = mk(QStringLiteral("other"));
    touch(other + QStringLiteral("/o1.jpg"));
    source(m_src);
    browse(browserOnSameFolder ? m_src : other);
    // A file that only a re-read of the browser would show.
    touch((browserOnSameFolder ? m_src : other) + QStringLiteral("/new.jpg"));
    // Taken before the key press. With the browser elsewhere it holds one row, o1.jpg, although
    // new.jpg is already on disk; a needless re-read would make it two.
    const int browserRows = File1()->model()->rowCount();

    // Rows 0 and 2 are a.jpg and c.jpg. The gap between them shows that the selected rows are
    // deleted, not a range.
    selectRows(lsvMain(), {0, 2});
    QTest::keyClick(lsvMain(), Qt::Key_Delete, modifiers);
    QCOMPARE(m_shell->deletes.size(), 1);
    // Vectors compare element by element, so the order of the paths is checked as well as their
    // set.
    const std::vector<fs::path> expected{fs::path((m_src + "/a.jpg").toStdString()),
                                         fs::path((m_src + "/c.jpg").toStdString())};
    QCOMPARE(m_shell->deletes[0], expected);
    QVERIFY(!QFile::exists(m_src + QStringLiteral("/a.jpg")));
    QVERIFY(!QFile::exists(m_src + QStringLiteral("/c.jpg")));

    // The file list is rebuilt from the folder as it now is; the browser re-reads only when
    // it shows that folder.
    QVERIFY(waitForListing(File1()->model()));
    if (browserOnSameFolder) {
        QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"b.jpg", "d.jpg", "new.jpg"}));
        QCOMPARE(column(File1()->model(), 0), (QStringList{"b.jpg", "d.jpg", "new.jpg"}));
    } else {
        QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"b.jpg", "d.jpg"}));
        QCOMPARE(File1()->model()->rowCount(), browserRows);
    }
    // The count kept by the file data must agree with the rows shown, whichever way the list was
    // updated.
    QCOMPARE(m_window->files().count(), lsvMain()->model()->rowCount());
}

void tst_MainWindowDelete::deleteInFileBrowser_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("listOnSameFolder");
    QTest::newRow("Delete, list shows the folder") << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+Delete, list shows another folder")
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Delete, list shows the folder")
        << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
}

void tst_MainWindowDelete::deleteInFileBrowser()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, listOnSameFolder);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(m_src + '/' + name);
    const QString other = mk(QStringLiteral("other"));
    touch(other + QStringLiteral("/o1.jpg"));
    // The list is filled before later.jpg exists and the browser after it. On the same folder the
    // browser therefore starts with four rows and the list with three.
    source(listOnSameFolder ? m_src : other);
    // A file that only a rebuild of the file list would show.
    touch((listOnSameFolder ? m_src : other) + QStringLiteral("/later.jpg"));
    browse(m_src);
    QCOMPARE(File1()->model()->rowCount(), listOnSameFolder ? 4 : 3);
    const QStringList listBefore = column(lsvMain()->model(), 0);

    // Every selected name, not only the current one.
    File1()->selectionModel()->select(File1()->model()->index(0, 0), QItemSelectionModel::Select);
    File1()->selectionModel()->select(File1()->model()->index(1, 0), QItemSelectionModel::Select);
    // NoUpdate moves the current row without touching the selection; a selecting flag could drop
    // row 0 and leave one file to delete.
    File1()->selectionModel()->setCurrentIndex(File1()->model()->index(1, 0),
                                               QItemSelectionModel::NoUpdate);
    QTest::keyClick(File1(), Qt::Key_Delete, modifiers);
    QCOMPARE(m_shell->deletes.size(), 1);
    const std::vector<fs::path> expected{fs::path((m_src + "/a.jpg").toStdString()),
                                         fs::path((m_src + "/b.jpg").toStdString())};
    QCOMPARE(m_shell->deletes[0], expected);

    // The browser always re-reads; the file list only when it lists the browser's folder.
    QVERIFY(waitForListing(File1()->model()));
    QStringList browser = column(File1()->model(), 0);
    if (listOnSameFolder) {
        QCOMPARE(browser, (QStringList{"c.jpg", "later.jpg"}));
        QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c.jpg", "later.jpg"}));
    } else {
        QCOMPARE(browser, QStringList{"c.jpg"});
        // The list still shows only o1.jpg. Had it been rebuilt, later.jpg would have joined it.
        QCOMPARE(column(lsvMain()->model(), 0), listBefore);
    }
}

void tst_MainWindowDelete::deletionFollowsSortedOrder()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(m_src + '/' + name);
    source(m_src);
    clickHeader(lsvMain(), 0); // descending
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    // After the sort, rows 0 and 2 are c.jpg and a.jpg, so the shell must receive c before a: the
    // order on screen counts, not the order by name.
    selectRows(lsvMain(), {0, 2});
    QTest::keyClick(lsvMain(), Qt::Key_Delete);
    QCOMPARE(m_shell->deletes.size(), 1);
    const std::vector<fs::path> expected{fs::path((m_src + "/c.jpg").toStdString()),
                                         fs::path((m_src + "/a.jpg").toStdString())};
    QCOMPARE(m_shell->deletes[0], expected);
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"b.jpg"});
}

void tst_MainWindowDelete::countsFollowDeletions()
{
    for (const char *name : {"a1.jpg", "a2.jpg", "b1.jpg"})
        touch(m_src + '/' + name);
    const QString beach = mk(QStringLiteral("out/Frondel/beach"));
    for (const char *name : {"beach1.jpg", "beach2.jpg", "beach3.jpg"})
        touch(beach + '/' + name);
    source(m_src);
    destination(m_dest);
    QCOMPARE(panel(2), QStringLiteral("Source files: 3"));
    // Column 1 of the destination tree holds the number of files in each group folder, here the
    // three beach pictures.
    QCOMPARE(column(trvOutDir()->model(), 1), QStringList{"3"});

    // Delete in the file list: the source count follows at once.
    selectRows(lsvMain(), {0, 1});
    QTest::keyClick(lsvMain(), Qt::Key_Delete);
    QCOMPARE(m_window->files().count(), 1);
    QCOMPARE(panel(2), QStringLiteral("Source files: 1"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));

    // Delete in the file browser inside a group folder: that folder's count follows.
    browse(beach);
    // Selects beach1.jpg without making it the current row, so the deletion has to work from the
    // selection.
    File1()->selectionModel()->select(File1()->model()->index(0, 0), QItemSelectionModel::Select);
    QTest::keyClick(File1(), Qt::Key_Delete);
    // The recorder adds up over the whole test: one call from the list and one from the browser.
    QCOMPARE(m_shell->deletes.size(), 2);
    QCOMPARE(column(trvOutDir()->model(), 1), QStringList{"2"});
    QCOMPARE(panel(2), QStringLiteral("Source files: 1"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));
}

void tst_MainWindowDelete::trashQuestionNamesTheFiles_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("names");
    // A single file is named together with its folder; several files are listed by name only.
    QTest::newRow("one file") << 1 << "Delete File"
                              << "Are you sure you want to move this file to the trash?"
                              << "f0.jpg\nin /pics";
    QTest::newRow("three files") << 3 << "Delete Multiple Items"
                                 << "Are you sure you want to move these 3 items to the trash?"
                                 << "f0.jpg\nf1.jpg\nf2.jpg";
    // At most five names are spelled out: for eight files f0 to f4 appear and the remaining 8 - 5
    // = 3 are only counted.
    QTest::newRow("eight files, five named")
        << 8 << "Delete Multiple Items"
        << "Are you sure you want to move these 8 items to the trash?"
        << "f0.jpg\nf1.jpg\nf2.jpg\nf3.jpg\nf4.jpg\n... and 3 more";
}

void tst_MainWindowDelete::trashQuestionNamesTheFiles()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, names);
    std::vector<fs::path> files;
    // The paths are only put together, never created on disk, so the wording is checked from the
    // paths alone.
    for (int i = 0; i < count; ++i)
        files.push_back(fs::path("/pics") / ("f" + std::to_string(i) + ".jpg"));
    const TrashQuestion q = trashQuestion(files);
    QCOMPARE(q.title, title);
    QCOMPARE(q.text, text);
    QCOMPARE(q.names, names);
}

void tst_MainWindowDelete::trashQuestionAskedBeforeDeleting()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the shell asks (SHFileOperationW with FOF_ALLOWUNDO), not the program");
#endif
    // The window's own shell, answered "No" when it asks.
    touch(m_src + QStringLiteral("/a1.jpg"));
    touch(m_src + QStringLiteral("/b1.jpg"));
    // Replaces the fixture's window, so it must come before source() and the selection, which act
    // on the current window. Only the message recorder is passed on.
    m_window = std::make_unique<frmlist>(nullptr, m_messages.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    source(m_src);
    selectRows(lsvMain(), {1});
    QString asked;
    // The question box runs its own event loop inside the key press, so the answer has to be
    // queued beforehand; otherwise keyClick would wait for a click that never comes.
    QTimer::singleShot(0, this, [&asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Without a box, asked stays empty and the comparison below fails instead of a null
        // pointer being used.
        if (!box)
            return;
        asked = box->windowTitle() + '|' + box->text() + '|' + box->informativeText();
        box->button(QMessageBox::No)->click();
    });
    QTest::keyClick(lsvMain(), Qt::Key_Delete);
    QCOMPARE(asked, QStringLiteral("Delete File|Are you sure you want to move this file to the "
                                   "trash?|b1.jpg\nin ") +
                        m_src);
    // "No" must leave both the file and its row in place.
    QVERIFY(QFile::exists(m_src + QStringLiteral("/b1.jpg")));
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"a1.jpg", "b1.jpg"}));
}

QTEST_MAIN(tst_MainWindowDelete)
#include "tst_mainwindow_delete.moc"
