// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// A run in the window onto a disk whose driver stops answering: the strip says it waits for
// the disk, Cancel is answered within a second although the run's thread is stuck in its
// call, the account says why, and the window goes on: another run onto another disk, and a
// close that does not wait for the stuck thread.
#include "frmlist.h"

#include "backgroundwork.h"
#include "disk.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "run/runaccount.h"
#include "stallingdisk.h"
#include "statehome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <memory>

using namespace testing;

class tst_StalledWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A run is told as waiting for its disk after this long without headway.
        qputenv("FRONDEL_STALL_MS", "400");
    }
    void cancelWhileTheDiskDoesNotAnswer_data();
    void cancelWhileTheDiskDoesNotAnswer();
};

namespace {

QToolButton *button(frmlist &window, int index)
{
    auto *bar = window.findChild<QToolBar *>(QStringLiteral("tbrMain"));
    return qobject_cast<QToolButton *>(bar->widgetForAction(bar->actions().at(index - 1)));
}

// "Destination" on dest, "Source" on source, as the user gives them.
void choose(frmlist &window, const fs::path &dest, const fs::path &source)
{
    QVERIFY(window.setFolderBrowserFolder(QDir::toNativeSeparators(shown(dest))));
    QTest::mouseClick(button(window, 2), Qt::LeftButton);
    QVERIFY(window.setFileBrowserFolder(QDir::toNativeSeparators(shown(source))));
    QTest::mouseClick(button(window, 1), Qt::LeftButton);
}

} // namespace

enum class Way
{
    Button,
    Escape,
    Close, // the window's close, answered yes
};
Q_DECLARE_METATYPE(Way)

void tst_StalledWindow::cancelWhileTheDiskDoesNotAnswer_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("Cancel") << Way::Button;
    QTest::newRow("Esc") << Way::Escape;
    QTest::newRow("closing the window") << Way::Close;
}

void tst_StalledWindow::cancelWhileTheDiskDoesNotAnswer()
{
    QFETCH(Way, way);
    TempTree t;
    QVERIFY(t.isValid());
    keepStateIn(shown(t.createDir("state")));
    const fs::path source = t.createDir("pics");
    for (int i = 0; i < 16; ++i)
        t.createFile(source / ("pic" + std::to_string(10 + i) + ".jpg"),
                     QByteArray(256 << 10, char('a' + i)));
    DiskImage &disk = t.mountImage(DiskImage::Format::Fat16, "fat", 32);
    MOUNT_OR_SKIP(disk);
    StoppedServer driver(daemonOf(disk, "fusefat"));
    SERVER_OR_SKIP(driver, "the FAT disk image");

    RecordingShell shell(true);
    RecordingSink messages;
    auto window = std::make_unique<frmlist>(&shell, &messages);
    int asked = 0;
    window->setCancelQuestion([&] {
        ++asked;
        return true;
    });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(!window->session().history().awaitsReading());
    choose(*window, disk.path(), source);
    QCOMPARE(window->files().count(), 16);

    auto *count = window->findChild<QLabel *>(QStringLiteral("lblRunCount"));
    auto *cancel = window->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    QString waiting;
    QElapsedTimer sinceCancel;
    // Inside the run: the driver stopped once bytes are copied, Cancel clicked once the strip
    // tells the wait.
    QTimer::singleShot(0, window.get(), [&] {
        QElapsedTimer clock;
        clock.start();
        while (!count->text().contains(QStringLiteral("MB")) && clock.elapsed() < 20000)
            QTest::qWait(2);
        driver.stop();
        while (!count->text().startsWith(QStringLiteral("waiting for the disk (")) &&
               clock.elapsed() < 30000)
            QTest::qWait(20);
        // The seconds count up.
        QTest::qWait(1100);
        waiting = count->text();
        sinceCancel.start();
        switch (way) {
        case Way::Button:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case Way::Escape:
            QTest::keyClick(window->findChild<QWidget *>(QStringLiteral("lsvMain")),
                            Qt::Key_Escape);
            break;
        case Way::Close:
            window->close();
            break;
        }
    });
    QTest::mouseClick(button(*window, 3), Qt::LeftButton);
    const qint64 answered = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    QVERIFY2(waiting.startsWith(QStringLiteral("waiting for the disk (")) &&
                 !waiting.startsWith(QStringLiteral("waiting for the disk (0 s)")),
             qPrintable(waiting));
    QVERIFY2(answered >= 0 && answered < 1000, qPrintable(QString::number(answered)));
    QVERIFY(!window->runInProgress());
    QCOMPARE(BackgroundWork::leftRunning(), 1);
    auto *account = window->findChild<RunAccount *>();
    QVERIFY(account->summary()->text().startsWith(
        QStringLiteral("Cancelled: the disk stopped answering at file ")));
    QVERIFY2(account->summary()->text().contains(QStringLiteral("stays where it was")),
             qPrintable(account->summary()->text()));
    QVERIFY(messages.texts().isEmpty());
    if (way == Way::Close) {
        // Closed as asked, once the run was left.
        QCOMPARE(asked, 1);
        QTRY_VERIFY(!window->isVisible());
    } else {
        QCOMPARE(asked, 0);
        QVERIFY(window->isVisible());
    }

    // The window goes on: another run onto another disk, while the stuck thread waits.
    if (way != Way::Close) {
        const fs::path more = t.createDir("more");
        t.createFile(more / "sea1.jpg", "waves");
        t.createFile(more / "sea2.jpg", "more waves");
        choose(*window, t.createDir("out"), more);
        QCOMPARE(window->files().count(), 2);
        QTest::mouseClick(button(*window, 3), Qt::LeftButton);
        QCOMPARE(account->summary()->text(), QStringLiteral("Moved 2 files into 1 folder."));
        QCOMPARE(readFile(t.path("out/Frondel/sea/sea2.jpg")), std::string("more waves"));
    }

    // The driver killed, the stuck call fails and the left thread ends by itself. (A close
    // while the disk is still stopped would wait for Qt's own folder model, whose thread is
    // stuck reading the disk too: the program ends without taking the window down then.)
    driver.kill();
    QTRY_COMPARE_WITH_TIMEOUT(BackgroundWork::leftRunning(), 0, 20000);
    window.reset();
    for (int i = 0; i < 16; ++i)
        QCOMPARE(t.read(source / ("pic" + std::to_string(10 + i) + ".jpg")),
                 std::string(256 << 10, char('a' + i)));
}

QTEST_MAIN(tst_StalledWindow)
#include "tst_stalledwindow.moc"
