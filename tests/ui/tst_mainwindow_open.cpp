// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window: opening files and folders with the shell, the destination list's in-place edit,
// and the keys that reach the lists and browsers.
#include "mainwindowtest.h"

// Checks what the window asks the shell to open, and which keys and clicks lead there. A test
// creates files under m_src or folders under m_dest, loads them with source() or destination(),
// acts on a view or calls its handler, and then reads the requests that m_shell keeps in opens.
// Setting openResult to false on the same object makes later requests fail. The remaining tests
// cover what must not lead to an opening, the in-place edit that shares the destination list's
// clicks, and F5 in the browsers.
class tst_MainWindowOpen : public QObject, public MainWindowTest
{
    Q_OBJECT

private slots:
    // Qt Test calls only slots that this class's own meta-object lists, so the fixture's three
    // functions are passed on by hand.
    void initTestCase() { MainWindowTest::initTestCase(); }
    void init() { MainWindowTest::init(); }
    void cleanup() { MainWindowTest::cleanup(); }

    void openActions_data();
    void openActions();
    void openDoesNothingWithoutRows();
    void openDoesNothingWithoutSelection();
    void openFailureIsNotedQuietly();
    void destinationOpenAndInPlaceEdit();
    void doubleClickStartsNoEdit();
    void keysReachTheControl();
    void refreshKeys_data();
    void refreshKeys();
};

// Modifiers held with Enter or a double-click must make no difference: openActions expects the
// same requests for each of the four rows.
void tst_MainWindowOpen::openActions_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("plain") << Qt::KeyboardModifiers();
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("control") << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier);
}

void tst_MainWindowOpen::openActions()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    touch(m_src + QStringLiteral("/a1.jpg"));
    // The space and the # would be altered if the name passed through a URL, so finding it intact
    // in the target shows that it travels as a plain file name.
    touch(m_src + QStringLiteral("/b 2#.jpg"));
    source(m_src);

    // Enter in the file list opens the selected row's file in its path column's folder.
    selectRows(lsvMain(), {1});
    QTest::keyClick(lsvMain(), Qt::Key_Return, modifiers);
    QCOMPARE(m_shell->opens.size(), 1);
    // takeFirst() also empties the record, so the next check for a size of 1 counts the next
    // action alone.
    ShellCall c = m_shell->opens.takeFirst();
    QCOMPARE(c.owner, m_window.get());
    QCOMPARE(c.verb, QStringLiteral("open"));
    // For a file the target is the bare name, and its folder is passed separately as the
    // directory.
    QCOMPARE(c.target, fs::path("b 2#.jpg"));
    QVERIFY(c.parameters.isEmpty());
    QCOMPARE(c.directory, fs::path(m_src.toStdString()));
    QCOMPARE(c.showCmd, 1);
    QTest::keyClick(lsvMain(), Qt::Key_Enter, modifiers); // the keypad's Enter
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, fs::path("b 2#.jpg"));

    // A double-click opens the row it lands on.
    doubleClickRow(lsvMain(), 0);
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, fs::path("a1.jpg"));

    // The file browser: its current file, in its folder.
    File1()->setCurrentIndex(File1()->model()->index(1, 0));
    const QRect r = File1()->visualRect(File1()->model()->index(1, 0));
    QTest::mouseDClick(File1()->viewport(), Qt::LeftButton, modifiers, r.center());
    QCOMPARE(m_shell->opens.size(), 1);
    c = m_shell->opens.takeFirst();
    QCOMPARE(c.target, fs::path("b 2#.jpg"));
    QCOMPARE(c.directory, fs::path(m_src.toStdString()));
    QCOMPARE(c.owner, m_window.get());
    QCOMPARE(c.showCmd, 1);
}

void tst_MainWindowOpen::openDoesNothingWithoutRows()
{
    source(m_src); // an empty folder
    QCOMPARE(lsvMain()->model()->rowCount(), 0);
    destination(m_dest);
    QCOMPARE(trvOutDir()->model()->rowCount(), 0);
    QTest::keyClick(lsvMain(), Qt::Key_Return);
    QTest::keyClick(trvOutDir(), Qt::Key_Return);
    QTest::mouseDClick(lsvMain()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseDClick(trvOutDir()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // A view reports a double-click only when it lands on an item, so the clicks above on empty
    // viewports need not reach these handlers. Calling them directly shows that they cope with an
    // empty list themselves.
    m_window->lsvMain_DblClick();
    m_window->trvOutDir_DblClick();
    QVERIFY(m_shell->opens.isEmpty());
}

void tst_MainWindowOpen::openDoesNothingWithoutSelection()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    mk(QStringLiteral("out/Frondel/x"));
    source(m_src);
    destination(m_dest);
    // Loading leaves a row selected, so the selection has to be cleared by hand. clearSelection()
    // does not touch the current index, so a handler that went by the current row would still open
    // something here.
    lsvMain()->selectionModel()->clearSelection();
    trvOutDir()->selectionModel()->clearSelection();
    QTest::keyClick(lsvMain(), Qt::Key_Return);
    QTest::keyClick(trvOutDir(), Qt::Key_Return);
    m_window->lsvMain_DblClick();
    m_window->trvOutDir_DblClick();
    QVERIFY(m_shell->opens.isEmpty());
}

// A failed opening puts the full path in the status bar and raises no message, while a successful
// one leaves the bar empty.
void tst_MainWindowOpen::openFailureIsNotedQuietly()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    mk(QStringLiteral("out/Frondel/Alown"));
    source(m_src);
    destination(m_dest);
    auto *bar = control<QStatusBar>("stbMain");
    m_window->lsvMain_DblClick();
    QVERIFY(bar->currentMessage().isEmpty());

    m_shell->openResult = false;
    m_window->lsvMain_DblClick();
    QVERIFY2(
        bar->currentMessage().contains(QDir::toNativeSeparators(m_src + QStringLiteral("/a1.jpg"))),
        qPrintable(bar->currentMessage()));
    m_window->trvOutDir_DblClick();
    QVERIFY2(bar->currentMessage().contains(
                 QDir::toNativeSeparators(m_dest + QStringLiteral("/Frondel/Alown"))),
             qPrintable(bar->currentMessage()));
    // Failed requests are recorded as well: one success and two failures make 3.
    QCOMPARE(m_shell->opens.size(), 3);
    QVERIFY(m_messages->messages.isEmpty());
}

// The text a row shows and the folder it stands for are kept apart. The edit changes the model's
// text, while folderName, and with it the target of the next opening, stays beach.
void tst_MainWindowOpen::destinationOpenAndInPlaceEdit()
{
    touch(m_src + QStringLiteral("/single.jpg"));
    mk(QStringLiteral("out/Frondel/Alown"));
    mk(QStringLiteral("out/Frondel/beach"));
    source(m_src);
    destination(m_dest);
    QCOMPARE(column(trvOutDir()->model(), 0), (QStringList{"Alown", "beach"}));
    // The rows are the subfolders of Frondel inside the chosen folder. DestRoot() is that path
    // with its closing separator, which is why a folder name can be appended to it directly below.
    const fs::path root = fs::path(m_dest.toStdString()) / "Frondel";

    doubleClickRow(trvOutDir(), 0);
    QCOMPARE(m_shell->opens.size(), 1);
    ShellCall c = m_shell->opens.takeFirst();
    QCOMPARE(QString::fromStdString(c.target.string()),
             m_window->destination().DestRoot() + QStringLiteral("Alown"));
    // For a folder the target is the full path and the directory repeats it, unlike the bare name
    // used for a file.
    QCOMPARE(c.directory, c.target);
    QCOMPARE(c.verb, QStringLiteral("open"));
    QCOMPARE(c.showCmd, 1);

    trvOutDir()->setCurrentIndex(trvOutDir()->model()->index(1, 0));
    QTest::keyClick(trvOutDir(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, root / "beach");

    // F2 edits the shown text only: the folder, the row and what opens stay as they were.
    QApplication::setActiveWindow(m_window.get());
    trvOutDir()->setFocus();
    QTest::keyClick(trvOutDir(), Qt::Key_F2);
    // indexWidget() is asked for the open editor first, and the focused widget is the fallback. If
    // that turns out to be the list itself, no editor was opened and the check below fails.
    QWidget *editor = trvOutDir()->indexWidget(trvOutDir()->currentIndex());
    if (!editor)
        editor = QApplication::focusWidget();
    QVERIFY(editor && editor != trvOutDir());
    // Selects the old text, so that typing replaces it instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after the key has been handled.
    QTRY_COMPARE(trvOutDir()->model()->index(1, 0).data().toString(), QStringLiteral("renamed"));
    QCOMPARE(m_window->destination().rows()[1].folderName, QStringLiteral("beach"));
    QVERIFY(fs::is_directory(root / "beach"));
    QVERIFY(!fs::exists(root / "renamed"));
    m_window->trvOutDir_DblClick();
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, root / "beach");
}

// Qt holds back the edit that a click on a selected row begins until the double-click interval is
// over, in case a second click follows. Hence the polling for the editor and the waits before and
// after the double-click.
void tst_MainWindowOpen::doubleClickStartsNoEdit()
{
    mk(QStringLiteral("out/Frondel/Alown"));
    destination(m_dest);
    // A condition for the rest: a click on an unselected row would only select it and begin no
    // edit.
    QVERIFY(trvOutDir()->selectionModel()->isRowSelected(0));
    const QModelIndex first = trvOutDir()->model()->index(0, 0);
    const QPoint at = trvOutDir()->visualRect(first).center();
    // A click on the selected row begins the in-place edit...
    QTest::mouseClick(trvOutDir()->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(trvOutDir()->indexWidget(first));
    QTest::keyClick(trvOutDir()->indexWidget(first), Qt::Key_Escape);
    QTRY_VERIFY(!trvOutDir()->indexWidget(first));
    QVERIFY(m_shell->opens.isEmpty());
    // Without this pause the next press could pair up with the single click above and count as its
    // second half.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // ...a double-click on it opens the folder, and no edit follows its first click.
    doubleClickRow(trvOutDir(), 0);
    QCOMPARE(m_shell->opens.size(), 1);
    // Waits longer than the interval, so an edit still pending from the first click would have
    // opened by now.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QVERIFY(!trvOutDir()->indexWidget(trvOutDir()->model()->index(0, 0)));
    QCOMPARE(trvOutDir()->model()->index(0, 0).data().toString(), QStringLiteral("Alown"));
}

// Handling Enter must not swallow the keys the views need. Down moves the current row from 0 to 1,
// Enter then opens that row, and End in the file browser goes to the last of three rows, index 2.
void tst_MainWindowOpen::keysReachTheControl()
{
    for (const char *name : {"a1.jpg", "b1.jpg", "c1.jpg"})
        touch(m_src + '/' + name);
    source(m_src);
    QCOMPARE(lsvMain()->currentIndex().row(), 0);
    QTest::keyClick(lsvMain(), Qt::Key_Down);
    QCOMPARE(lsvMain()->currentIndex().row(), 1);
    QTest::keyClick(lsvMain(), Qt::Key_Return);
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, fs::path("b1.jpg"));
    File1()->setCurrentIndex(File1()->model()->index(0, 0));
    QTest::keyClick(File1(), Qt::Key_End);
    QCOMPARE(File1()->currentIndex().row(), 2);
}

void tst_MainWindowOpen::refreshKeys_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F5 in the folder browser") << QStringLiteral("Dir1") << Qt::KeyboardModifiers();
    QTest::newRow("Shift+F5 in the folder browser")
        << QStringLiteral("Dir1") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("F5 in the file browser") << QStringLiteral("File1") << Qt::KeyboardModifiers();
}

void tst_MainWindowOpen::refreshKeys()
{
    QFETCH(QString, control);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    touch(m_src + QStringLiteral("/a1.jpg"));
    QVERIFY(m_window->setFolderBrowserFolder(m_src));
    source(m_src);
    touch(m_src + QStringLiteral("/b1.jpg"));
    // b1.jpg was added after the browser was filled. Seeing one row here first is what lets the
    // two rows further down be put down to the key.
    QCOMPARE(File1()->model()->rowCount(), 1);

    // The fetched string is also called control and hides the fixture's helper of that name in
    // this function, so the widget is looked up with findChild.
    QWidget *target = m_window->findChild<QWidget *>(control);
    QTest::keyClick(target, Qt::Key_F5, modifiers);
    // The listing may still be filling when the key click returns, so the rows are compared only
    // after this wait.
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(column(File1()->model(), 0), (QStringList{"a1.jpg", "b1.jpg"}));
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
    // The file list is left as it was.
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"a1.jpg"});

    // F5 does nothing in the list views.
    QTest::keyClick(lsvMain(), Qt::Key_F5);
    QTest::keyClick(trvOutDir(), Qt::Key_F5);
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"a1.jpg"});
}

QTEST_MAIN(tst_MainWindowOpen)
#include "tst_mainwindow_open.moc"
