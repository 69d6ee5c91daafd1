// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window's controls as a keyboard user and a screen reader meet them: every command
// without the mouse, tooltips and names that say what a control does, and controls that show
// what they hold.
#include "frmlist.h"

#include "browsers/filebrowserfollower.h"
#include "modelcolumn.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "run/runaccount.h"
#include "statehome.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(path.toUtf8());
}

using testing::column;

} // namespace

class tst_Controls : public QObject
{
    Q_OBJECT

private:
    testing::RecordingShell m_shell;
    testing::RecordingSink m_messages;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<frmlist> m_window;
    QString m_previousFolder;

    template <typename T> T *control(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    QToolButton *button(const char *toolbar, int index) const
    {
        auto *bar = control<QToolBar>(toolbar);
        return qobject_cast<QToolButton *>(bar->widgetForAction(bar->actions().at(index - 1)));
    }
    QString mk(const QString &relative)
    {
        const QString p = QDir::toNativeSeparators(m_tmp->filePath(relative));
        QDir().mkpath(p);
        return p;
    }
    // A key as the user gives it: to whatever holds the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
    }
    // Tab until the focus is on target; fails after a whole round.
    void tabTo(QWidget *target, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            press(Qt::Key_Tab, modifiers);
        QCOMPARE(QApplication::focusWidget(), target);
    }
    // Opens the window with the folder browser (and so the file browser) at folder.
    void open(const QString &folder)
    {
        QVERIFY(QDir::setCurrent(folder));
        m_window = std::make_unique<frmlist>(&m_shell, &m_messages);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_previousFolder = QDir::currentPath();
    }
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        testing::keepStateIn(m_tmp->filePath(QStringLiteral("state")));
        m_messages.messages.clear();
    }
    void cleanup()
    {
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
        m_tmp.reset();
    }

    void wholeSortWithTheKeyboard();
    void tooltipsAndNames();
    void modeShortcutsShowTheMode();
    void failedDestinationNamesNoRoot();
    void fileBrowserFollowsItsFolder();
    void fileBrowserKeepsTheSelectionWhereFilesCame();
    void fileBrowserKeepsItsPlaceInManyRows();
};

void tst_Controls::wholeSortWithTheKeyboard()
{
    const QString src = mk(QStringLiteral("pics"));
    const QString out = mk(QStringLiteral("pics/out"));
    for (const char *name :
         {"beach01.jpg", "beach02.jpg", "cat.jpg", "dog1.jpg", "dog2.jpg", "dogs.jpg"})
        touch(src + u'/' + QLatin1String(name));
    open(src);
    auto *File1 = control<QListView>("File1");
    auto *Dir1 = control<QTreeView>("Dir1");
    QCOMPARE(QApplication::focusWidget(), File1);
    QTRY_COMPARE(File1->model()->rowCount(), 6);

    // Source.
    press(Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_window->files().count(), 6);
    QCOMPARE(m_window->statusPanel(2)->text(), QStringLiteral("Source files: 6"));

    // Down the folder tree to "out", then Destination.
    tabTo(Dir1);
    QTRY_COMPARE(Dir1->model()->rowCount(Dir1->currentIndex()), 1);
    press(Qt::Key_Down);
    QCOMPARE(m_window->folderBrowserPath(), out);
    press(Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_window->destination().DestRoot(),
             out + QDir::separator() + QStringLiteral("Frondel") + QDir::separator());

    // Groups named by their first three letters: the slider, then the mode button "len".
    tabTo(control<QSlider>("sldLeft"));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right);
    tabTo(button("tbrCut", 1));
    press(Qt::Key_Space);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    QVERIFY(button("tbrCut", 1)->isChecked());
    QCOMPARE(column(control<QTreeView>("lsvMain")->model(), 2),
             (QStringList{"bea", "bea", "Alown", "dog", "dog", "Alown"}));

    // Back to Organizer, and Enter.
    tabTo(button("tbrMain", 3), Qt::ShiftModifier);
    press(Qt::Key_Return);
    QTRY_VERIFY(!m_window->runInProgress());
    QVERIFY2(m_messages.texts().isEmpty(), qPrintable(m_messages.texts().join(u'\n')));
    const QDir root(out + QStringLiteral("/Frondel"));
    QCOMPARE(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"Alown", "bea", "dog"}));
    QCOMPARE(QDir(root.filePath(QStringLiteral("bea"))).entryList(QDir::Files),
             (QStringList{"beach01.jpg", "beach02.jpg"}));
    QVERIFY(QDir(src).entryList(QDir::Files).isEmpty());

    // Help with F1, closed with Esc.
    press(Qt::Key_F1);
    QPointer<QWidget> help = m_window->findChild<QWidget *>(QStringLiteral("frmAbout"));
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("Frondel Help"));
    QTest::keyClick(help->focusWidget() ? help->focusWidget() : help.data(), Qt::Key_Escape);
    QTRY_VERIFY(!help || !help->isVisible());
}

void tst_Controls::tooltipsAndNames()
{
    open(mk(QStringLiteral("pics")));
    // Every toolbar button says what it does and names its shortcut; a caption is never
    // repeated as the tooltip, and a button without one has a name of its own.
    for (const char *bar : {"tbrMain", "tbrCut", "tbrUtil"}) {
        for (QAction *a : control<QToolBar>(bar)->actions()) {
            auto *b = qobject_cast<QToolButton *>(control<QToolBar>(bar)->widgetForAction(a));
            const QString what = a->property("key").toString();
            QVERIFY2(!a->shortcut().isEmpty(), qPrintable(what));
            QVERIFY2(b->toolTip().endsWith(QStringLiteral(" (%1)").arg(
                         a->shortcut().toString(QKeySequence::NativeText))),
                     qPrintable(b->toolTip()));
            QVERIFY2(b->toolTip() != a->text(), qPrintable(what));
            QVERIFY2(!b->toolTip().startsWith(a->text() + QStringLiteral(" (")) ||
                         a->text().isEmpty(),
                     qPrintable(b->toolTip()));
            if (a->text().isEmpty())
                QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(what));
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
        }
    }
    QCOMPARE(button("tbrMain", 1)->toolTip(),
             QStringLiteral("List the files of the folder in the file browser (Ctrl+1)"));
    QCOMPARE(button("tbrUtil", 2)->toolTip(), QStringLiteral("How to use Frondel (F1)"));
    auto *slider = control<QSlider>("sldLeft");
    QVERIFY(!slider->toolTip().isEmpty());
    QVERIFY(!slider->accessibleName().isEmpty());
    auto *account = m_window->findChild<RunAccount *>();
    QVERIFY(!account->strip()
                 ->findChild<QToolButton *>(QStringLiteral("cmdAccountClose"))
                 ->accessibleName()
                 .isEmpty());
}

void tst_Controls::modeShortcutsShowTheMode()
{
    open(mk(QStringLiteral("pics")));
    QToolButton *len = button("tbrCut", 1);
    QToolButton *num = button("tbrCut", 2);
    QVERIFY(num->isChecked());
    QVERIFY(!len->isChecked());
    press(Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    QVERIFY(len->isChecked());
    QVERIFY(!num->isChecked());
    // The button of the mode that is on stays pressed when pressed again.
    QTest::mouseClick(len, Qt::LeftButton);
    QVERIFY(len->isChecked());
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    // A mode set by the handler itself shows too.
    m_window->tbrCut_ButtonClick(QStringLiteral("num"));
    QVERIFY(num->isChecked());
    QVERIFY(!len->isChecked());
    // Enter on a focused mode button presses it.
    len->setFocus();
    press(Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(len->isChecked());
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
}

void tst_Controls::failedDestinationNamesNoRoot()
{
    const QString good = mk(QStringLiteral("good"));
    const QString blocked = mk(QStringLiteral("blocked"));
    touch(blocked + QStringLiteral("/Frondel"));
    open(good);
    auto *trvOutDir = control<QTreeView>("trvOutDir");
    QVERIFY(m_window->setFolderBrowserFolder(good));
    QTest::mouseClick(button("tbrMain", 2), Qt::LeftButton);
    QVERIFY(trvOutDir->model()->headerData(0, Qt::Horizontal).toString().startsWith(good));

    QVERIFY(m_window->setFolderBrowserFolder(blocked));
    QTest::mouseClick(button("tbrMain", 2), Qt::LeftButton);
    QCOMPARE(m_messages.texts().size(), 1);
    QVERIFY(m_window->destination().DestRoot().isEmpty());
    QCOMPARE(trvOutDir->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("paths"));
    QCOMPARE(trvOutDir->model()->rowCount(), 0);
}

void tst_Controls::fileBrowserFollowsItsFolder()
{
    const QString src = mk(QStringLiteral("pics"));
    for (const char *name : {"b1.jpg", "d1.jpg"})
        touch(src + u'/' + QLatin1String(name));
    open(src);
    auto *File1 = control<QListView>("File1");
    QAbstractItemModel *model = File1->model();
    QTRY_COMPARE(column(model, 0), (QStringList{"b1.jpg", "d1.jpg"}));
    // The user's selection and current file.
    File1->selectionModel()->setCurrentIndex(model->index(1, 0),
                                             QItemSelectionModel::ClearAndSelect);

    // Another program writes forty files in a burst and removes one: the browser shows them
    // soon, read again only a few times, with the same file still selected and current.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 40; ++i)
        touch(src + QStringLiteral("/c%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    QFile::remove(src + QStringLiteral("/b1.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 41, 3000);
    qInfo("followed in %lld ms", qint64(clock.elapsed()));
    QTest::qWait(3 * FileBrowserFollower::CoalesceMs);
    QCOMPARE(model->rowCount(), 41);
    QVERIFY2(resets.size() <= 3, qPrintable(QString::number(resets.size())));
    QCOMPARE(File1->currentIndex().data().toString(), QStringLiteral("d1.jpg"));
    QCOMPARE(File1->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(File1->selectionModel()->selectedIndexes().front().data().toString(),
             QStringLiteral("d1.jpg"));

    // Another folder is followed in its place.
    const QString other = mk(QStringLiteral("other"));
    QVERIFY(m_window->setFileBrowserFolder(other));
    QCOMPARE(model->rowCount(), 0);
    touch(src + QStringLiteral("/late.jpg"));
    touch(other + QStringLiteral("/new.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(column(model, 0), QStringList{"new.jpg"}, 3000);
}

// The selection is kept by its files, not by its rows: a change that comes into a selected
// range, before it and after it moves the rows the user picked, and files new between them are
// not taken into the selection; a selected file gone drops out of it.
void tst_Controls::fileBrowserKeepsTheSelectionWhereFilesCame()
{
    const QString src = mk(QStringLiteral("pics"));
    for (int i = 0; i < 30; ++i)
        touch(src + QStringLiteral("/f%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    open(src);
    auto *File1 = control<QListView>("File1");
    QAbstractItemModel *model = File1->model();
    QTRY_COMPARE(model->rowCount(), 30);
    QItemSelectionModel *sel = File1->selectionModel();
    sel->select(QItemSelection(model->index(3, 0), model->index(8, 0)),
                QItemSelectionModel::ClearAndSelect);
    sel->select(QItemSelection(model->index(20, 0), model->index(22, 0)),
                QItemSelectionModel::Select);
    sel->setCurrentIndex(model->index(22, 0), QItemSelectionModel::NoUpdate);

    for (const char *name : {"a.jpg", "f04a.jpg", "f04b.jpg", "f21a.jpg", "g.jpg"})
        touch(src + u'/' + QLatin1String(name));
    for (const char *name : {"f06.jpg", "f21.jpg", "f25.jpg"})
        QVERIFY(QFile::remove(src + u'/' + QLatin1String(name)));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 32, 3000);

    QStringList selected;
    for (const QModelIndex &i : sel->selectedIndexes())
        selected << i.data().toString();
    selected.sort();
    QCOMPARE(selected, (QStringList{"f03.jpg", "f04.jpg", "f05.jpg", "f07.jpg", "f08.jpg",
                                    "f20.jpg", "f22.jpg"}));
    QCOMPARE(File1->currentIndex().data().toString(), QStringLiteral("f22.jpg"));
    // The rows stay ranges where they stand together.
    QCOMPARE(sel->selection().size(), 4);
}

// More rows than the view lays out in one go (the window's batches are of 20,000 rows; here
// they are made smaller, so that a few thousand files show it): read again, the view comes back
// to where the user had scrolled it once the rows up to there are laid out, not to the end of
// the first batch.
void tst_Controls::fileBrowserKeepsItsPlaceInManyRows()
{
    constexpr int Rows = 3000;
    const QString src = mk(QStringLiteral("many"));
    const fs::path folder = QDir(src).filesystemAbsolutePath();
    for (int i = 0; i < Rows; ++i)
        std::ofstream(folder /
                      QStringLiteral("p%1.jpg").arg(i, 5, 10, QLatin1Char('0')).toStdU16String());
    open(src);
    auto *File1 = control<QListView>("File1");
    QCOMPARE(File1->layoutMode(), QListView::Batched);
    File1->setBatchSize(500);
    QAbstractItemModel *model = File1->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), Rows, 10000);
    QScrollBar *bar = File1->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() + bar->pageStep() >= Rows, 5000);
    const int wanted = bar->maximum() - 10;
    bar->setValue(wanted);

    touch(src + QStringLiteral("/a.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), Rows + 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), wanted, 5000);
    // It stays there once the view has laid out every row.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() + bar->pageStep() >= Rows + 1, 5000);
    QCOMPARE(bar->value(), wanted);
}

QTEST_MAIN(tst_Controls)
#include "tst_controls.moc"
