// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "frmlist.h"
#include "layout.h"
#include "readablecolours.h"

#include "browserlisting.h"
#include "dialogs.h"
#include "filelist.h"
#include "modelcolumn.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "statehome.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLibrary>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testing::RecordingShell;
using testing::RecordingSink;
using testing::ShellCall;
using testing::waitForListing;

namespace {

// Creates the file, or empties one that is there, and leaves one byte in it. The folder must
// exist, since opening a file makes no folders. A failed QVERIFY2 in a helper like this returns
// from the helper alone: the failure is recorded, but the calling test runs on.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}

using testing::column;

// The root of the drive the temporary folders lie on.
QString systemDrive()
{
    // Native separators matter because the result is compared as text with drivePath() and with
    // the entries of the drive picker.
    return QDir::toNativeSeparators(QDir::rootPath());
}

// Builds the form that SourcePath() and DestRoot() are expected in. The test for an existing
// separator keeps a root folder such as "/" from becoming "//".
QString withSep(const QString &folder)
{
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

} // namespace

// Tests of the main window through the events a user would cause. Each test gets a new window over
// a new temporary folder from init(), with a recording shell and message sink in place of the real
// ones, so opens, deletions and messages can be read back as data. The usual path is: make files
// with touch() and mk(), call source() and destination(), click or type, then compare the two
// lists, the status panels, the recorders and the disk.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    // The window is given plain pointers to the shell and the sink, so both must outlive it. A
    // test may put a second window in m_window; it can reuse these two recorders, and what they
    // have recorded carries over.
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<RecordingSink> m_messages;
    std::unique_ptr<frmlist> m_window;
    std::unique_ptr<QTemporaryDir> m_tmp;

    // The source and destination folders of the current test, "pics" and "out" under m_tmp, with
    // native separators and no separator at the end. init() makes both on disk, empty.
    QString m_src;
    QString m_dest;

    // Looks up a child of the window by object name and by type, at any depth. A name that exists
    // under another type gives null just as a missing one does, and the warning then names the
    // control before a caller trips over the null pointer.
    template <typename T> T *control(const char *name) const
    {
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    QTreeView *lsvMain() const { return control<QTreeView>("lsvMain"); }
    QTreeView *trvOutDir() const { return control<QTreeView>("trvOutDir"); }
    QListView *File1() const { return control<QListView>("File1"); }
    QTreeView *Dir1() const { return control<QTreeView>("Dir1"); }
    // The text of a status panel, counted from 1: panel 2 carries the source count and panel 3 the
    // number of destination folders.
    QString panel(int i) const { return m_window->statusPanel(i)->text(); }

    // Presses a toolbar button with the mouse; the index counts from 1, so "tbrMain" has 1 Source,
    // 2 Destination, 3 Organizer and "tbrCut" has 1 "len", 2 "num", 3 "date". Going through the
    // button and not QAction::trigger() means that the press takes the route of a real click.
    void click(const char *toolbar, int index)
    {
        auto *bar = control<QToolBar>(toolbar);
        QAction *a = bar->actions().at(index - 1);
        // An action that is shown by something other than a tool button gives null here, which the
        // check below reports.
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The file browser pointed at a folder, its rows in.
    void browse(const QString &folder)
    {
        QVERIFY(m_window->setFileBrowserFolder(folder));
        // The browser's rows arrive some time after the folder is set, so a test that reads them
        // or picks one by number must wait for the listing to end.
        QVERIFY(waitForListing(File1()->model()));
    }
    // The "Source" command takes its folder from the file browser, hence the order: the browser is
    // moved first, then the button is pressed. The file list is filled when the click returns.
    void source(const QString &folder)
    {
        browse(folder);
        click("tbrMain", 1);
    }
    // The "Destination" command takes its folder from the folder browser and works in "Frondel"
    // below it. Moving the folder browser also moves the file browser, so after this call File1
    // shows the destination; a test that needs another folder there must call browse() again.
    void destination(const QString &folder)
    {
        QVERIFY(m_window->setFolderBrowserFolder(folder));
        click("tbrMain", 2);
    }
    // Makes exactly these rows the selection and the first of them current. An empty list clears
    // the selection and leaves the current row where it was, because clearSelection() does not
    // touch it.
    void selectRows(QTreeView *view, const QList<int> &rows)
    {
        view->selectionModel()->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without changing the selection. Without it the selection
        // of several rows made above could be replaced by this one row.
        if (!rows.isEmpty())
            view->selectionModel()->setCurrentIndex(view->model()->index(rows.first(), 0),
                                                    QItemSelectionModel::NoUpdate);
    }
    // Clicks the middle of a header section, well away from its edges, where a press would start a
    // change of width and no sort. sectionViewportPosition() allows for a header that is scrolled
    // sideways.
    void clickHeader(QTreeView *view, int section)
    {
        QHeaderView *h = view->header();
        const QPoint p(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                       h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    void doubleClickRow(QTreeView *view, int row)
    {
        // A double-click as the user gives it: a click, then the second press.
        const QRect r = view->visualRect(view->model()->index(row, 0));
        // The row has to be in sight, since both clicks go to the centre of its rectangle in the
        // viewport.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Makes the folder with its missing parents and returns its full path; a folder that exists
    // already is no error. mk("out/Frondel/cat") thus also makes the destination root that a later
    // destination() call finds.
    QString mk(const QString &relative)
    {
        // In the form the browsers give: native separators.
        const QString p = QDir::toNativeSeparators(m_tmp->filePath(relative));
        QDir().mkpath(p);
        return p;
    }

private slots:
    // Qt Test runs the private slots as tests, in the order they are declared. initTestCase() runs
    // once before them, init() and cleanup() run around each test and each of its data rows, and a
    // slot ending in _data fills the table for the test of that name.
    void initTestCase();
    void init();
    void cleanup();

    void controlsAtStartUp();
    void groupingButtonsFitFrame1();
    void focusOrder();
    void wholeRunThroughToolbar();
    void wholeSortInDateMode();
    void cancelledDatesKeepTheMode();
    void panelsAndButtonThree();
    void organizerRefusalRebuildsAndCounts();
    void sourceFolderGone();
    void regroupThroughGroupingControls();
    void sliderRegroupsOncePerUserChange();
    void layoutOnResize_data();
    void layoutOnResize();
    void minimizedWindowLeftAlone();
    void splitterDrag();
    void splitterLimits();
    void openActions_data();
    void openActions();
    void openDoesNothingWithoutRows();
    void openDoesNothingWithoutSelection();
    void openFailureIsNotedQuietly();
    void destinationOpenAndInPlaceEdit();
    void doubleClickStartsNoEdit();
    void keysReachTheControl();
    void deleteInFileList_data();
    void deleteInFileList();
    void deleteInFileBrowser_data();
    void deleteInFileBrowser();
    void deletionFollowsSortedOrder();
    void countsFollowDeletions();
    void trashQuestionNamesTheFiles_data();
    void trashQuestionNamesTheFiles();
    void trashQuestionAskedBeforeDeleting();
    void refreshKeys_data();
    void refreshKeys();
    void columnSort();
    void columnsWidenAndCountsStayWhole();
    void newListStartsAtTheTop();
    void browserChain();
    void folderTreeStaysWhereTheUserScrolled();
    void folderTreeKeepsAFolderThatWentAway();
    void folderTreeReadAgainAfterARun();
    void drivePickerReadsAfreshWhenOpened();
    void driveWithoutMedium();
    void closingEndsEverything();
    void hundredThousandRows();
};

void tst_MainWindow::initTestCase()
{
    // Test mode sends the writable standard locations to separate test folders, so a run does not
    // touch the settings of the user who starts it. It has to be on before the first window
    // exists.
    QStandardPaths::setTestModeEnabled(true);
}

// The order counts: the temporary folder comes first because all other paths lie in it, the state
// folder is set before the window is built, and the shell and sink exist before their pointers are
// handed over.
void tst_MainWindow::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    testing::keepStateIn(m_tmp->filePath(QStringLiteral("state")));
    m_src = mk(QStringLiteral("pics"));
    m_dest = mk(QStringLiteral("out"));
    m_shell = std::make_unique<RecordingShell>(true);
    m_messages = std::make_unique<RecordingSink>();
    m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
    m_window->show();
    // Geometry and mouse events depend on a window that is really on the screen, so no test starts
    // before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Runs after a failed test too. The window goes first because it holds plain pointers to the shell
// and the sink, and the temporary folder goes last, when nothing is left that shows or watches it.
void tst_MainWindow::cleanup()
{
    m_window.reset();
    m_shell.reset();
    m_messages.reset();
    m_tmp.reset();
}

void tst_MainWindow::groupingButtonsFitFrame1()
{
    // Every grouping button and the slider lie whole inside Frame1; Frame1 grows by what the
    // buttons after the first two take, so the room after the last one stays what the design
    // leaves after two, and the gap before tbrUtil stays too.
    auto *frame = control<QGroupBox>("Frame1");
    auto *cut = control<QToolBar>("tbrCut");
    const QList<QAction *> buttons = cut->actions();
    QCOMPARE(buttons.size(), 3);
    QList<QRect> places;
    for (QAction *a : buttons) {
        const QWidget *button = cut->widgetForAction(a);
        QVERIFY(button && button->isVisible());
        // A button's own geometry is relative to its toolbar. mapTo() turns it into Frame1's
        // coordinates, so the test for lying inside and the distances to the frame's edge are
        // measured from one origin.
        places.append(QRect(button->mapTo(frame, QPoint(0, 0)), button->size()));
        QVERIFY2(frame->rect().contains(places.last()), qPrintable(a->property("key").toString()));
    }
    QVERIFY(frame->rect().contains(control<QSlider>("sldLeft")->geometry()));
    // With 15 twips to a pixel the designed frame width of 1695 twips is 113 pixels.
    // QRect::right() is one less than the true edge, but it is used on both sides of the
    // comparison below, so that pixel cancels out.
    const int roomAfterTwo = Twips::toPixels(1695) - places[1].right();
    QVERIFY2(qAbs(frame->width() - places.last().right() - roomAfterTwo) <= 2,
             qPrintable(QStringLiteral("%1 px after the last button, %2 after two in the design")
                            .arg(frame->width() - places.last().right())
                            .arg(roomAfterTwo)));
    // The designed gap is 5280 - (3480 + 1695) = 105 twips, which is 7 pixels. The extra 1 is
    // taken off because right() names the last pixel inside the frame and not the one after it.
    const int gap = control<QToolBar>("tbrUtil")->geometry().left() - frame->geometry().right() - 1;
    QVERIFY2(qAbs(gap - Twips::toPixels(5280 - (3480 + 1695))) <= 1,
             qPrintable(QString::number(gap)));
}

// Pins what a new window shows before any command. Texts are compared exactly, so a changed
// caption, key or start value has to be changed here as well.
void tst_MainWindow::controlsAtStartUp()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Frondel"));
    QVERIFY(control<QComboBox>("Drive1"));
    QVERIFY(Dir1());
    QCOMPARE(File1()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(control<QFrame>("picBar"));
    QVERIFY(control<QGroupBox>("Frame1"));
    QVERIFY(control<QGroupBox>("Frame1")->title().isEmpty());

    // The toolbars: captions, keys, icon sizes.
    const struct
    {
        const char *bar;
        QStringList captions;
        // The key is what the program tells buttons apart by, and it need not match the caption:
        // the button "Organizer" has the key "Move Files".
        QStringList keys;
        int iconSize;
    } bars[] = {
        {"tbrMain",
         {"Source", "Destination", "Organizer"},
         {"Source", "Destination", "Move Files"},
         32},
        {"tbrCut", {"", "", ""}, {"len", "num", "date"}, 16},
        {"tbrUtil", {"About", "Help"}, {"about", "help"}, 32},
    };
    for (const auto &b : bars) {
        auto *bar = control<QToolBar>(b.bar);
        QVERIFY(bar);
        QCOMPARE(bar->iconSize(), QSize(b.iconSize, b.iconSize));
        QStringList captions, keys;
        for (QAction *a : bar->actions()) {
            captions.append(a->text());
            keys.append(a->property("key").toString());
            QVERIFY(a->isEnabled());
            // Only the mode buttons show a pressed state: the one of the mode that is on.
            QCOMPARE(a->isCheckable(), bar->objectName() == QLatin1String("tbrCut"));
            // The date and length buttons must be up and "num" down. No button of the other two
            // bars has the key "num", so for them the same line requires that nothing is checked.
            QCOMPARE(a->isChecked(), a->property("key").toString() == QLatin1String("num"));
        }
        QCOMPARE(captions, b.captions);
        QCOMPARE(keys, b.keys);
    }
    QCOMPARE(control<QToolBar>("tbrMain")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    auto *slider = control<QSlider>("sldLeft");
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 8);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(slider->singleStep(), 1);
    QCOMPARE(slider->pageStep(), 5);
    QCOMPARE(slider->tickInterval(), 1);
    QVERIFY(slider->tickPosition() != QSlider::NoTicks);
    // Values outside 0 to 8 are clamped by the slider: 12 becomes 8 and -3 becomes 0. The second
    // call also puts the slider back to its start value.
    slider->setValue(12);
    QCOMPARE(slider->value(), 8);
    slider->setValue(-3);
    QCOMPARE(slider->value(), 0);

    // The two lists.
    for (QTreeView *view : {lsvMain(), trvOutDir()}) {
        QVERIFY(view);
        QVERIFY(view->uniformRowHeights());
        QVERIFY(!view->rootIsDecorated());
    }
    QCOMPARE(lsvMain()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(trvOutDir()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(lsvMain()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The destination list can be edited in place with the edit key while the file list has no
    // edit trigger at all; destinationOpenAndInPlaceEdit() shows what such an edit changes.
    QVERIFY(trvOutDir()->editTriggers() & QAbstractItemView::EditKeyPressed);
    QCOMPARE(trvOutDir()->toolTip(), QStringLiteral("destination paths"));
    const QAbstractItemModel *files = lsvMain()->model();
    QCOMPARE(files->columnCount(), 3);
    QCOMPARE(files->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File Name"));
    QCOMPARE(files->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Path"));
    QCOMPARE(files->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Destination path"));
    QCOMPARE(files->rowCount(), 0);
    const QAbstractItemModel *dests = trvOutDir()->model();
    QCOMPARE(dests->headerData(0, Qt::Horizontal).toString(), QStringLiteral("paths"));
    QCOMPARE(dests->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File(s)"));
    QCOMPARE(dests->rowCount(), 0);
    // 1467.5, 1967.5 and 1200 twips; the last column takes the rest of the width.
    QCOMPARE(lsvMain()->header()->sectionSize(0), 98);
    // At 15 twips to a pixel, 1967.5 / 15 is 131.2 and rounds to 131, as 1467.5 / 15 is 97.8 and
    // rounds to 98.
    QCOMPARE(lsvMain()->header()->sectionSize(1), 131);
    // 1200 / 15 = 80 pixels is a lower limit here and not the exact width, because this column
    // also takes up what the other two leave over.
    QVERIFY(lsvMain()->header()->sectionSize(2) >= 80);
    // The header is exactly as wide as the view, so the opening list has no sideways scrolling and
    // no empty strip on the right.
    QCOMPARE(lsvMain()->header()->length(), lsvMain()->viewport()->width());

    auto *splitter = control<QWidget>("imgWidth");
    QVERIFY(splitter);
    QCOMPARE(splitter->cursor().shape(), Qt::SizeHorCursor);
    auto *bar = control<QProgressBar>("prbMove");
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QVERIFY(control<QStatusBar>("stbMain"));
    QCOMPARE(panel(1), QStringLiteral("Frondel"));
    QCOMPARE(panel(2), QStringLiteral("Sorce files: "));
    // No command has run yet, so these texts have no number. The commands later write texts such
    // as "Destination paths:0", with no space after the colon.
    QCOMPARE(panel(3), QStringLiteral("Destination paths: "));
    QCOMPARE(m_window->statusPanel(1)->width(), 129); // the width of File1

    QCOMPARE(m_window->files().CutMode(), QStringLiteral("num"));
    // The button starts enabled although both paths are still empty; a run without them is refused
    // with a message, which organizerRefusalRebuildsAndCounts() covers.
    QVERIFY(m_window->mainButton(3)->isEnabled());
    QVERIFY(m_window->files().SourcePath().isEmpty());
    QVERIFY(m_window->destination().DestRoot().isEmpty());

    // The opening client size, 10710 by 6780 twips.
    QCOMPARE(m_window->size(), QSize(714, 452));
    // The controls stand where the layout put them.
    const WindowGeometry &g = m_window->twipsGeometry();
    // twipsGeometry() is the plan of the layout and geometry() is what the widgets got. Comparing
    // both catches a layout that is worked out but not applied.
    QCOMPARE(lsvMain()->geometry(), g.lsvMain.toPixels());
    QCOMPARE(trvOutDir()->geometry(), g.trvOutDir.toPixels());
    QCOMPARE(File1()->geometry(), g.File1.toPixels());
    QCOMPARE(splitter->geometry(), g.imgWidth.toPixels());
    QCOMPARE(g.lsvMain.left, 1985.0);
    // The right margin of 80 twips is counted from the outer width with the window frame, not from
    // the client width, so the expected value is taken from frameGeometry().
    QCOMPARE(g.trvOutDir.right(), Twips::fromPixels(m_window->frameGeometry().width()) - 80);
}

void tst_MainWindow::focusOrder()
{
    // Qt gives keyboard focus only within the active window. Without this, focusWidget() could be
    // null and the Tab keys below would have no receiver.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    File1()->setFocus();
    // A toolbar button by its key.
    auto name = [](QWidget *w) {
        // Tool buttons are told apart by the key of their action; any other widget is listed under
        // its object name.
        auto *button = qobject_cast<QToolButton *>(w);
        return button && button->defaultAction()
                   ? button->defaultAction()->property("key").toString()
                   : w->objectName();
    };
    QStringList order{name(QApplication::focusWidget())};
    // There are 14 stops, so 14 presses lead back to the first one. The list ends up with 15
    // names, with File1 at both ends, which shows that the chain is closed and skips nothing.
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(name(QApplication::focusWidget()));
    }
    QCOMPARE(order, (QStringList{"File1", "Drive1", "Dir1", "trvOutDir", "lsvMain", "Source",
                                 "Destination", "Move Files", "sldLeft", "len", "num", "date",
                                 "about", "help", "File1"}));
}

// The main path from start to end in the default "num" mode: list, choose a destination, move, and
// compare lists, panels and disk after each step.
void tst_MainWindow::wholeRunThroughToolbar()
{
    for (const char *name :
         {"beach01.jpg", "beach02.jpg", "cat.jpg", "dog1.jpg", "dog2.jpg", "dogs.jpg"})
        touch(m_src + '/' + name);
    // An empty group folder from before the run. It must draw cat.jpg to itself, although a single
    // file goes to "Alown" when no folder fits.
    mk(QStringLiteral("out/Frondel/cat"));

    source(m_src);
    QCOMPARE(m_window->files().SourcePath(), withSep(m_src));
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"beach01.jpg", "beach02.jpg", "cat.jpg",
                                                         "dog1.jpg", "dog2.jpg", "dogs.jpg"}));
    // The path column shows the folder without the separator at its end that SourcePath() has.
    QCOMPARE(column(lsvMain()->model(), 1), QStringList(6, m_src));
    QCOMPARE(column(lsvMain()->model(), 2),
             (QStringList{"beach", "beach", "Alown", "dog", "dog", "Alown"}));
    // The first row is current and selected after a fill.
    QCOMPARE(lsvMain()->currentIndex().row(), 0);
    QVERIFY(lsvMain()->selectionModel()->isRowSelected(0));
    QCOMPARE(panel(2), QStringLiteral("Source files: 6"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));

    destination(m_dest);
    // The destination root is the chosen folder plus "Frondel" and a closing separator. The same
    // text becomes the heading of the first column.
    const QString root = withSep(m_dest) + QStringLiteral("Frondel") + QDir::separator();
    QCOMPARE(m_window->destination().DestRoot(), root);
    QCOMPARE(trvOutDir()->model()->headerData(0, Qt::Horizontal).toString(), root);
    QCOMPARE(column(trvOutDir()->model(), 0), QStringList{"cat"});
    QCOMPARE(column(trvOutDir()->model(), 1), QStringList{"0"});
    // The single cat.jpg joins the existing folder.
    QCOMPARE(column(lsvMain()->model(), 2),
             (QStringList{"beach", "beach", "cat", "dog", "dog", "Alown"}));
    QCOMPARE(panel(2), QStringLiteral("Source files: 6"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));

    click("tbrMain", 3);
    // value(0) gives an empty entry when there is no message, where an index of 0 would be out of
    // range; so the failure text can be built in either case.
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).text));
    const QDir out(root);
    QVERIFY(out.exists("beach/beach01.jpg"));
    QVERIFY(out.exists("beach/beach02.jpg"));
    QVERIFY(out.exists("cat/cat.jpg"));
    QVERIFY(out.exists("dog/dog1.jpg"));
    QVERIFY(out.exists("dog/dog2.jpg"));
    QVERIFY(out.exists("Alown/dogs.jpg"));
    // The files were moved and not copied: the source folder holds none of them any more.
    QVERIFY(QDir(m_src).entryList(QDir::Files).isEmpty());

    QCOMPARE(lsvMain()->model()->rowCount(), 0);
    QCOMPARE(m_window->files().count(), 0);
    QCOMPARE(column(trvOutDir()->model(), 0), (QStringList{"Alown", "beach", "cat", "dog"}));
    // The counts are in the order of the names: Alown 1, beach 2, cat 1, dog 2, together the six
    // files that were moved.
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"1", "2", "1", "2"}));
    QCOMPARE(m_window->destination().count(), 4);
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:4"));
    // The progress bar went through every row and is hidden again.
    auto *bar = control<QProgressBar>("prbMove");
    QVERIFY(bar->isHidden());
    // The range was set to the number of rows and the last step reached it. The bar keeps both
    // values after it is hidden, so they can be checked here.
    QCOMPARE(bar->maximum(), 6);
    QCOMPARE(bar->value(), 6);
    // The moved files vanished from the file browser.
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(File1()->model()->rowCount(), 0);
}

// The name modes and the date mode on the same five files, to show that switching mode, running
// and undoing agree with each other.
void tst_MainWindow::wholeSortInDateMode()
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
        // Every copy gets the same file date. A day read from it by mistake would therefore show
        // up as this one date, which is expected for the picture without EXIF and for no other.
        // The file has to be open for setFileTime().
        QVERIFY(f.setFileTime(QDateTime(QDate(2011, 11, 11), QTime(12, 0)),
                              QFileDevice::FileModificationTime));
    }
    // Listed without regard to case: beach01.jpg first.
    const QStringList byName = {"Alown", "IMG_", "IMG_", "IMG_", "IMG_"};
    // In the order of the list: beach01.jpg, then IMG_0001 to IMG_0004. beach01.jpg is the one
    // file of its day and still gets a day folder, so "Alown" plays no part in this mode.
    const QStringList byDay = {"2023-02-03", "2024-05-01", "2024-05-02", "2024-05-01",
                               "2011-11-11"};
    source(m_src);
    QCOMPARE(column(lsvMain()->model(), 2), byName);

    click("tbrCut", 3);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("date"));
    QCOMPARE(column(lsvMain()->model(), 2), byDay);
    // Reading the days uses the same progress bar as the run, and it must be hidden again when the
    // click returns.
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());
    // Only the file date says so.
    const QAbstractItemModel *model = lsvMain()->model();
    // Row 4 is IMG_0004.JPG, whose day comes from the file date; row 1 has an EXIF day. The
    // tooltip and the text colour mark the first and leave the second plain.
    QVERIFY(model->index(4, 2).data(Qt::ToolTipRole).toString().contains(u"file date"));
    QVERIFY(!model->index(1, 2).data(Qt::ToolTipRole).toString().contains(u"file date"));
    QVERIFY(model->index(4, 2).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model->index(1, 2).data(Qt::ForegroundRole).isValid());

    // An existing day folder is matched like any group folder.
    mk(QStringLiteral("out/Frondel/2024-05-01"));
    // This file is in the day folder before the run, which is why that folder is expected to count
    // 3 afterwards: this one plus IMG_0001 and IMG_0003.
    touch(m_dest + QStringLiteral("/Frondel/2024-05-01/IMG_0100.JPG"));
    destination(m_dest);
    QCOMPARE(column(trvOutDir()->model(), 0), QStringList{"2024-05-01"});
    // Choosing a destination works out the groups again; in the date mode they must come out the
    // same.
    QCOMPARE(column(lsvMain()->model(), 2), byDay);

    click("tbrMain", 3);
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).text));
    const QDir out(m_dest + QStringLiteral("/Frondel"));
    for (const char *moved :
         {"2024-05-01/IMG_0001.JPG", "2024-05-01/IMG_0003.JPG", "2024-05-01/IMG_0100.JPG",
          "2024-05-02/IMG_0002.JPG", "2011-11-11/IMG_0004.JPG", "2023-02-03/beach01.jpg"})
        QVERIFY2(out.exists(QLatin1String(moved)), moved);
    // No message, the six paths above and an empty source together show that each file arrived and
    // that none stayed behind.
    QVERIFY(QDir(m_src).entryList(QDir::Files).isEmpty());
    QCOMPARE(column(trvOutDir()->model(), 0),
             (QStringList{"2011-11-11", "2023-02-03", "2024-05-01", "2024-05-02"}));
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"1", "1", "3", "1"}));

    // Undone, the files are listed again in the date mode: their days read afresh.
    QAction *undo = m_window->findChild<QAction *>(QStringLiteral("actUndo"));
    QVERIFY(undo);
    undo->trigger();
    // The undo brings back the five files of the run. IMG_0100.JPG was not part of it and does not
    // count here.
    QCOMPARE(QDir(m_src).entryList(QDir::Files).size(), 5);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("date"));
    QCOMPARE(column(lsvMain()->model(), 2), byDay);

    // Leaving the date mode must give the names as they were before it, so the days leave nothing
    // behind in the groups.
    click("tbrCut", 2);
    QCOMPARE(column(lsvMain()->model(), 2), byName);
}

void tst_MainWindow::cancelledDatesKeepTheMode()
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
    // Opening a named pipe for reading blocks until someone opens it for writing. That holds the
    // day reading at a known point for as long as the test needs.
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    const auto cancelWhileReading = [&] {
        // The timer must be set before the click that starts the reading, because that click does
        // not return until the reading ends. The timer then fires while the window handles events
        // during the reading, and finds the Cancel button in sight.
        QTimer::singleShot(100, m_window.get(), [&] {
            auto *cancel = control<QPushButton>("cmdCancel");
            QVERIFY(cancel && cancel->isVisible());
            QVERIFY(!control<QProgressBar>("prbMove")->isHidden());
            QTest::mouseClick(cancel, Qt::LeftButton);
            // The reader waits in the pipe's open until a writer comes.
            for (int i = 0; i < 200; ++i) {
                // With O_NONBLOCK this open fails at once while no reader has the pipe open, so it
                // is tried up to 200 times, 10 ms apart, about two seconds in all. Once it
                // succeeds, the reader's own open returns too, and the close gives it the end of
                // the file.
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
    // The mode of the button "len" is named "dot" in CutMode(). It is chosen first so that a
    // cancel has a mode to go back to that is not the default.
    click("tbrCut", 1); // "len": N 0, empty groups
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(2, none));
    QVERIFY(::symlink(pipe.constData(), link.constData()) == 0);
    // The folder is listed again to bring in the link as a third row. In this mode only names are
    // needed, so the pipe is not opened and nothing blocks.
    source(m_src);
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(3, none));
    // Collects every pressed mode button, so a state with two of them down, or none, would fail
    // the comparison as well.
    const auto pressed = [this] {
        QStringList keys;
        for (QAction *a : control<QToolBar>("tbrCut")->actions())
            if (a->isChecked())
                keys << a->property("key").toString();
        return keys;
    };
    cancelWhileReading();
    click("tbrCut", 3);
    // Both the mode and the pressed button must go back. If only one did, the bar would show a
    // mode that the list does not use.
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    QCOMPARE(pressed(), QStringList{"len"});
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(3, none));
    // After a cancel the list says that it does not have the days of all its files.
    QVERIFY(m_window->files().daysMissing());
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());

    // Listed again while the date mode is on, a cancel goes back to the mode chosen before.
    QVERIFY(::unlink(link.constData()) == 0);
    // The link was taken away first, so this listing and the switch to the date mode can end
    // without a cancel.
    source(m_src);
    click("tbrCut", 3);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("date"));
    QVERIFY(::symlink(pipe.constData(), link.constData()) == 0);
    // Here the reading is started by "Source" and not by the mode button, because the date mode is
    // on when the folder is listed. The cancel must lead to the same place: the mode "dot" with
    // all three files listed.
    cancelWhileReading();
    source(m_src);
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    QCOMPARE(pressed(), QStringList{"len"});
    QCOMPARE(column(lsvMain()->model(), 2), QStringList(3, none));
#endif
}

// Either order of the two commands must enable the Organizer button on the second one and not
// before. Since a new window starts with the button enabled, the test switches it off by hand
// first.
void tst_MainWindow::panelsAndButtonThree()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    QAction *organizer = m_window->mainButton(3);
    // Nothing but the commands enables it; only both paths set do.
    organizer->setEnabled(false);
    source(m_src);
    QVERIFY(!organizer->isEnabled());
    QCOMPARE(panel(2), QStringLiteral("Source files: 1"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));
    destination(m_dest);
    // The destination was the missing half here; in the second window below it comes first and
    // leaves the button off.
    QVERIFY(organizer->isEnabled());
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));

    // A fresh window: "Destination" first, then "Source".
    m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The second window starts with no paths, so nothing from the first half of the test can
    // enable its button.
    m_window->mainButton(3)->setEnabled(false);
    destination(m_dest);
    QVERIFY(!m_window->mainButton(3)->isEnabled());
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
    source(m_src);
    QVERIFY(m_window->mainButton(3)->isEnabled());
}

// A refused run must leave the files, the lists and the panels in a state that matches the disk,
// both before a destination is set and when the list is empty.
void tst_MainWindow::organizerRefusalRebuildsAndCounts()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    touch(m_src + QStringLiteral("/a2.jpg"));
    source(m_src);
    // No destination yet: the run refuses, moves nothing, rebuilds both lists.
    click("tbrMain", 3);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Oops ..."));
    QVERIFY(QFile::exists(m_src + QStringLiteral("/a1.jpg")));
    QCOMPARE(lsvMain()->model()->rowCount(), 2);
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());
    QCOMPARE(panel(2), QStringLiteral("Source files: 2"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));

    destination(m_dest);
    click("tbrMain", 3);
    // Still one message: the run in between succeeded and added none.
    QCOMPARE(m_messages->messages.size(), 1);
    // A second run finds no file in the list: refused again, and the panels are refreshed.
    m_window->statusPanel(2)->clear();
    // The panel was emptied just before, so the text found below can only have been written by
    // this refused run.
    click("tbrMain", 3);
    QCOMPARE(m_messages->messages.size(), 2);
    // Both refusals give the same text, whether the destination or the files are missing.
    QCOMPARE(m_messages->messages[1].text, m_messages->messages[0].text);
    // From the successful run: a1 and a2 share the name part "a", hence one folder "a" and the
    // count of 1 below.
    QVERIFY(QFile::exists(m_dest + QStringLiteral("/Frondel/a/a2.jpg")));
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));
}

void tst_MainWindow::sourceFolderGone()
{
    const QString gone = mk(QStringLiteral("gone"));
    touch(gone + QStringLiteral("/a1.jpg"));
    // Read first: Windows refuses to remove a folder while it is being listed.
    browse(gone);
    QVERIFY(QDir(gone).removeRecursively());
    click("tbrMain", 1);
    // Told, not shown as an empty folder.
    QCOMPARE(m_messages->messages.size(), 1);
    // The message has to name the folder, so that an empty list is not taken for an empty folder.
    QVERIFY(m_messages->messages[0].text.contains(gone));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Oops ..."));
    QCOMPARE(lsvMain()->model()->rowCount(), 0);
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
}

// In "len" mode a grouped file is named by the first N characters of its file name, with N from
// the slider. "Alown" rows are left out of that, so cat.jpg keeps its group through all values.
void tst_MainWindow::regroupThroughGroupingControls()
{
    for (const char *name : {"beach01.jpg", "beach02.jpg", "cat.jpg", "dog1.jpg", "dog2.jpg"})
        touch(m_src + '/' + name);
    source(m_src);
    auto *slider = control<QSlider>("sldLeft");
    const auto groups = [this] { return column(lsvMain()->model(), 2); };
    QCOMPARE(groups(), (QStringList{"beach", "beach", "Alown", "dog", "dog"}));

    click("tbrCut", 1); // "len": N is 0, grouped files get an empty group
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    // Such a row stays at its source: the column says so in grey; the group stays empty.
    const QString unmoved = QStringLiteral("(not moved: no group name)");
    QCOMPARE(groups(), (QStringList{unmoved, unmoved, "Alown", unmoved, unmoved}));
    // The notice is a display text of the column alone. Code that reads the row itself must look
    // for an empty group and not for that text.
    QCOMPARE(m_window->files().row(0).group, QString());
    const QModelIndex first = lsvMain()->model()->index(0, 2);
    QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(),
             ReadableColours::leftOut(QGuiApplication::palette()));
    QVERIFY(!lsvMain()->model()->index(2, 2).data(Qt::ForegroundRole).isValid());

    // One step of the slider by key: N goes from 0 to 1, and the groups become the first letters.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), 1);
    QCOMPARE(groups(), (QStringList{"b", "b", "Alown", "d", "d"}));

    // A change by the program alone renames nothing; the value counts at the next regroup.
    slider->setValue(3);
    QCOMPARE(groups(), (QStringList{"b", "b", "Alown", "d", "d"}));
    // The step starts from the 3 set by the program, so N is 4: "beac" for both beaches, while
    // dog1 and dog2 part. They keep their own names and do not turn into "Alown", although each is
    // now by itself.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(groups(), (QStringList{"beac", "beac", "Alown", "dog1", "dog2"}));

    // A page is 5, and 4 + 5 = 9 is clamped to 8. "beach01" has seven characters, so a larger N
    // gives the whole name without the extension.
    QTest::keyClick(slider, Qt::Key_PageUp); // to the maximum, 8
    QCOMPARE(slider->value(), 8);
    QCOMPARE(groups(), (QStringList{"beach01", "beach02", "Alown", "dog1", "dog2"}));

    click("tbrCut", 2); // "num"
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("num"));
    // Back in "num" mode the groups are worked out from the file names again, so the cuts made by
    // the slider leave no trace.
    QCOMPARE(groups(), (QStringList{"beach", "beach", "Alown", "dog", "dog"}));
    click("tbrCut", 2); // again: nothing changes
    QCOMPARE(groups(), (QStringList{"beach", "beach", "Alown", "dog", "dog"}));
}

// Counts the regroups by the dataChanged signals of the list's model. One user action must give
// one signal, and a value set by the program must give none although it is stored.
void tst_MainWindow::sliderRegroupsOncePerUserChange()
{
    touch(m_src + QStringLiteral("/ab1.jpg"));
    touch(m_src + QStringLiteral("/ab2.jpg"));
    source(m_src);
    click("tbrCut", 1);
    auto *slider = control<QSlider>("sldLeft");
    QSignalSpy regroups(lsvMain()->model(), &QAbstractItemModel::dataChanged);

    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(regroups.size(), 1);
    QCOMPARE(m_window->files().length(), 1);

    regroups.clear();
    slider->setValue(4);
    QCOMPARE(regroups.size(), 0);
    // The new length is taken over at once even without a regroup, so the next regroup uses it.
    QCOMPARE(m_window->files().length(), 4);

    // A drag regroups once, when the handle is let go.
    regroups.clear();
    // setSliderDown() and setSliderPosition() act out a drag with the handle held. The two
    // positions in between must cost no regroup, which matters for long lists.
    slider->setSliderDown(true);
    slider->setSliderPosition(6);
    slider->setSliderPosition(7);
    QCOMPARE(regroups.size(), 0);
    slider->setSliderDown(false);
    QCOMPARE(regroups.size(), 1);
    // The last position of the drag counts. Both names have three characters, so 7 gives them
    // whole.
    QCOMPARE(m_window->files().length(), 7);
    QCOMPARE(column(lsvMain()->model(), 2), (QStringList{"ab1", "ab2"}));

    // A key at the end of the range changes no value but is still the user's click.
    regroups.clear();
    slider->setValue(8);
    // The slider is at its maximum, so this key sends no change of value. A regroup tied to the
    // change of value alone would miss it.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(regroups.size(), 1);
}

void tst_MainWindow::layoutOnResize_data()
{
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("heightPx");
    QTest::addColumn<QSize>("expected");

    // 267 pixels are 4005 twips, below the least width of 5000. 5000 / 15 = 333.3 is rounded up to
    // 334 pixels so that the window does not end up under the limit.
    QTest::newRow("4000 x 6000 twips becomes 5000 x 6000") << 267 << 400 << QSize(334, 400);
    QTest::newRow("6000 x 6000 twips left alone") << 400 << 400 << QSize(400, 400);
    // Width and height have the same lower limit and are corrected apart from each other, here
    // both in one resize.
    QTest::newRow("both below the minimum") << 200 << 150 << QSize(334, 334);
    QTest::newRow("large") << 1600 << 1000 << QSize(1600, 1000);
}

void tst_MainWindow::layoutOnResize()
{
    QFETCH(int, widthPx);
    QFETCH(int, heightPx);
    QFETCH(QSize, expected);

    const QList<int> columns{lsvMain()->header()->sectionSize(0),
                             lsvMain()->header()->sectionSize(1),
                             lsvMain()->header()->sectionSize(2)};
    // The sizes are outer sizes, frame included.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    // resize() takes the client size, so the frame is taken off to reach the outer size named in
    // the data row.
    m_window->resize(QSize(widthPx, heightPx) - frame);
    // The window system may apply a size later, and the window then corrects it once more, so the
    // check is repeated until it holds or times out.
    QTRY_COMPARE(m_window->frameGeometry().size(), expected);

    const WindowGeometry g = m_window->twipsGeometry();
    const double W = Twips::fromPixels(expected.width());
    QCOMPARE(g.trvOutDir.right(), W - 80);
    QVERIFY(g.lsvMain.width >= 2000);
    QCOMPARE(lsvMain()->geometry(), g.lsvMain.toPixels());
    QCOMPARE(trvOutDir()->geometry(), g.trvOutDir.toPixels());
    // The second panel reaches 50 twips past the file list's width; with a list 3000 twips wide it
    // would be 3050 / 15 = 203 pixels.
    QCOMPARE(m_window->statusPanel(2)->width(), qRound((g.lsvMain.width + 50) / 15));
    // Passes at one size give the same geometry.
    for (int i = 0; i < 5; ++i)
        m_window->Form_Resize();
    // The layout must not feed on its own result. A rounding error added in each pass would show
    // after these five.
    QCOMPARE(m_window->twipsGeometry(), g);
    // Resizing never changes the file list's first two columns; the last one fills the rest.
    const QList<int> after{lsvMain()->header()->sectionSize(0),
                           lsvMain()->header()->sectionSize(1)};
    QCOMPARE(after, columns.mid(0, 2));
    QHeaderView *h = lsvMain()->header();
    QVERIFY(h->sectionSize(2) >= 80);
    QTRY_VERIFY(h->length() >= lsvMain()->viewport()->width());
    // When the view has room for the first two columns and the 80 pixels of the last one, 98 + 131
    // + 80 = 309 at the start, the header must fill it exactly. In a narrower view it is longer
    // and the list scrolls.
    if (lsvMain()->viewport()->width() > columns[0] + columns[1] + 80)
        QTRY_COMPARE(h->length(), lsvMain()->viewport()->width());
}

// A minimized window can report sizes that mean nothing for its controls, so the layout must
// ignore them and pick up again on restore.
void tst_MainWindow::minimizedWindowLeftAlone()
{
    const WindowGeometry before = m_window->twipsGeometry();
    m_window->setWindowState(Qt::WindowMinimized);
    QVERIFY(m_window->isMinimized());
    // This size is under the least one, so a layout pass would have changed the geometry if it had
    // run.
    m_window->resize(200, 200);
    QCOMPARE(m_window->twipsGeometry(), before);

    // Restoring lays the window out again.
    m_window->setWindowState(Qt::WindowNoState);
    // The small size from above is corrected now that the window is back: 334 pixels is the lower
    // limit again.
    QTRY_VERIFY(m_window->frameGeometry().width() >= 334);
    QTRY_VERIFY(m_window->frameGeometry().height() >= 334);
    QCOMPARE(m_window->twipsGeometry().trvOutDir.right(),
             Twips::fromPixels(m_window->frameGeometry().width()) - 80);
}

// Follows one drag through press, move and release. The two lists change with each move; the
// splitter itself and the panels wait for the release.
void tst_MainWindow::splitterDrag()
{
    auto *splitter = control<QWidget>("imgWidth");
    const WindowGeometry before = m_window->twipsGeometry();

    // Moving across without a button does nothing.
    QTest::mouseMove(splitter, QPoint(2, 40));
    // Positions are relative to the splitter, so a negative x lies to its left.
    QTest::mouseMove(splitter, QPoint(-30, 40));
    QCOMPARE(m_window->twipsGeometry(), before);
    QVERIFY(!m_window->isDragging());

    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 40));
    QVERIFY(m_window->isDragging());
    // The list width at the press is kept, and each move is worked out from it. Widths do not
    // build up from move to move.
    QCOMPARE(m_window->DragStartListWidth(), qRound(before.lsvMain.width));
    // The x of the pointer counts from the splitter's left edge and not from the press at 2: -28 *
    // 15 = -420. This works because the splitter stays in place during the drag, which keeps the
    // origin of the moves fixed.
    QTest::mouseMove(splitter, QPoint(-28, 40)); // X = -420 twips
    const WindowGeometry during = m_window->twipsGeometry();
    QCOMPARE(during.lsvMain.width, before.lsvMain.width - 420);
    // A drag uses a gap of 70 and a right margin of 100 twips, where the layout on a resize uses
    // 80 for both. The next resize puts its own values back.
    QCOMPARE(during.trvOutDir.left, during.lsvMain.right() + 70);
    QCOMPARE(during.trvOutDir.right(), Twips::fromPixels(m_window->frameGeometry().width()) - 100);
    QCOMPARE(lsvMain()->geometry(), during.lsvMain.toPixels());
    QCOMPARE(trvOutDir()->geometry(), during.trvOutDir.toPixels());
    // The splitter and the panels stay until the release.
    QCOMPARE(splitter->geometry(), before.imgWidth.toPixels());
    QCOMPARE(during.panel2Width, before.panel2Width);

    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(-28, 40));
    QVERIFY(!m_window->isDragging());
    const WindowGeometry after = m_window->twipsGeometry();
    // On release the splitter moves to the new right edge of the file list, and the panels take
    // their widths from the two lists.
    QCOMPARE(after.imgWidth.left, after.lsvMain.right());
    QCOMPARE(splitter->geometry(), after.imgWidth.toPixels());
    QCOMPARE(m_window->statusPanel(2)->width(), qRound((after.lsvMain.width + 50) / 15));
    QCOMPARE(m_window->statusPanel(3)->width(), qRound((after.trvOutDir.width - 300) / 15));

    // After the release, moving without a button changes nothing again.
    QTest::mouseMove(splitter, QPoint(-60, 40));
    QCOMPARE(m_window->twipsGeometry(), after);
}

// A drag may carry a list under 2000 twips in one move; from then on, moves further the same way
// are ignored until the pointer is on the other side of the press point. The test checks that for
// each list in turn.
void tst_MainWindow::splitterLimits()
{
    auto *splitter = control<QWidget>("imgWidth");
    const WindowGeometry start = m_window->twipsGeometry();
    const double W = Twips::fromPixels(m_window->frameGeometry().width());

    // One large move right carries the destination list below its floor...
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(0, 40));
    // Chosen so that about 1000 twips are left for the destination list, half its floor of 2000.
    // The cast to int drops the fraction, so the pointer stops at a whole pixel.
    const int far = int((start.trvOutDir.width - 1000) / 15);
    QTest::mouseMove(splitter, QPoint(far, 40));
    WindowGeometry g = m_window->twipsGeometry();
    QVERIFY(g.trvOutDir.width <= 2000);
    QCOMPARE(g.lsvMain.width, start.lsvMain.width + far * 15);
    // ...after which neither a pointer further right nor one on the press point moves it...
    QTest::mouseMove(splitter, QPoint(far + 5, 40));
    QCOMPARE(m_window->twipsGeometry(), g);
    QTest::mouseMove(splitter, QPoint(0, 40));
    QCOMPARE(m_window->twipsGeometry(), g);
    // ...but one left of the press point does.
    QTest::mouseMove(splitter, QPoint(-10, 40));
    g = m_window->twipsGeometry();
    // Ten pixels to the left are 150 twips less than at the press, not less than at the last move:
    // the width is worked out from the start again.
    QCOMPARE(g.lsvMain.width, start.lsvMain.width - 150);
    // What is left of the outer width after the gap of 70 and the margin of 100 goes to the
    // destination list.
    QCOMPARE(g.trvOutDir.width, W - (g.lsvMain.right() + 70) - 100);

    // The same on the file list's side: far left, then only rightwards counts.
    const int farLeft = -int((start.lsvMain.width - 1000) / 15);
    QTest::mouseMove(splitter, QPoint(farLeft, 40));
    g = m_window->twipsGeometry();
    QVERIFY(g.lsvMain.width <= 2000);
    QTest::mouseMove(splitter, QPoint(farLeft - 5, 40));
    QCOMPARE(m_window->twipsGeometry(), g);
    QTest::mouseMove(splitter, QPoint(0, 40));
    QCOMPARE(m_window->twipsGeometry(), g);
    QTest::mouseMove(splitter, QPoint(3, 40));
    // Three pixels right of the press point are enough to leave the blocked state: 3 * 15 = 45
    // twips more than at the start.
    QCOMPARE(m_window->twipsGeometry().lsvMain.width, start.lsvMain.width + 45);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(3, 40));

    // The next resize puts back the resize gaps and keeps the destination list's width.
    const double trvWidth = m_window->twipsGeometry().trvOutDir.width;
    m_window->Form_Resize();
    g = m_window->twipsGeometry();
    QCOMPARE(g.trvOutDir.width, trvWidth);
    // The file list gives or takes the twips by which the gaps of a drag and of a resize differ,
    // since the destination list keeps its width.
    QCOMPARE(g.trvOutDir.left, g.lsvMain.right() + 80);
}

// Opening must not depend on the keys held with Enter or the double-click, so the same test runs
// once for each.
void tst_MainWindow::openActions_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("plain") << Qt::KeyboardModifiers();
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("control") << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier);
}

void tst_MainWindow::openActions()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    touch(m_src + QStringLiteral("/a1.jpg"));
    // A blank and a "#" would be changed if the name were treated as a URL or a command line. It
    // must arrive as it is.
    touch(m_src + QStringLiteral("/b 2#.jpg"));
    source(m_src);

    // Enter in the file list opens the selected row's file in its path column's folder.
    selectRows(lsvMain(), {1});
    QTest::keyClick(lsvMain(), Qt::Key_Return, modifiers);
    QCOMPARE(m_shell->opens.size(), 1);
    // takeFirst() also empties the record, so each later step can expect a count of 1 again.
    ShellCall c = m_shell->opens.takeFirst();
    QCOMPARE(c.owner, m_window.get());
    QCOMPARE(c.verb, QStringLiteral("open"));
    QCOMPARE(c.target, fs::path("b 2#.jpg"));
    QVERIFY(c.parameters.isEmpty());
    // The call has the bare file name as target and the folder apart from it, so the target alone
    // is not a path that could be opened from elsewhere.
    QCOMPARE(c.directory, fs::path(m_src.toStdString()));
    QCOMPARE(c.showCmd, 1);
    QTest::keyClick(lsvMain(), Qt::Key_Enter, modifiers); // the keypad's Enter
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, fs::path("b 2#.jpg"));

    // A double-click opens the row it lands on.
    doubleClickRow(lsvMain(), 0);
    // The click and the double-click together must give one open, not two. The row clicked is not
    // the one selected before, so it is the click that decides.
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, fs::path("a1.jpg"));

    // The file browser: its current file, in its folder.
    File1()->setCurrentIndex(File1()->model()->index(1, 0));
    const QRect r = File1()->visualRect(File1()->model()->index(1, 0));
    // A double-click in File1 goes by the browser's own folder. Here both show the same folder, so
    // the expected target and directory are those of the file list.
    QTest::mouseDClick(File1()->viewport(), Qt::LeftButton, modifiers, r.center());
    QCOMPARE(m_shell->opens.size(), 1);
    c = m_shell->opens.takeFirst();
    QCOMPARE(c.target, fs::path("b 2#.jpg"));
    QCOMPARE(c.directory, fs::path(m_src.toStdString()));
    QCOMPARE(c.owner, m_window.get());
    QCOMPARE(c.showCmd, 1);
}

// Every way to open is tried on two empty lists: the key, the double-click in the blank area and
// the direct call of the handler, which skips what the view would filter out.
void tst_MainWindow::openDoesNothingWithoutRows()
{
    source(m_src); // an empty folder
    QCOMPARE(lsvMain()->model()->rowCount(), 0);
    destination(m_dest);
    QCOMPARE(trvOutDir()->model()->rowCount(), 0);
    QTest::keyClick(lsvMain(), Qt::Key_Return);
    QTest::keyClick(trvOutDir(), Qt::Key_Return);
    QTest::mouseDClick(lsvMain()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseDClick(trvOutDir()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    m_window->lsvMain_DblClick();
    m_window->trvOutDir_DblClick();
    QVERIFY(m_shell->opens.isEmpty());
}

// After a fill the first row is selected and current. Clearing the selection leaves it current, so
// this shows that opening goes by the selection.
void tst_MainWindow::openDoesNothingWithoutSelection()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    mk(QStringLiteral("out/Frondel/x"));
    source(m_src);
    destination(m_dest);
    lsvMain()->selectionModel()->clearSelection();
    trvOutDir()->selectionModel()->clearSelection();
    QTest::keyClick(lsvMain(), Qt::Key_Return);
    QTest::keyClick(trvOutDir(), Qt::Key_Return);
    m_window->lsvMain_DblClick();
    m_window->trvOutDir_DblClick();
    QVERIFY(m_shell->opens.isEmpty());
}

void tst_MainWindow::openFailureIsNotedQuietly()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    mk(QStringLiteral("out/Frondel/Alown"));
    source(m_src);
    destination(m_dest);
    auto *bar = control<QStatusBar>("stbMain");
    m_window->lsvMain_DblClick();
    // A successful open writes nothing to the status bar, so a text found later belongs to a
    // failure.
    QVERIFY(bar->currentMessage().isEmpty());

    // From here the recorder still notes each call but reports that it failed.
    m_shell->openResult = false;
    m_window->lsvMain_DblClick();
    // The message must give the full path, folder and name, though the call itself had them apart.
    QVERIFY2(
        bar->currentMessage().contains(QDir::toNativeSeparators(m_src + QStringLiteral("/a1.jpg"))),
        qPrintable(bar->currentMessage()));
    m_window->trvOutDir_DblClick();
    QVERIFY2(bar->currentMessage().contains(
                 QDir::toNativeSeparators(m_dest + QStringLiteral("/Frondel/Alown"))),
             qPrintable(bar->currentMessage()));
    // One good and two failed opens were recorded. None of them may raise a message box, so the
    // sink stays empty.
    QCOMPARE(m_shell->opens.size(), 3);
    QVERIFY(m_messages->messages.isEmpty());
}

// The shown text of a destination row can be edited, but the folder behind it is kept apart, and
// everything that acts on the row must use the folder.
void tst_MainWindow::destinationOpenAndInPlaceEdit()
{
    touch(m_src + QStringLiteral("/single.jpg"));
    mk(QStringLiteral("out/Frondel/Alown"));
    mk(QStringLiteral("out/Frondel/beach"));
    source(m_src);
    destination(m_dest);
    QCOMPARE(column(trvOutDir()->model(), 0), (QStringList{"Alown", "beach"}));
    const fs::path root = fs::path(m_dest.toStdString()) / "Frondel";

    doubleClickRow(trvOutDir(), 0);
    QCOMPARE(m_shell->opens.size(), 1);
    ShellCall c = m_shell->opens.takeFirst();
    QCOMPARE(QString::fromStdString(c.target.string()),
             m_window->destination().DestRoot() + QStringLiteral("Alown"));
    // For a folder the target is a full path and also the directory of the call, unlike a file,
    // where the two are split.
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
    // The editor is normally found as the widget of the current index. If the view does not give
    // it, the widget that took the focus is used; the check below rules out the view itself.
    QWidget *editor = trvOutDir()->indexWidget(trvOutDir()->currentIndex());
    if (!editor)
        editor = QApplication::focusWidget();
    QVERIFY(editor && editor != trvOutDir());
    // Select all first, so that the typed text replaces the old name and is not added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after the key has been handled.
    QTRY_COMPARE(trvOutDir()->model()->index(1, 0).data().toString(), QStringLiteral("renamed"));
    // The stored folder name is untouched, and so is the disk. If the edit had reached it, the
    // open below would ask for a folder that does not exist.
    QCOMPARE(m_window->destination().rows()[1].folderName, QStringLiteral("beach"));
    QVERIFY(fs::is_directory(root / "beach"));
    QVERIFY(!fs::exists(root / "renamed"));
    m_window->trvOutDir_DblClick();
    QCOMPARE(m_shell->opens.size(), 1);
    QCOMPARE(m_shell->opens.takeFirst().target, root / "beach");
}

// The edit on a click of a selected row and the open on a double-click start with the same press.
// The view holds the edit back for a while, and the second press must cancel it.
void tst_MainWindow::doubleClickStartsNoEdit()
{
    mk(QStringLiteral("out/Frondel/Alown"));
    destination(m_dest);
    // The click below starts an edit only on a row that was selected before, so this is a
    // condition of the test and not just a check.
    QVERIFY(trvOutDir()->selectionModel()->isRowSelected(0));
    const QModelIndex first = trvOutDir()->model()->index(0, 0);
    const QPoint at = trvOutDir()->visualRect(first).center();
    // A click on the selected row begins the in-place edit...
    QTest::mouseClick(trvOutDir()->viewport(), Qt::LeftButton, {}, at);
    // The editor opens after a delay, in which a second press could still make it a double-click,
    // hence the repeated check.
    QTRY_VERIFY(trvOutDir()->indexWidget(first));
    QTest::keyClick(trvOutDir()->indexWidget(first), Qt::Key_Escape);
    QTRY_VERIFY(!trvOutDir()->indexWidget(first));
    QVERIFY(m_shell->opens.isEmpty());
    // Waits until the click above is too old to be paired with the next one; otherwise the
    // following press could count as the second half of a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // ...a double-click on it opens the folder, and no edit follows its first click.
    doubleClickRow(trvOutDir(), 0);
    QCOMPARE(m_shell->opens.size(), 1);
    // Long enough for a delayed edit to have opened. Checking at once would pass even if one were
    // still to come.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QVERIFY(!trvOutDir()->indexWidget(trvOutDir()->model()->index(0, 0)));
    QCOMPARE(trvOutDir()->model()->index(0, 0).data().toString(), QStringLiteral("Alown"));
}

// The window handles Enter, Delete and F5 itself. The other keys must go on to the lists, or
// moving about by keyboard would stop working.
void tst_MainWindow::keysReachTheControl()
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
    // End goes to the last of three files, row 2.
    QCOMPARE(File1()->currentIndex().row(), 2);
}

void tst_MainWindow::deleteInFileList_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("browserOnSameFolder");
    QTest::newRow("Delete, browser on the listed folder") << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+Delete, browser on the listed folder")
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Delete, browser elsewhere")
        << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Delete, browser elsewhere") << Qt::KeyboardModifiers() << false;
}

// One Delete must send all selected files in a single shell call and then rebuild the file list.
// The other view is read again only if it shows the same folder.
void tst_MainWindow::deleteInFileList()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, browserOnSameFolder);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        touch(m_src + '/' + name);
    const QString other = mk(QStringLiteral("other"));
    touch(other + QStringLiteral("/o1.jpg"));
    source(m_src);
    // source() has already put the browser on the listed folder; this call is what moves it
    // elsewhere in the second case.
    browse(browserOnSameFolder ? m_src : other);
    // A file that only a re-read of the browser would show.
    touch((browserOnSameFolder ? m_src : other) + QStringLiteral("/new.jpg"));
    // Taken before the deletion but after the extra file was made, so it is the count of a browser
    // that has not noticed that file.
    const int browserRows = File1()->model()->rowCount();

    selectRows(lsvMain(), {0, 2});
    QTest::keyClick(lsvMain(), Qt::Key_Delete, modifiers);
    QCOMPARE(m_shell->deletes.size(), 1);
    // Paths are compared by their parts, so the "/" used here also matches a path with the
    // separators of Windows.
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
        // The extra file is on the disk but not in the browser, which proves that it was not read
        // again.
        QCOMPARE(File1()->model()->rowCount(), browserRows);
    }
    QCOMPARE(m_window->files().count(), lsvMain()->model()->rowCount());
}

void tst_MainWindow::deleteInFileBrowser_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("listOnSameFolder");
    QTest::newRow("Delete, list shows the folder") << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+Delete, list shows another folder")
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Delete, list shows the folder")
        << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
}

// The mirror of deleteInFileList(): the deletion starts in the browser, and the extra file shows
// whether the file list was rebuilt.
void tst_MainWindow::deleteInFileBrowser()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, listOnSameFolder);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(m_src + '/' + name);
    const QString other = mk(QStringLiteral("other"));
    touch(other + QStringLiteral("/o1.jpg"));
    source(listOnSameFolder ? m_src : other);
    // A file that only a rebuild of the file list would show.
    touch((listOnSameFolder ? m_src : other) + QStringLiteral("/later.jpg"));
    browse(m_src);
    // Setting a folder that the browser already shows reads it again: 4 files with later.jpg in
    // the same folder, 3 when later.jpg is elsewhere.
    QCOMPARE(File1()->model()->rowCount(), listOnSameFolder ? 4 : 3);
    const QStringList listBefore = column(lsvMain()->model(), 0);

    // Every selected name, not only the current one.
    File1()->selectionModel()->select(File1()->model()->index(0, 0), QItemSelectionModel::Select);
    File1()->selectionModel()->select(File1()->model()->index(1, 0), QItemSelectionModel::Select);
    // Makes the second file current without dropping the first from the selection, so a deletion
    // of the current file alone would be noticed.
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
        // The list still lacks later.jpg, so it was not rebuilt, although its folder has changed.
        QCOMPARE(column(lsvMain()->model(), 0), listBefore);
    }
}

// Row numbers refer to the order on the screen. After a sort they must lead to the files shown
// there, not to those at the same place in the unsorted list.
void tst_MainWindow::deletionFollowsSortedOrder()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(m_src + '/' + name);
    source(m_src);
    clickHeader(lsvMain(), 0); // descending
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    selectRows(lsvMain(), {0, 2});
    QTest::keyClick(lsvMain(), Qt::Key_Delete);
    QCOMPARE(m_shell->deletes.size(), 1);
    const std::vector<fs::path> expected{fs::path((m_src + "/c.jpg").toStdString()),
                                         fs::path((m_src + "/a.jpg").toStdString())};
    // The recorded order is that of the rows, c before a, and b.jpg in the middle is left alone.
    QCOMPARE(m_shell->deletes[0], expected);
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"b.jpg"});
}

// The panels and the count column come from stored numbers, so each deletion has to bring them up
// to date without a new "Source" or "Destination".
void tst_MainWindow::countsFollowDeletions()
{
    for (const char *name : {"a1.jpg", "a2.jpg", "b1.jpg"})
        touch(m_src + '/' + name);
    const QString beach = mk(QStringLiteral("out/Frondel/beach"));
    for (const char *name : {"beach1.jpg", "beach2.jpg", "beach3.jpg"})
        touch(beach + '/' + name);
    source(m_src);
    destination(m_dest);
    QCOMPARE(panel(2), QStringLiteral("Source files: 3"));
    QCOMPARE(column(trvOutDir()->model(), 1), QStringList{"3"});

    // Delete in the file list: the source count follows at once.
    selectRows(lsvMain(), {0, 1});
    QTest::keyClick(lsvMain(), Qt::Key_Delete);
    QCOMPARE(m_window->files().count(), 1);
    QCOMPARE(panel(2), QStringLiteral("Source files: 1"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));

    // Delete in the file browser inside a group folder: that folder's count follows.
    browse(beach);
    // The browser was moved into the group folder, which is neither the source nor the destination
    // root itself; the count of that one row must still follow.
    File1()->selectionModel()->select(File1()->model()->index(0, 0), QItemSelectionModel::Select);
    QTest::keyClick(File1(), Qt::Key_Delete);
    QCOMPARE(m_shell->deletes.size(), 2);
    QCOMPARE(column(trvOutDir()->model(), 1), QStringList{"2"});
    QCOMPARE(panel(2), QStringLiteral("Source files: 1"));
    // This panel counts folders, not files. One file less in "beach" leaves it at 1.
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));
}

void tst_MainWindow::trashQuestionNamesTheFiles_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("names");
    // A single file is named with its folder, several without. More than five are cut after the
    // fifth and the rest is given as a number: 8 - 5 = 3 more.
    QTest::newRow("one file") << 1 << "Delete File"
                              << "Are you sure you want to move this file to the trash?"
                              << "f0.jpg\nin /pics";
    QTest::newRow("three files") << 3 << "Delete Multiple Items"
                                 << "Are you sure you want to move these 3 items to the trash?"
                                 << "f0.jpg\nf1.jpg\nf2.jpg";
    QTest::newRow("eight files, five named")
        << 8 << "Delete Multiple Items"
        << "Are you sure you want to move these 8 items to the trash?"
        << "f0.jpg\nf1.jpg\nf2.jpg\nf3.jpg\nf4.jpg\n... and 3 more";
}

// The question is built by a function that needs no window and no existing files; the paths here
// are only text.
void tst_MainWindow::trashQuestionNamesTheFiles()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, names);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i)
        files.push_back(fs::path("/pics") / ("f" + std::to_string(i) + ".jpg"));
    const TrashQuestion q = trashQuestion(files);
    QCOMPARE(q.title, title);
    QCOMPARE(q.text, text);
    QCOMPARE(q.names, names);
}

void tst_MainWindow::trashQuestionAskedBeforeDeleting()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the shell asks (SHFileOperationW with FOF_ALLOWUNDO), not the program");
#endif
    // The window's own shell, answered "No" when it asks.
    touch(m_src + QStringLiteral("/a1.jpg"));
    touch(m_src + QStringLiteral("/b1.jpg"));
    m_window = std::make_unique<frmlist>(nullptr, m_messages.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    source(m_src);
    // Row 1 is b1.jpg, the name the question has to show.
    selectRows(lsvMain(), {1});
    QString asked;
    // The timer must be set before the key is pressed: the question is modal, so keyClick() does
    // not return until it is answered. The timer fires in the event loop of the box and answers
    // it.
    QTimer::singleShot(0, this, [&asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // If no box is open the recorded text stays empty, and the comparison after the key press
        // fails.
        if (!box)
            return;
        asked = box->windowTitle() + '|' + box->text() + '|' + box->informativeText();
        box->button(QMessageBox::No)->click();
    });
    QTest::keyClick(lsvMain(), Qt::Key_Delete);
    QCOMPARE(asked, QStringLiteral("Delete File|Are you sure you want to move this file to the "
                                   "trash?|b1.jpg\nin ") +
                        m_src);
    // After "No" neither the disk nor the list may have changed.
    QVERIFY(QFile::exists(m_src + QStringLiteral("/b1.jpg")));
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"a1.jpg", "b1.jpg"}));
}

void tst_MainWindow::refreshKeys_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F5 in the folder browser") << QStringLiteral("Dir1") << Qt::KeyboardModifiers();
    QTest::newRow("Shift+F5 in the folder browser")
        << QStringLiteral("Dir1") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("F5 in the file browser") << QStringLiteral("File1") << Qt::KeyboardModifiers();
}

// F5 in either browser reads the folder on show again. It must not move the browsers and must
// leave the file list alone, which changes only on its own command or a deletion.
void tst_MainWindow::refreshKeys()
{
    QFETCH(QString, control);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    touch(m_src + QStringLiteral("/a1.jpg"));
    QVERIFY(m_window->setFolderBrowserFolder(m_src));
    source(m_src);
    touch(m_src + QStringLiteral("/b1.jpg"));
    // The new file is on the disk but not yet in the browser, so its later appearance is due to
    // the key.
    QCOMPARE(File1()->model()->rowCount(), 1);

    // The string fetched above hides the member template control() in this function, hence the
    // direct search. QWidget fits both kinds of view.
    QWidget *target = m_window->findChild<QWidget *>(control);
    QTest::keyClick(target, Qt::Key_F5, modifiers);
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

// A list has one direction that each header click turns over, whichever column is clicked. The
// first click gives descending, 1, the next ascending, 0.
void tst_MainWindow::columnSort()
{
    for (const char *name : {"b1.jpg", "a2.jpg", "c3.jpg"})
        touch(m_src + '/' + name);
    mk(QStringLiteral("pics/sub"));
    mk(QStringLiteral("out/Frondel/zz"));
    mk(QStringLiteral("out/Frondel/aa"));
    touch(m_dest + QStringLiteral("/Frondel/zz/1.jpg"));
    source(m_src);
    destination(m_dest);

    QHeaderView *h = lsvMain()->header();
    // No section has the mark yet: the file list starts in the order in which the files were
    // listed.
    QCOMPARE(h->sortIndicatorSection(), -1);
    // First click: column 0, descending; the selection keeps its row.
    selectRows(lsvMain(), {1}); // b1.jpg
    clickHeader(lsvMain(), 0);
    QCOMPARE(m_window->files().sortState().sorted, true);
    QCOMPARE(m_window->files().sortState().direction, 1);
    QCOMPARE(m_window->files().sortState().column, 0);
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c3.jpg", "b1.jpg", "a2.jpg"}));
    QCOMPARE(h->sortIndicatorSection(), 0);
    QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(lsvMain()->selectionModel()->selectedRows().size(), 1);
    // The names run a2, b1, c3 before and c3, b1, a2 after, so the selected b1.jpg is at row 1
    // both times.
    QCOMPARE(lsvMain()->selectionModel()->selectedRows().first().row(), 1);

    // Another column goes on toggling the one direction of the list.
    clickHeader(lsvMain(), 2);
    QCOMPARE(m_window->files().sortState().direction, 0);
    QCOMPARE(m_window->files().sortState().column, 2);
    QCOMPARE(h->sortIndicatorSection(), 2);
    QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(lsvMain(), 0);
    // The third click, back on column 0, is descending again because the click on column 2 in
    // between used up the ascending turn.
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c3.jpg", "b1.jpg", "a2.jpg"}));

    // A new fill comes in the sort order, with the first listed file current.
    source(m_src);
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c3.jpg", "b1.jpg", "a2.jpg"}));
    // The file listed first is a2.jpg. It becomes current where the sort has put it, at the end.
    QCOMPARE(lsvMain()->currentIndex().row(), 2);

    // The destination list: sorted by name after the command; the count column by number.
    QHeaderView *dh = trvOutDir()->header();
    QCOMPARE(column(trvOutDir()->model(), 0), (QStringList{"aa", "zz"}));
    QCOMPARE(dh->sortIndicatorSection(), 0);
    clickHeader(trvOutDir(), 1);
    QCOMPARE(m_window->destination().sortState().column, 1);
    QCOMPARE(m_window->destination().sortState().direction, 1);
    // The direction here is the destination list's own: its first click gives descending, whatever
    // was clicked in the file list.
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"1", "0"}));
    QCOMPARE(dh->sortIndicatorSection(), 1);
    QCOMPARE(dh->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(trvOutDir(), 1);
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"0", "1"}));
}

void tst_MainWindow::columnsWidenAndCountsStayWhole()
{
    const QString big = mk(QStringLiteral("out/Frondel/big"));
    // Enough files for a count of four digits, which is the text that must not be cut off in a
    // narrow column.
    for (int i = 0; i < 2000; ++i)
        touch(big + QStringLiteral("/f%1.jpg").arg(i));
    mk(QStringLiteral("out/Frondel/a folder with a rather long name indeed"));
    touch(m_src + QStringLiteral("/a1.jpg"));
    source(m_src);
    destination(m_dest);
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"0", "2000"}));

    // A header edge dragged to the right widens its column.
    const auto dragEdge = [](QTreeView *view, int section, int dx) {
        QHeaderView *h = view->header();
        // The last pixel of the section lies in the zone where the header takes a press as the
        // start of a change of width.
        const int edge = h->sectionViewportPosition(section) + h->sectionSize(section) - 1;
        const QPoint from(edge, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
        // The move is made in four parts, as a hand would; for dx 10 they are 2, 5, 7 and 10
        // pixels, so the last one lands on the full distance.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(h->viewport(), from + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    for (int section : {0, 1}) {
        const int before = lsvMain()->header()->sectionSize(section);
        dragEdge(lsvMain(), section, 40);
        QCOMPARE(lsvMain()->header()->sectionSize(section), before + 40);
    }
    QHeaderView *dh = trvOutDir()->header();
    const int name = dh->sectionSize(0);
    dragEdge(trvOutDir(), 0, 10);
    QCOMPARE(dh->sectionSize(0), name + 10);
    // The name column gained 10 pixels while the header kept the width of the view, so the count
    // column gave them up.
    QCOMPARE(dh->length(), trvOutDir()->viewport()->width());

    // The counts stay whole in a list narrowed to its least width: the name column gives way.
    const int countWidth = trvOutDir()->fontMetrics().horizontalAdvance(QStringLiteral("2000"));
    m_window->imgWidth_MouseDown(Qt::LeftButton, {}, 0, 0);
    // The handlers are called directly to narrow the destination list in one go, in the order they
    // need: press, move, release.
    m_window->imgWidth_MouseMove(Qt::LeftButton, {}, 400, 0);
    m_window->imgWidth_MouseUp(Qt::LeftButton, {}, 400, 0);
    QTRY_VERIFY(trvOutDir()->width() < 150);
    // The 6 pixels are room around the digits. The width is set after the list has shrunk, so the
    // check is repeated until it holds.
    QTRY_VERIFY2(dh->sectionSize(1) >= countWidth + 6,
                 qPrintable(QString::number(dh->sectionSize(1))));
    QVERIFY(dh->sectionSize(0) < name);
    QCOMPARE(dh->length(), trvOutDir()->viewport()->width());
    // And when the user pulls the name column far out, the list scrolls sideways instead.
    dragEdge(trvOutDir(), 0, 300);
    QVERIFY(dh->sectionSize(1) >= countWidth + 6);
    // A width chosen by the user is kept even if it does not fit; the count column still keeps its
    // least width.
    QVERIFY(dh->length() > trvOutDir()->viewport()->width());
}

void tst_MainWindow::newListStartsAtTheTop()
{
    // Padding to three digits makes the order by name the order by number, from img000 to img299.
    for (int i = 0; i < 300; ++i)
        touch(m_src + QStringLiteral("/img%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < 100; ++i)
        mk(QStringLiteral("out/Frondel/g%1").arg(i));
    source(m_src);
    destination(m_dest);
    for (QTreeView *view : {lsvMain(), trvOutDir()}) {
        view->scrollToBottom();
        // Without a scrolled view the zero expected further down would prove nothing.
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }
    // Descending: the first file listed, which becomes current, is the last row.
    clickHeader(lsvMain(), 0);
    lsvMain()->scrollToBottom();
    source(m_src);
    destination(m_dest);
    for (QTreeView *view : {lsvMain(), trvOutDir()}) {
        // A new fill sets the view to its top even though the current row may lie at the far end;
        // making a row current must not scroll to it.
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        QCOMPARE(view->horizontalScrollBar()->value(), 0);
    }
    QCOMPARE(lsvMain()->currentIndex().row(), 299);
}

// The folder browser drives the file browser, and the drive picker drives both. The lists and the
// destination are touched by none of them, only by the commands.
void tst_MainWindow::browserChain()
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
    // "sub" was set by path, and its parent must be in the tree as well for the next step to pick
    // it.
    QVERIFY(parent.isValid());
    Dir1()->setCurrentIndex(parent);
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(column(File1()->model(), 0), QStringList{"p1.jpg"});

    QCOMPARE(m_window->files().SourcePath(), withSep(m_src));
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"p1.jpg"});
    // Moving the folder browser alone does not choose a destination.
    QVERIFY(m_window->destination().DestRoot().isEmpty());

    // A second drive: picking it moves both browsers there; picking the first drive again
    // returns to the folder it was left in.
    const QString volume = mk(QStringLiteral("volume"));
    touch(volume + QStringLiteral("/v1.jpg"));
    // Any folder can serve as a drive here, so a second drive needs no device.
    m_window->setDriveList({systemDrive(), volume});
    auto *drive = control<QComboBox>("Drive1");
    QCOMPARE(m_window->drivePath(), systemDrive());
    drive->setCurrentIndex(1);
    // A drive that was not visited before opens at its root.
    QCOMPARE(m_window->folderBrowserPath(), volume);
    QCOMPARE(m_window->fileBrowserPath(), volume);
    drive->setCurrentIndex(0);
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(column(lsvMain()->model(), 0), QStringList{"p1.jpg"});
}

// The tree follows a folder set by the program but must not jump back to it when a changed folder
// is read again after the user has scrolled away.
void tst_MainWindow::folderTreeStaysWhereTheUserScrolled()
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
        // A row counts as seen only when it lies in the viewport from top to bottom; a row
        // scrolled out has a rectangle above or below it.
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
    // The signal is named as a string because only the base class of the model is known here, and
    // that class does not declare it.
    QSignalSpy reread(model, SIGNAL(folderListed(QModelIndex)));
    mk(QStringLiteral("tree/changed"));
    // The folder above is made beside the current one, so the watcher must notice it. Ten seconds
    // allow for slow systems.
    QVERIFY(reread.wait(10000));
    // A scroll to the current folder could be queued behind the signal; the pause gives it time to
    // show up.
    QTest::qWait(200);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_window->folderBrowserPath(), folder("d55"));

    // A folder the program sets is brought into view again.
    QVERIFY(m_window->setFolderBrowserFolder(folder("d50")));
    QTRY_VERIFY(currentInSight());
    QVERIFY(bar->value() > 0);
}

// A tree view normally moves to a neighbour when its current row goes. Here that would send both
// browsers to a folder nobody chose, so the row stays and is marked.
void tst_MainWindow::folderTreeKeepsAFolderThatWentAway()
{
    // The folder shown, between two siblings, is moved away in a shell.
    mk(QStringLiteral("tree/a"));
    const QString b = mk(QStringLiteral("tree/b"));
    mk(QStringLiteral("tree/c"));
    touch(b + QStringLiteral("/b1.jpg"));
    QVERIFY(m_window->setFolderBrowserFolder(b));
    // Both siblings must be in the tree before the folder goes, or there would be no neighbour to
    // slip to.
    QTRY_COMPARE(Dir1()->model()->rowCount(Dir1()->currentIndex().parent()), 3);
    QVERIFY(waitForListing(File1()->model())); // Windows would refuse the rename meanwhile
    const QString away = QDir::toNativeSeparators(m_tmp->filePath(QStringLiteral("away")));
    QVERIFY(QDir().rename(b, away));

    // The tree marks it and stays on it; neither browser goes to a sibling.
    QTRY_COMPARE(Dir1()->currentIndex().data().toString(), QStringLiteral("b (gone)"));
    // The path is kept without the mark "(gone)", which is only part of the shown text.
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
    // The file is shown again without any step by the user, so the browser too has read the
    // returned folder.
    QCOMPARE(column(File1()->model(), 0), QStringList{"b1.jpg"});
}

// A run makes folders itself, and the tree must show them and go on noticing folders made later
// from outside.
void tst_MainWindow::folderTreeReadAgainAfterARun()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    touch(m_src + QStringLiteral("/a2.jpg"));
    source(m_src);
    destination(m_dest);
    // The user opens the destination root in the tree.
    const QAbstractItemModel *model = Dir1()->model();
    // Finds the row by its text on each call. Model indexes must not be kept over a change of the
    // model, and the tree is read again in between.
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
    // Waits until the opened folder has been read and found empty, so the later count of 1 is due
    // to the run.
    QTRY_VERIFY(!model->hasChildren(frondel()));

    // The run's group folder shows there after the run, and the folder is followed again.
    click("tbrMain", 3);
    QVERIFY(QFile::exists(m_dest + QStringLiteral("/Frondel/a/a1.jpg")));
    QTRY_COMPARE(model->rowCount(frondel()), 1);
    QCOMPARE(model->index(0, 0, frondel()).data().toString(), QStringLiteral("a"));
    QVERIFY(QDir().mkpath(m_dest + QStringLiteral("/Frondel/later")));
    // The second folder is made by no command, so it can only come in through the watcher.
    QTRY_COMPARE(model->rowCount(frondel()), 2);
}

// The picker asks its source for the drives each time it opens. The test plugs a folder in and out
// to go through the cases.
void tst_MainWindow::drivePickerReadsAfreshWhenOpened()
{
    const QString stick = mk(QStringLiteral("media/STICK"));
    touch(stick + QStringLiteral("/s1.jpg"));
    QStringList mounted{systemDrive()};
    // Captured by reference, so each later change to the list is what the next reading gets.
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
    // Opening the popup is what starts the reading; it is closed at once because only the list is
    // of interest.
    drive->showPopup();
    drive->hidePopup();
    QCOMPARE(listed(), (QStringList{systemDrive(), stick}));
    // The new entry does not change the choice: the picker stays on the drive of the folder
    // browser.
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
    // The source no longer names the stick, but the browsers are still on it, so the picker keeps
    // the entry to have something to show for them.
    QCOMPARE(listed(), (QStringList{systemDrive(), stick}));
    QCOMPARE(m_window->drivePath(), stick);
    drive->setCurrentIndex(0);
    QCOMPARE(m_window->drivePath(), systemDrive());
    // The first drive is taken up again at the folder where it was left.
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    drive->setCurrentIndex(1);
    // The entry is still in the picker, since that was not opened after the browsers moved off.
    // Picking it fails with a message, and the choice goes back.
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].text, QStringLiteral("The Drive is empty"));
    QCOMPARE(m_window->drivePath(), systemDrive());
    drive->showPopup();
    drive->hidePopup();
    // Now neither the source nor the browsers need the entry, so the next reading drops it.
    QCOMPARE(listed(), QStringList{systemDrive()});
}

// Picking a drive that cannot be read must tell the user and undo the choice, with both browsers
// left in their folder.
void tst_MainWindow::driveWithoutMedium()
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
    // Two changes of the picker: to the missing drive and back. A return that set off the handler
    // once more would show here or as a second message.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(m_window->folderBrowserPath(), m_src);
    QCOMPARE(m_window->fileBrowserPath(), m_src);
}

// Closing the main window must close every other window of the program, or it would stay alive
// with no way back to it.
void tst_MainWindow::closingEndsEverything()
{
    QWidget other;
    other.show();
    click("tbrUtil", 2); // the help page leaves the main window usable
    QWidget *about = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The window is found by the name of its class, so this test needs no header for it.
        // Hidden windows of that class are passed over.
        if (w->inherits("frmAbout") && w->isVisible())
            about = w;
    }
    QVERIFY(about);
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    // This window has no tie to the main window, neither as parent nor as child, and is closed all
    // the same.
    QVERIFY(!other.isVisible());
    QTRY_VERIFY(!about->isVisible() || about->isHidden());
}

// Measures the fill and the scroll with a very long list. The times are only printed; what can
// fail is the number of rows, the panel and whether the last row can be reached.
void tst_MainWindow::hundredThousandRows()
{
#ifdef Q_OS_WIN
    // Wine makes each of the 100,000 files through several layers: the writing alone takes
    // minutes there.
    if (QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version"))
        QSKIP("too slow to set up under Wine");
#endif
    const int n = 100000;
    const fs::path folder = fs::path(m_src.toStdString());
    for (int i = 0; i < n; ++i) {
        // Ten files share each number before the underscore, img0_0 to img0_9 and so on, which
        // gives 10,000 such names for the grouping to work through.
        const std::string name = "img" + std::to_string(i / 10) + "_" + std::to_string(i) + ".jpg";
        // The stream is a temporary, so each file is closed at once and the number of open files
        // stays small.
        QVERIFY(std::ofstream(folder / name).is_open());
    }
    // The browser's own listing is not awaited: the command reads the folder for itself.
    QVERIFY(m_window->setFileBrowserFolder(m_src));
    QElapsedTimer t;
    t.start();
    click("tbrMain", 1);
    // The click returns when the list is full, so the time covers the reading, the grouping and
    // the fill.
    const qint64 fill = t.elapsed();
    QCOMPARE(lsvMain()->model()->rowCount(), n);
    QCOMPARE(panel(2), QStringLiteral("Source files: 100000"));
    t.restart();
    lsvMain()->scrollToBottom();
    // repaint() draws at once, where update() would leave the drawing to a later event and outside
    // the time taken.
    lsvMain()->viewport()->repaint();
    const qint64 scroll = t.elapsed();
    const QModelIndex last = lsvMain()->model()->index(n - 1, 0);
    QVERIFY(lsvMain()->visualRect(last).isValid());
    // The last row must really be in view after the scroll, not just have a place somewhere below
    // it.
    QVERIFY(lsvMain()->viewport()->rect().intersects(lsvMain()->visualRect(last)));
    qInfo("Source with %d files: %lld ms; scroll to the end and paint: %lld ms", n, fill, scroll);
}

// Makes the main function with the application object the widgets need. The include after it
// brings in the meta-object code, which a class with Q_OBJECT in a .cpp file needs in that same
// file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
