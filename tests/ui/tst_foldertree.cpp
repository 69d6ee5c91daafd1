// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/browserpane.h"
#include "browsers/foldertreemodel.h"
#include "browsers/folderwatch.h"
#include "fileenumerator.h"
#include "nativepath.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}

QStringList rows(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r)
        out.append(model.index(r, 0, parent).data().toString());
    return out;
}

// The folders a watch told, as text, in order, each once per call; the spy is emptied.
QStringList toldFolders(QSignalSpy &spy)
{
    QStringList paths;
    for (const QList<QVariant> &call : std::as_const(spy))
        paths << displayName(call.at(0).value<std::filesystem::path>());
    spy.clear();
    paths.sort();
    return paths;
}

} // namespace

class tst_FolderTree : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<FolderTreeModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QString m_root;

    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? m_root
                                  : m_root + QDir::separator() + QDir::toNativeSeparators(relative);
    }
    QString mk(const QString &relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    // Expands a folder as the view does and waits for its listing.
    QModelIndex open(const QString &relative)
    {
        const QModelIndex i = m_model->indexOf(path(relative));
        m_model->setExpanded(i, true);
        [&] { QTRY_COMPARE(m_model->pendingListings(), 0); }();
        return m_model->indexOf(path(relative));
    }

    // Checks every signal and answer of the model from now on against the rules views rely
    // on. It reads every folder it meets, so the tests of what is read when go without it.
    void checkModel()
    {
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // The watching tests run with the system's change notifications and with the polling
    // that the Windows build uses.
    void watchModes()
    {
        QTest::addColumn<bool>("polling");
        QTest::newRow("notified") << false;
        QTest::newRow("polled") << true;
    }
    void setWatchMode()
    {
        QFETCH(bool, polling);
        m_model->setPolling(polling);
    }

private slots:
    void init();
    void cleanup();

    void foldersOnlySortedAndRead();
    void readWhenExpandedOnly();
    void followsTheExpandedFolders_data() { watchModes(); }
    void followsTheExpandedFolders();
    void pathsOnTheWayDown();
    void keptFolderThatGoes_data() { watchModes(); }
    void keptFolderThatGoes();
    void stopAndReread_data() { watchModes(); }
    void stopAndReread();
    void watchTellsNamesOnly();
    void watchAfterLostEvents();
    void pollTellsChangesAndGoneFolders();
    void folderNameNotUtf8_data() { watchModes(); }
    void folderNameNotUtf8();
    void browsersOnAFolderNameNotUtf8();
};

void tst_FolderTree::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = QDir::toNativeSeparators(m_tmp->path());
    m_model = std::make_unique<FolderTreeModel>();
    m_model->setRoot(m_root);
}

void tst_FolderTree::cleanup()
{
    m_tester.reset();
    m_model.reset();
    // QTemporaryDir leaves a name that is not valid UTF-8 behind.
    std::error_code ignored;
    std::filesystem::remove_all(nativePath(m_root), ignored);
    m_tmp.reset();
}

void tst_FolderTree::foldersOnlySortedAndRead()
{
    for (const char *name : {"beta", "Alpha", "alpha2", "gamma", "Beta2"})
        mk(QString::fromLatin1(name));
    QStringList expected{"Alpha", "alpha2", "beta", "Beta2", "gamma"};
#ifndef Q_OS_WIN
    // Names that differ in case only (one folder on Windows) sort by exact code order; there
    // hidden is an attribute, here a name.
    mk(QStringLiteral("alpha"));
    expected.insert(1, QStringLiteral("alpha"));
    mk(QStringLiteral(".hidden"));
#endif
    for (const char *name : {"a1.jpg", "zz.jpg", "Folderlike"})
        touch(path(QString::fromLatin1(name)));
    checkModel();

    QCOMPARE(m_model->rowCount(), 1);
    const QModelIndex top = m_model->index(0, 0);
    QCOMPARE(m_model->pathOf(top), m_root);
    QCOMPARE(top.data().toString(), QFileInfo(m_tmp->path()).fileName());
    QVERIFY(m_model->hasChildren(top)); // not read yet
    QCOMPARE(m_model->rowCount(top), 0);
    open(QString());
    // Case-insensitive, ties by exact code order; no files, nothing hidden.
    QCOMPARE(rows(*m_model, top), expected);
    const QModelIndex beta = m_model->index(int(expected.indexOf(QStringLiteral("beta"))), 0, top);
    QCOMPARE(m_model->pathOf(beta), path(QStringLiteral("beta")));
    QCOMPARE(m_model->indexOf(path(QStringLiteral("beta"))), beta);
    QVERIFY(!m_model->gone(beta));
    open(QStringLiteral("beta"));
    QVERIFY(!m_model->hasChildren(beta));
}

void tst_FolderTree::readWhenExpandedOnly()
{
    mk(QStringLiteral("a/inner"));
    mk(QStringLiteral("b"));
    mk(QStringLiteral("empty"));
    const QModelIndex top = open(QString());
    const QModelIndex a = m_model->indexOf(path(QStringLiteral("a")));
    // Below a nothing is read until it is opened, and the reading is not done in the call.
    // A folder not read yet may have folders; an empty one shows none once read.
    QVERIFY(m_model->hasChildren(a));
    QCOMPARE(m_model->rowCount(a), 0);
    const QModelIndex empty = m_model->indexOf(path(QStringLiteral("empty")));
    QVERIFY(m_model->hasChildren(empty));
    open(QStringLiteral("empty"));
    QVERIFY(!m_model->hasChildren(empty));
    QVERIFY(m_model->canFetchMore(a));
    QCOMPARE(m_model->rowCount(a), 0);
    m_model->fetchMore(a);
    QCOMPARE(m_model->pendingListings(), 1);
    QVERIFY(!m_model->canFetchMore(a));
    QTRY_COMPARE(rows(*m_model, a), QStringList{"inner"});
    QVERIFY(!m_model->canFetchMore(a));
    QCOMPARE(rows(*m_model, top), (QStringList{"a", "b", "empty"}));
}

void tst_FolderTree::followsTheExpandedFolders()
{
    setWatchMode();
    mk(QStringLiteral("m"));
    mk(QStringLiteral("sub"));
    checkModel();
    const QModelIndex top = open(QString());
    open(QStringLiteral("sub"));
    const QPersistentModelIndex m(m_model->indexOf(path(QStringLiteral("m"))));
    int topListed = 0;
    connect(m_model.get(), &FolderTreeModel::folderListed, this,
            [&](const QModelIndex &folder) { topListed += folder == top; });

    // Many changes at once are read together: folders come and go, files change nothing shown.
    for (int i = 0; i < 20; ++i)
        mk(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')));
    mk(QStringLiteral("a"));
    touch(path(QStringLiteral("file.jpg")));
    QTRY_COMPARE(m_model->rowCount(top), 23);
    QTRY_COMPARE(m_model->pendingListings(), 0);
    QVERIFY2(topListed <= 3, qPrintable(QString::number(topListed)));
    QCOMPARE(rows(*m_model, top).first(), QStringLiteral("a"));
    // A row that stayed is the same row, in its new place.
    QVERIFY(m.isValid());
    QCOMPARE(m.data().toString(), QStringLiteral("m"));
    QCOMPARE(m.row(), 1);
    QVERIFY(QDir(path(QStringLiteral("n05"))).removeRecursively());
    QTRY_COMPARE(m_model->rowCount(top), 22);
    QVERIFY(!rows(*m_model, top).contains(QStringLiteral("n05")));

    // An open folder inside follows too; a closed one is not watched and is read again when
    // opened.
    mk(QStringLiteral("sub/one"));
    const QModelIndex sub = m_model->indexOf(path(QStringLiteral("sub")));
    QTRY_COMPARE(rows(*m_model, sub), QStringList{"one"});
    m_model->setExpanded(sub, false);
    mk(QStringLiteral("sub/two"));
    QTest::qWait(600);
    QCOMPARE(rows(*m_model, sub), QStringList{"one"});
    QVERIFY(m_model->canFetchMore(sub));
    m_model->setExpanded(sub, true);
    QTRY_COMPARE(rows(*m_model, sub), (QStringList{"one", "two"}));
}

void tst_FolderTree::pathsOnTheWayDown()
{
    mk(QStringLiteral("x/y/z"));
    mk(QStringLiteral("x/y/w"));
    mk(QStringLiteral("x/v"));
    // A folder deep down has its row at once, before any folder above it is read.
    const QModelIndex z = m_model->indexOf(path(QStringLiteral("x/y/z")));
    QVERIFY(z.isValid());
    QCOMPARE(m_model->pathOf(z), path(QStringLiteral("x/y/z")));
    QCOMPARE(m_model->pathOf(z.parent().parent()), path(QStringLiteral("x")));
    QCOMPARE(m_model->pendingListings(), 0);
    QCOMPARE(m_model->indexOf(path(QStringLiteral("x/y/z"))), z); // not made twice
    // The readings fill in the rest around them, once each.
    const QPersistentModelIndex kept(z);
    for (const char *f : {"", "x", "x/y"})
        open(QString::fromLatin1(f));
    QCOMPARE(rows(*m_model, m_model->indexOf(path(QStringLiteral("x")))), (QStringList{"v", "y"}));
    QCOMPARE(rows(*m_model, m_model->indexOf(path(QStringLiteral("x/y")))),
             (QStringList{"w", "z"}));
    QCOMPARE(QModelIndex(kept), m_model->indexOf(path(QStringLiteral("x/y/z"))));
    // Paths outside the root have no row.
    QVERIFY(!m_model->indexOf(QDir::toNativeSeparators(QDir::rootPath())).isValid() ||
            m_root == QDir::toNativeSeparators(QDir::rootPath()));
    QVERIFY(!m_model->indexOf(m_root + QStringLiteral("-other")).isValid());
}

void tst_FolderTree::keptFolderThatGoes()
{
    setWatchMode();
    mk(QStringLiteral("p/a"));
    mk(QStringLiteral("p/b/deep"));
    mk(QStringLiteral("p/c"));
    checkModel();
    for (const char *f : {"", "p", "p/b", "p/b/deep"})
        open(QString::fromLatin1(f));
    const QModelIndex deep = m_model->indexOf(path(QStringLiteral("p/b/deep")));
    m_model->keep(deep);
    QSignalSpy goneChanged(m_model.get(), &FolderTreeModel::keptGoneChanged);
    const QModelIndex p = m_model->indexOf(path(QStringLiteral("p")));

    // The kept folder's parent is moved away: it stays, with the kept folder below it, both
    // marked gone; a sibling that goes is simply dropped.
    QVERIFY(QDir().rename(path(QStringLiteral("p/b")), path(QStringLiteral("moved"))));
    QVERIFY(QDir(path(QStringLiteral("p/c"))).removeRecursively());
    QTRY_COMPARE(rows(*m_model, p), (QStringList{"a", "b (gone)"}));
    QCOMPARE(goneChanged.size(), 1);
    QCOMPARE(goneChanged[0][0].toBool(), true);
    QVERIFY(m_model->gone(m_model->kept()));
    QCOMPARE(m_model->pathOf(m_model->kept()), path(QStringLiteral("p/b/deep")));
    QCOMPARE(m_model->kept().data().toString(), QStringLiteral("deep (gone)"));
    QVERIFY(!m_model->gone(p));

    // It comes back: no longer gone, and watched again.
    QVERIFY(QDir().rename(path(QStringLiteral("moved")), path(QStringLiteral("p/b"))));
    QTRY_COMPARE(rows(*m_model, p), (QStringList{"a", "b"}));
    QCOMPARE(goneChanged.size(), 2);
    QVERIFY(!m_model->gone(m_model->kept()));
    mk(QStringLiteral("p/b/new"));
    const QModelIndex b = m_model->indexOf(path(QStringLiteral("p/b")));
    QTRY_COMPARE(rows(*m_model, b), (QStringList{"deep", "new"}));

    // Gone again, then another folder is kept: the gone rows are dropped.
    QVERIFY(QDir().rename(path(QStringLiteral("p/b")), path(QStringLiteral("moved"))));
    QTRY_COMPARE(rows(*m_model, p), (QStringList{"a", "b (gone)"}));
    m_model->keep(m_model->indexOf(path(QStringLiteral("p/a"))));
    QCOMPARE(rows(*m_model, p), QStringList{"a"});
    QCOMPARE(goneChanged.size(), 4);
    QCOMPARE(goneChanged[3][0].toBool(), false);
}

void tst_FolderTree::stopAndReread()
{
    setWatchMode();
    mk(QStringLiteral("a"));
    checkModel();
    const QModelIndex top = open(QString());
    m_model->stopWatching();
    mk(QStringLiteral("b"));
    QTest::qWait(600);
    QCOMPARE(rows(*m_model, top), QStringList{"a"});
    m_model->reread();
    QTRY_COMPARE(rows(*m_model, top), (QStringList{"a", "b"}));
    // Watching again.
    mk(QStringLiteral("c"));
    QTRY_COMPARE(rows(*m_model, top), (QStringList{"a", "b", "c"}));
}

// The watch tells every change of a folder's names and the end of the folder itself, each
// folder once per burst, and is not woken by what happens inside its files.
void tst_FolderTree::watchTellsNamesOnly()
{
#ifndef __linux__
    QSKIP("QFileSystemWatcher's own events elsewhere; the browsers poll their folders on Windows");
#endif
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString a = tmp.filePath(QStringLiteral("a"));
    const QString b = tmp.filePath(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    touch(a + QStringLiteral("/kept.jpg"));
    FolderWatch watch;
    watch.setPolling(false);
    QVERIFY(watch.addPath(nativePath(a)));
    QVERIFY(!watch.addPath(nativePath(a))); // once
    QVERIFY(watch.addPath(nativePath(b)));
    QVERIFY(!watch.addPath(nativePath(tmp.filePath(QStringLiteral("missing")))));
    QSignalSpy spy(&watch, &FolderWatch::directoryChanged);

    auto told = [&](int waitMs) {
        QTest::qWait(waitMs);
        return toldFolders(spy);
    };

    // Inside a file: no name changed.
    {
        QFile f(a + QStringLiteral("/kept.jpg"));
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
        f.close();
        QVERIFY(f.setPermissions(f.permissions() & ~QFileDevice::WriteOther));
    }
    QCOMPARE(told(200), QStringList());

    const struct
    {
        const char *what;
        std::function<bool()> change;
        QStringList folders;
    } steps[] = {
        {"file made",
         [&] {
             touch(a + QStringLiteral("/new1.jpg"));
             return true;
         },
         {a}},
        {"a burst in two folders",
         [&] {
             for (int i = 0; i < 20; ++i)
                 touch(a + QStringLiteral("/burst%1.jpg").arg(i));
             touch(b + QStringLiteral("/x.jpg"));
             return true;
         },
         {a, b}},
        {"file removed", [&] { return QFile::remove(a + QStringLiteral("/new1.jpg")); }, {a}},
        {"moved from one to the other",
         [&] {
             return QFile::rename(a + QStringLiteral("/kept.jpg"), b + QStringLiteral("/k.jpg"));
         },
         {a, b}},
        {"sub-folder made", [&] { return QDir(b).mkdir(QStringLiteral("sub")); }, {b}},
    };
    for (const auto &step : steps) {
        QVERIFY2(step.change(), step.what);
        QTRY_VERIFY2(!spy.isEmpty(), step.what);
        QCOMPARE(told(100), step.folders);
    }

    // The folder itself moved away: told, and its watch ends.
    QVERIFY(QDir().rename(a, tmp.filePath(QStringLiteral("a2"))));
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(told(100), QStringList{a});
    QCOMPARE(watch.directories(), std::vector<std::filesystem::path>{nativePath(b)});
    touch(tmp.filePath(QStringLiteral("a2/after.jpg")));
    QCOMPARE(told(200), QStringList());

    watch.removePath(nativePath(b));
    QVERIFY(watch.directories().empty());
    touch(b + QStringLiteral("/y.jpg"));
    QCOMPARE(told(200), QStringList());
}

// More changes than the system keeps for a watch before they are read: every watched folder
// is told, as any of them may have changed.
void tst_FolderTree::watchAfterLostEvents()
{
#ifndef __linux__
    QSKIP("QFileSystemWatcher's own events elsewhere; the browsers poll their folders on Windows");
#else
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    const int limit =
        limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt() : 0;
    if (limit <= 0 || limit > 100000)
        QSKIP("the system's queue of events is unknown or too long to fill here");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString a = tmp.filePath(QStringLiteral("a"));
    const QString b = tmp.filePath(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    FolderWatch watch;
    watch.setPolling(false);
    QVERIFY(watch.addPath(nativePath(a)) && watch.addPath(nativePath(b)));
    QSignalSpy spy(&watch, &FolderWatch::directoryChanged);
    // Made without the events being read in between.
    for (int i = 0; i <= limit; ++i)
        touch(a + QStringLiteral("/f%1").arg(i));
    QTRY_VERIFY(spy.count() >= 2);
    QTest::qWait(100);
    const QStringList told = toldFolders(spy);
    QVERIFY2(told.contains(a) && told.contains(b), qPrintable(told.join(u' ')));
#endif
}

// Polled, a folder is told when its names change, when it goes and when it comes back; the
// watch outlives the folder, and a switch of mode keeps the folders watched.
void tst_FolderTree::pollTellsChangesAndGoneFolders()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString a = QDir::toNativeSeparators(tmp.filePath(QStringLiteral("a")));
    const QString b = QDir::toNativeSeparators(tmp.filePath(QStringLiteral("b")));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    FolderWatch watch;
    watch.setPolling(false);
    QVERIFY(watch.addPath(nativePath(a)));
    watch.setPolling(true);
    QVERIFY(watch.polling());
    QCOMPARE(watch.directories(), std::vector<std::filesystem::path>{nativePath(a)});
    QVERIFY(!watch.addPath(nativePath(a)));
    QVERIFY(watch.addPath(nativePath(tmp.filePath(QStringLiteral("missing")))));
    watch.removePath(nativePath(tmp.filePath(QStringLiteral("missing"))));
    QSignalSpy spy(&watch, &FolderWatch::directoryChanged);
    const int settle = 3 * FolderWatch::PollMs;

    QTest::qWait(settle);
    QCOMPARE(toldFolders(spy), QStringList());
    // Some file systems keep a folder's times to the second or two only.
    QTest::qWait(1100);
    touch(a + QStringLiteral("/new.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    QTest::qWait(settle);
    QCOMPARE(toldFolders(spy), QStringList{a});
    QVERIFY(QDir().rename(a, b + QStringLiteral("/moved")));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    QCOMPARE(toldFolders(spy), QStringList{a});
    QVERIFY(QDir().rename(b + QStringLiteral("/moved"), a));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    QCOMPARE(toldFolders(spy), QStringList{a});

    watch.removeAll();
    QVERIFY(watch.directories().empty());
    touch(a + QStringLiteral("/after.jpg"));
    QTest::qWait(settle);
    QCOMPARE(toldFolders(spy), QStringList());
}

#ifdef Q_OS_LINUX
namespace {

// A folder whose name is the bytes of "café" in Latin-1: no valid UTF-8, its text carries the
// escaped byte. Holds a file and a folder.
std::filesystem::path makeLatin1Folder(const QString &in)
{
    const std::filesystem::path folder = nativePath(in) / std::string("caf\xe9");
    std::filesystem::create_directories(folder / "inner");
    std::ofstream(folder / "a.jpg").put('x');
    return folder;
}

} // namespace
#endif

// Its rows show it with a replacement character, its path text gives back its bytes, and it is
// read, watched and marked gone like any other folder.
void tst_FolderTree::folderNameNotUtf8()
{
#ifndef Q_OS_LINUX
    QSKIP("names are UTF-16 on Windows");
#else
    setWatchMode();
    const std::filesystem::path odd = makeLatin1Folder(m_root);
    const QString oddPath = displayName(odd);
    QVERIFY(oddPath.endsWith(QChar(0xDCE9)));
    checkModel();
    const QModelIndex top = open(QString());
    QCOMPARE(rows(*m_model, top), QStringList{QStringLiteral("caf\uFFFD")});
    const QModelIndex row = m_model->index(0, 0, top);
    QCOMPARE(m_model->pathOf(row), oddPath);
    QCOMPARE(m_model->indexOf(oddPath), row);
    m_model->setExpanded(row, true);
    QTRY_COMPARE(rows(*m_model, row), QStringList{"inner"});
    m_model->keep(row);

    std::filesystem::create_directory(odd / "new");
    QTRY_COMPARE(rows(*m_model, row), (QStringList{"inner", "new"}));
    std::filesystem::rename(odd, nativePath(path(QStringLiteral("away"))));
    QTRY_VERIFY(m_model->gone(m_model->kept()));
    QCOMPARE(rows(*m_model, top), (QStringList{"away", QStringLiteral("caf\uFFFD (gone)")}));
    std::filesystem::rename(nativePath(path(QStringLiteral("away"))), odd);
    QTRY_VERIFY(!m_model->gone(m_model->kept()));
    QTRY_COMPARE(rows(*m_model, top), QStringList{QStringLiteral("caf\uFFFD")});
#endif
}

// The browsers pointed at such a folder: it is found, the file browser lists and follows it,
// and the drive it was left in opens at it again.
void tst_FolderTree::browsersOnAFolderNameNotUtf8()
{
#ifndef Q_OS_LINUX
    QSKIP("names are UTF-16 on Windows");
#else
    const std::filesystem::path odd = makeLatin1Folder(m_root);
    const QString oddPath = displayName(odd);
    const QString volume = mk(QStringLiteral("volume"));
    QWidget canvas;
    BrowserPane pane(&canvas, QIcon());
    // As the window wires them.
    connect(&pane, &BrowserPane::folderChanged, &pane, &BrowserPane::followFolderBrowser);
    connect(&pane, &BrowserPane::driveChanged, &pane,
            [&pane] { pane.openDriveFolder(pane.drivePath()); });
    const QString systemDrive = QDir::toNativeSeparators(QDir::rootPath());
    pane.setDriveList({systemDrive, volume});

    QVERIFY(pane.setFolderBrowserFolder(oddPath));
    QCOMPARE(pane.folderBrowserPath(), oddPath);
    QCOMPARE(pane.fileBrowserPath(), oddPath);
    QCOMPARE(pane.Dir1()->currentIndex().data().toString(), QStringLiteral("caf\uFFFD"));
    QTRY_COMPARE(pane.fileBrowser().names(), QStringList{"a.jpg"});
    QCOMPARE(pane.File1()->model()->index(0, 0).data().toString(), QStringLiteral("a.jpg"));
    std::ofstream(odd / "b.jpg").put('x');
    QTRY_COMPARE(pane.fileBrowser().names(), (QStringList{"a.jpg", "b.jpg"}));
    QVERIFY(pane.setFileBrowserFolder(oddPath + QStringLiteral("/inner/..")));
    QCOMPARE(pane.fileBrowserPath(), oddPath);

    // Another drive, then back: the folder left there is still there.
    pane.Drive1()->setCurrentIndex(1);
    QCOMPARE(pane.folderBrowserPath(), volume);
    pane.Drive1()->setCurrentIndex(0);
    QCOMPARE(pane.folderBrowserPath(), oddPath);
    QCOMPARE(pane.fileBrowserPath(), oddPath);
    QVERIFY(!pane.Dir1()->currentIndex().data().toString().contains(QStringLiteral("(gone)")));
#endif
}

QTEST_MAIN(tst_FolderTree)
#include "tst_foldertree.moc"
