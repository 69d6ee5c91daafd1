// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window: the date mode through the window: a whole sort by the days the pictures were
// taken, and Cancel while the days are read.
#include "mainwindowtest.h"

class tst_MainWindowDates : public QObject, public MainWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowTest::initTestCase(); }
    void init() { MainWindowTest::init(); }
    void cleanup() { MainWindowTest::cleanup(); }

    void wholeSortInDateMode();
    void cancelledDatesKeepTheMode();
};

void tst_MainWindowDates::wholeSortInDateMode()
{
    // Pictures from exiftool: two days by EXIF, one without EXIF (its file date), and a single
    // of the name modes; then the run, its undo and the way back to the name modes.
    const struct
    {
        const char *picture, *name;
    } pictures[] = {{"original.jpg", "IMG_0001.JPG"},
                    {"midnight.jpg", "IMG_0002.JPG"},
                    {"offset.jpg", "IMG_0003.JPG"},
                    {"noexif.jpg", "IMG_0004.JPG"},
                    {"digitized.jpg", "beach01.jpg"}};
    for (const auto &p : pictures) {
        const QString to = m_src + u'/' + QLatin1String(p.name);
        QVERIFY(
            QFile::copy(QStringLiteral(FRONDEL_TEST_PICTURES "/") + QLatin1String(p.picture), to));
        QFile f(to);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2011, 11, 11), QTime(12, 0)),
                              QFileDevice::FileModificationTime));
    }
    // Listed without regard to case: beach01.jpg first.
    const QStringList byName = {"Alown", "IMG_", "IMG_", "IMG_", "IMG_"};
    const QStringList byDay = {"2023-02-03", "2024-05-01", "2024-05-02", "2024-05-01",
                               "2011-11-11"};
    source(m_src);
    QCOMPARE(column(lsvMain()->model(), 2), byName);

    click("tbrCut", 3);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("date"));
    QCOMPARE(column(lsvMain()->model(), 2), byDay);
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());
    // Only the file date says so.
    const QAbstractItemModel *model = lsvMain()->model();
    QVERIFY(model->index(4, 2).data(Qt::ToolTipRole).toString().contains(u"file date"));
    QVERIFY(!model->index(1, 2).data(Qt::ToolTipRole).toString().contains(u"file date"));
    QVERIFY(model->index(4, 2).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model->index(1, 2).data(Qt::ForegroundRole).isValid());

    // An existing day folder is matched like any group folder.
    mk(QStringLiteral("out/Frondel/2024-05-01"));
    touch(m_dest + QStringLiteral("/Frondel/2024-05-01/IMG_0100.JPG"));
    destination(m_dest);
    QCOMPARE(column(trvOutDir()->model(), 0), QStringList{"2024-05-01"});
    QCOMPARE(column(lsvMain()->model(), 2), byDay);

    click("tbrMain", 3);
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).text));
    const QDir out(m_dest + QStringLiteral("/Frondel"));
    for (const char *moved :
         {"2024-05-01/IMG_0001.JPG", "2024-05-01/IMG_0003.JPG", "2024-05-01/IMG_0100.JPG",
          "2024-05-02/IMG_0002.JPG", "2011-11-11/IMG_0004.JPG", "2023-02-03/beach01.jpg"})
        QVERIFY2(out.exists(QLatin1String(moved)), moved);
    QVERIFY(QDir(m_src).entryList(QDir::Files).isEmpty());
    QCOMPARE(column(trvOutDir()->model(), 0),
             (QStringList{"2011-11-11", "2023-02-03", "2024-05-01", "2024-05-02"}));
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"1", "1", "3", "1"}));

    // Undone, the files are listed again in the date mode: their days read afresh.
    QAction *undo = m_window->findChild<QAction *>(QStringLiteral("actUndo"));
    QVERIFY(undo);
    undo->trigger();
    QCOMPARE(QDir(m_src).entryList(QDir::Files).size(), 5);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("date"));
    QCOMPARE(column(lsvMain()->model(), 2), byDay);

    click("tbrCut", 2);
    QCOMPARE(column(lsvMain()->model(), 2), byName);
}

void tst_MainWindowDates::cancelledDatesKeepTheMode()
{
#ifdef Q_OS_WIN
    QSKIP("a reader held on a named pipe is a POSIX set-up");
#else
    // A picture that is a link to a named pipe holds the reading until the test lets it go:
    // Cancel is clicked while the days are read.
    for (const char *name : {"a1.jpg", "a2.jpg"})
        touch(m_src + u'/' + QLatin1String(name));
    const QByteArray pipe = QFile::encodeName(m_tmp->filePath(QStringLiteral("pipe")));
    const QByteArray link = QFile::encodeName(m_src + QStringLiteral("/a3.jpg"));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    const auto cancelWhileReading = [&] {
        QTimer::singleShot(100, m_window.get(), [&] {
            auto *cancel = control<QPushButton>("cmdCancel");
            QVERIFY(cancel && cancel->isVisible());
            QVERIFY(!control<QProgressBar>("prbMove")->isHidden());
            QTest::mouseClick(cancel, Qt::LeftButton);
            // The reader waits in the pipe's open until a writer comes.
            for (int i = 0; i < 200; ++i) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    break;
                }
                QThread::msleep(10);
            }
        });
    };

    const QString none = QStringLiteral("(not moved: no group name)");
    source(m_src);
    click("tbrCut", 1); // "len": N 0, empty groups
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(2, none));
    QVERIFY(::symlink(pipe.constData(), link.constData()) == 0);
    source(m_src);
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(3, none));
    const auto pressed = [this] {
        QStringList keys;
        for (QAction *a : control<QToolBar>("tbrCut")->actions())
            if (a->isChecked())
                keys << a->property("key").toString();
        return keys;
    };
    cancelWhileReading();
    click("tbrCut", 3);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    QCOMPARE(pressed(), QStringList{"len"});
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(3, none));
    QVERIFY(m_window->files().daysMissing());
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());

    // Listed again while the date mode is on, a cancel goes back to the mode chosen before.
    QVERIFY(::unlink(link.constData()) == 0);
    source(m_src);
    click("tbrCut", 3);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("date"));
    QVERIFY(::symlink(pipe.constData(), link.constData()) == 0);
    cancelWhileReading();
    source(m_src);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    QCOMPARE(pressed(), QStringList{"len"});
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(3, none));
#endif
}

QTEST_MAIN(tst_MainWindowDates)
#include "tst_mainwindow_dates.moc"
