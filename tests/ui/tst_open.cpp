// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Opening files and group folders from the window with the real desktop shell, as far as the
// desktop's opener: a stand-in xdg-open on PATH records what it is asked to open.
#include "browserlisting.h"
#include "frmlist.h"

#include "recordingsink.h"
#include "statehome.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString logPath()
{
    return scratch().filePath(QStringLiteral("opened.log"));
}

// Reads the log afresh at each call, one entry per argument the opener was given. A log that is
// not there yet gives an empty list, so the test can poll before the first opener process has run.
QStringList opened()
{
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class tst_Open : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesAndGroupFoldersReachTheOpener();
};

void tst_Open::initTestCase()
{
    // Checked at run time, since the platform plugin is known once the QApplication in main
    // exists.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("The desktop opener needs a desktop platform (run under xvfb-run).");
    QVERIFY(scratch().isValid());
}

void tst_Open::filesAndGroupFoldersReachTheOpener()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString src = tmp.filePath(QStringLiteral("pics"));
    const QString dest = tmp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/Frondel/Alown")));
    // The space and the # have to be percent-encoded in a URL; a bare # would begin a fragment and
    // cut the name to "a b".
    QFile f(src + QStringLiteral("/a b#1.jpg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    testing::keepStateIn(tmp.filePath(QStringLiteral("state")));
    testing::RecordingSink messages;
    auto window = std::make_unique<frmlist>(nullptr, &messages);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->setFileBrowserFolder(src));
    window->mainButton(1)->trigger();
    QVERIFY(window->setFolderBrowserFolder(dest));
    window->mainButton(2)->trigger();

    auto *lsvMain = window->findChild<QTreeView *>(QStringLiteral("lsvMain"));
    auto *trvOutDir = window->findChild<QTreeView *>(QStringLiteral("trvOutDir"));
    auto *File1 = window->findChild<QListView *>(QStringLiteral("File1"));
    QCOMPARE(lsvMain->model()->rowCount(), 1);
    QCOMPARE(trvOutDir->model()->rowCount(), 1);

    window->lsvMain_DblClick();
    window->trvOutDir_DblClick();
    // The file browser lists on another thread, so its row 0 can be made current after the wait,
    // not before.
    window->setFileBrowserFolder(src);
    QVERIFY(testing::waitForListing(File1->model()));
    File1->setCurrentIndex(File1->model()->index(0, 0));
    window->File1_DblClick();

    const QString file =
        QUrl::fromLocalFile(src + QStringLiteral("/a b#1.jpg")).toString(QUrl::FullyEncoded);
    const QString folder =
        QUrl::fromLocalFile(dest + QStringLiteral("/Frondel/Alown")).toString(QUrl::FullyEncoded);
    // The openers are processes of their own: the log is polled for up to 10 seconds until it has
    // three lines, and then their order is compared.
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 3, 10000);
    QCOMPARE(opened(), (QStringList{file, folder, file}));
    QVERIFY(messages.texts().isEmpty());
}

int main(int argc, char *argv[])
{
    // The stand-in opener comes first on PATH; the desktop is left undetected, so the toolkit
    // hands every target to xdg-open.
    if (!scratch().isValid())
        return 1;
    const QString bin = scratch().filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile opener(bin + QStringLiteral("/xdg-open"));
    if (!opener.open(QIODevice::WriteOnly))
        return 1;
    // Appends, so that the calls add up in one log, with one line per argument.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$FRONDEL_OPEN_LOG\"\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    // Child processes inherit this environment, so the opener finds its log path and is itself
    // found through PATH.
    qputenv("FRONDEL_OPEN_LOG", QFile::encodeName(logPath()));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    qunsetenv("GNOME_DESKTOP_SESSION_ID");
    qunsetenv("BROWSER");

    QApplication app(argc, argv);
    tst_Open test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open.moc"
