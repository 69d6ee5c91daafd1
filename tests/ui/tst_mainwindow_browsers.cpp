// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window: the drive picker, folder tree and file browser: how they follow each other, the
// tree's scroll and a folder that went away, and drives read afresh.
#include "mainwindowtest.h"

class tst_MainWindowBrowsers : public QObject, public MainWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowTest::initTestCase(); }
    void init() { MainWindowTest::init(); }
    void cleanup() { MainWindowTest::cleanup(); }

    void browserChain();
    void folderTreeStaysWhereTheUserScrolled();
    void folderTreeKeepsAFolderThatWentAway();
    void folderTreeReadAgainAfterARun();
    void drivePickerReadsAfreshWhenOpened();
    void driveWithoutMedium();
};

void tst_MainWindowBrowsers::browserChain()
{
    const QString sub = mk(QStringLiteral("pics/sub"));
    touch(sub + QStringLiteral("/s1.jpg"));
    touch(m_src + QStringLiteral("/p1.jpg"));
    source(m_src);

    // The folder browser moves the file browser, and nothing else.
    QVERIFY(m_window->setFolderBrowserFolder(sub));
    QCOMPARE(m_window->folderBrowserPath(), sub);
    QCOMPARE(m_window->fileBrowserPath(), sub);
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(column(File1()->model(), 0), QStringList{"s1.jpg"});

    // So does a folder picked in the tree itself.
    const QModelIndex parent = Dir1()->currentIndex().parent();
    QVERIFY(parent.isValid());
    Dir1()->setCurrentIndex(parent);
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(column(File1()->model(), 0), QStringList{"p1.jpg"});

    QCOMPARE(m_window->files().SourcePath(), withSep(m_src));
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"p1.jpg"});
    QVERIFY(m_window->destination().DestRoot().isEmpty());

    // A second drive: picking it moves both browsers there; picking the first drive again
    // returns to the folder it was left in.
    const QString volume = mk(QStringLiteral("volume"));
    touch(volume + QStringLiteral("/v1.jpg"));
    m_window->setDriveList({systemDrive(), volume});
    auto *drive = control<QComboBox>("Drive1");
    QCOMPARE(m_window->drivePath(), systemDrive());
    drive->setCurrentIndex(1);
    QCOMPARE(m_window->folderBrowserPath(), volume);
    QCOMPARE(m_window->fileBrowserPath(), volume);
    drive->setCurrentIndex(0);
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"p1.jpg"});
}

void tst_MainWindowBrowsers::folderTreeStaysWhereTheUserScrolled()
{
    // More folders than the tree shows, the current one far down among them.
    for (int i = 0; i < 60; ++i)
        mk(QStringLiteral("tree/d%1").arg(i, 2, 10, QLatin1Char('0')));
    const QString tree = QDir::toNativeSeparators(m_tmp->filePath(QStringLiteral("tree")));
    const auto folder = [&tree](const char *name) {
        return tree + QDir::separator() + QLatin1String(name);
    };
    QAbstractItemModel *model = Dir1()->model();
    QVERIFY(m_window->setFolderBrowserFolder(folder("d55")));
    QScrollBar *bar = Dir1()->verticalScrollBar();
    const auto currentInSight = [this] {
        const QRect r = Dir1()->visualRect(Dir1()->currentIndex());
        return r.isValid() && r.top() >= 0 && r.bottom() <= Dir1()->viewport()->height();
    };
    // The program set the folder: the view follows it while the tree fills in.
    QTRY_VERIFY(model->rowCount(Dir1()->currentIndex().parent()) == 60);
    QTRY_VERIFY(currentInSight());
    QVERIFY(bar->value() > 0);

    // The user scrolls to the top; then a folder changes in a watched folder and the watcher
    // re-reads it.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(bar->value(), 0);
    QSignalSpy reread(model, SIGNAL(folderListed(QModelIndex)));
    mk(QStringLiteral("tree/changed"));
    QVERIFY(reread.wait(10000));
    QTest::qWait(200);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_window->folderBrowserPath(), folder("d55"));

    // A folder the program sets is brought into view again.
    QVERIFY(m_window->setFolderBrowserFolder(folder("d50")));
    QTRY_VERIFY(currentInSight());
    QVERIFY(bar->value() > 0);
}

void tst_MainWindowBrowsers::folderTreeKeepsAFolderThatWentAway()
{
    // The folder shown, between two siblings, is moved away in a shell.
    mk(QStringLiteral("tree/a"));
    const QString b = mk(QStringLiteral("tree/b"));
    mk(QStringLiteral("tree/c"));
    touch(b + QStringLiteral("/b1.jpg"));
    QVERIFY(m_window->setFolderBrowserFolder(b));
    QTRY_COMPARE(Dir1()->model()->rowCount(Dir1()->currentIndex().parent()), 3);
    QVERIFY(waitForListing(File1()->model())); // Windows would refuse the rename meanwhile
    const QString away = QDir::toNativeSeparators(m_tmp->filePath(QStringLiteral("away")));
    QVERIFY(QDir().rename(b, away));

    // The tree marks it and stays on it; neither browser goes to a sibling.
    QTRY_COMPARE(Dir1()->currentIndex().data().toString(), QStringLiteral("b (gone)"));
    QCOMPARE(m_window->folderBrowserPath(), b);
    QCOMPARE(m_window->fileBrowserPath(), b);
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(File1()->model()->rowCount(), 0);
    // "Source" there says so and lists nothing.
    click("tbrMain", 1);
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY(m_messages->messages[0].text.contains(b));
    QCOMPARE(lsvMain()->model()->rowCount(), 0);

    // Back in its place, it is a folder like any other again.
    QVERIFY(QDir().rename(away, b));
    QTRY_COMPARE(Dir1()->currentIndex().data().toString(), QStringLiteral("b"));
    QCOMPARE(m_window->folderBrowserPath(), b);
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(column(File1()->model(), 0), QStringList{"b1.jpg"});
}

void tst_MainWindowBrowsers::folderTreeReadAgainAfterARun()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    touch(m_src + QStringLiteral("/a2.jpg"));
    source(m_src);
    destination(m_dest);
    // The user opens the destination root in the tree.
    const QAbstractItemModel *model = Dir1()->model();
    const auto frondel = [&] {
        const QModelIndex current = Dir1()->currentIndex();
        for (int r = 0; r < model->rowCount(current); ++r) {
            if (model->index(r, 0, current).data().toString() == QLatin1String("Frondel"))
                return model->index(r, 0, current);
        }
        return QModelIndex();
    };
    QTRY_VERIFY(frondel().isValid());
    Dir1()->expand(frondel());
    QTRY_VERIFY(!model->hasChildren(frondel()));

    // The run's group folder shows there after the run, and the folder is followed again.
    click("tbrMain", 3);
    QVERIFY(QFile::exists(m_dest + QStringLiteral("/Frondel/a/a1.jpg")));
    QTRY_COMPARE(model->rowCount(frondel()), 1);
    QCOMPARE(model->index(0, 0, frondel()).data().toString(), QStringLiteral("a"));
    QVERIFY(QDir().mkpath(m_dest + QStringLiteral("/Frondel/later")));
    QTRY_COMPARE(model->rowCount(frondel()), 2);
}

void tst_MainWindowBrowsers::drivePickerReadsAfreshWhenOpened()
{
    const QString stick = mk(QStringLiteral("media/STICK"));
    touch(stick + QStringLiteral("/s1.jpg"));
    QStringList mounted{systemDrive()};
    m_window->setDriveSource([&mounted] { return mounted; });
    QVERIFY(m_window->setFolderBrowserFolder(m_src));
    auto *drive = control<QComboBox>("Drive1");
    const auto listed = [drive] {
        QStringList items;
        for (int i = 0; i < drive->count(); ++i)
            items << drive->itemText(i);
        return items;
    };

    // A stick plugged in after start shows the next time the picker opens.
    mounted << stick;
    drive->showPopup();
    drive->hidePopup();
    QCOMPARE(listed(), (QStringList{systemDrive(), stick}));
    QCOMPARE(m_window->drivePath(), systemDrive());
    drive->setCurrentIndex(1);
    QCOMPARE(m_window->folderBrowserPath(), stick);
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(column(File1()->model(), 0), QStringList{"s1.jpg"});

    // Pulled out while the browsers show it: it stays listed as the browsers' drive until
    // they move off it, and picking it again is the unavailable device.
    mounted.removeLast();
    QVERIFY(QDir(stick).removeRecursively());
    drive->showPopup();
    drive->hidePopup();
    QCOMPARE(listed(), (QStringList{systemDrive(), stick}));
    QCOMPARE(m_window->drivePath(), stick);
    drive->setCurrentIndex(0);
    QCOMPARE(m_window->drivePath(), systemDrive());
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    drive->setCurrentIndex(1);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].text, QStringLiteral("The Drive is empty"));
    QCOMPARE(m_window->drivePath(), systemDrive());
    drive->showPopup();
    drive->hidePopup();
    QCOMPARE(listed(), QStringList{systemDrive()});
}

void tst_MainWindowBrowsers::driveWithoutMedium()
{
    QVERIFY(m_window->setFolderBrowserFolder(m_src));
    const QString missing = m_tmp->filePath(QStringLiteral("no-medium"));
    m_window->setDriveList({systemDrive(), missing});
    auto *drive = control<QComboBox>("Drive1");
    QSignalSpy changes(drive, &QComboBox::currentIndexChanged);

    drive->setCurrentIndex(1);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].text, QStringLiteral("The Drive is empty"));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Oops..."));
    // Back on the folder browser's drive; the browsers kept their folder.
    QCOMPARE(m_window->drivePath(), systemDrive());
    QCOMPARE(changes.size(), 2);
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
}

QTEST_MAIN(tst_MainWindowBrowsers)
#include "tst_mainwindow_browsers.moc"
