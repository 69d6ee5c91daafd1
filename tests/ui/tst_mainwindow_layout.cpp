// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window: the window laid out: its controls at start-up, the grouping frame, the Tab
// order, resizing, the splitter and closing.
#include "mainwindowtest.h"

// Checks how the main window arranges itself by comparing two views of one layout: the geometry in
// twips that the window keeps, and the pixel geometry its widgets really have, at 15 twips to the
// pixel. The tests look controls up by object name, drive them with synthetic key and mouse events
// or direct calls, then read both sides back. QObject comes first among the bases because moc
// requires it; the second base supplies the window and the helpers. Qt Test runs init and cleanup
// around each test function and each data row, so no test should count on what another one left.
class tst_MainWindowLayout : public QObject, public MainWindowTest
{
    Q_OBJECT

private slots:
    // Qt Test finds the functions to run through the meta-object of this class, and a base that is
    // no QObject adds nothing to it, so these three slots pass the calls on. Without them the
    // fixture would not be set up.
    void initTestCase() { MainWindowTest::initTestCase(); }
    void init() { MainWindowTest::init(); }
    void cleanup() { MainWindowTest::cleanup(); }

    void controlsAtStartUp();
    void groupingButtonsFitFrame1();
    void focusOrder();
    void layoutOnResize_data();
    void layoutOnResize();
    void minimizedWindowLeftAlone();
    void splitterDrag();
    void splitterLimits();
    void closingEndsEverything();
};

void tst_MainWindowLayout::groupingButtonsFitFrame1()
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
        // mapTo turns the button's own origin into Frame1's coordinates. The button is placed
        // relative to its toolbar, while contains() needs a place relative to the frame.
        places.append(QRect(button->mapTo(frame, QPoint(0, 0)), button->size()));
        QVERIFY2(frame->rect().contains(places.last()), qPrintable(a->property("key").toString()));
    }
    QVERIFY(frame->rect().contains(control<QSlider>("sldLeft")->geometry()));
    // Frame1's design width of 1695 twips is 113 px. If the second button's right() were 60, the
    // room would be 53 px, and the last button must leave as much, give or take 2 px.
    // QRect::right() is left + width - 1, but it is subtracted in both figures, so that odd pixel
    // cancels out.
    const int roomAfterTwo = Twips::toPixels(1695) - places[1].right();
    QVERIFY2(qAbs(frame->width() - places.last().right() - roomAfterTwo) <= 2,
             qPrintable(QStringLiteral("%1 px after the last button, %2 after two in the design")
                            .arg(frame->width() - places.last().right())
                            .arg(roomAfterTwo)));
    // The -1 is needed because right() names the last pixel inside the frame. The design gap is
    // 5280 - (3480 + 1695) = 105 twips, or 7 px, so 6 to 8 px pass.
    const int gap = control<QToolBar>("tbrUtil")->geometry().left() - frame->geometry().right() - 1;
    QVERIFY2(qAbs(gap - Twips::toPixels(5280 - (3480 + 1695))) <= 1,
             qPrintable(QString::number(gap)));
}

// Reads the window as init leaves it, before a folder is chosen, so both lists must be empty and
// both paths blank. Only the slider is changed, and it ends at 0 again.
void tst_MainWindowLayout::controlsAtStartUp()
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
            // This holds for the actions of all three bars, so a second pressed button fails here
            // just as a missing one does. The mode it shows has to agree with CutMode() below.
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
    // Values outside the range are clamped to the nearer end, not ignored: 12 becomes 8 and -3
    // becomes 0.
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
    // editTriggers() is a set of flags, so this asks only that the edit key be among them and
    // leaves room for other triggers.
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
    QCOMPARE(lsvMain()->header()->sectionSize(1), 131);
    QVERIFY(lsvMain()->header()->sectionSize(2) >= 80);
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
    QCOMPARE(panel(3), QStringLiteral("Destination paths: "));
    QCOMPARE(m_window->statusPanel(1)->width(), 129); // the width of File1

    QCOMPARE(m_window->files().CutMode(), QStringLiteral("num"));
    QVERIFY(m_window->mainButton(3)->isEnabled());
    QVERIFY(m_window->files().SourcePath().isEmpty());
    QVERIFY(m_window->destination().DestRoot().isEmpty());

    // The opening client size, 10710 by 6780 twips.
    QCOMPARE(m_window->size(), QSize(714, 452));
    // The controls stand where the layout put them.
    const WindowGeometry &g = m_window->twipsGeometry();
    QCOMPARE(lsvMain()->geometry(), g.lsvMain.toPixels());
    QCOMPARE(trvOutDir()->geometry(), g.trvOutDir.toPixels());
    QCOMPARE(File1()->geometry(), g.File1.toPixels());
    QCOMPARE(splitter->geometry(), g.imgWidth.toPixels());
    QCOMPARE(g.lsvMain.left, 1985.0);
    // The right edge is measured against the outer frame width, not the client width, and lies 80
    // twips inside it.
    QCOMPARE(g.trvOutDir.right(), Twips::fromPixels(m_window->frameGeometry().width()) - 80);
}

// Walks the whole Tab loop from File1 and compares the names it meets. There are 14 stops, so the
// fourteenth Tab must land on File1 again, which shows that the loop is closed and has no further
// stop.
void tst_MainWindowLayout::focusOrder()
{
    QApplication::setActiveWindow(m_window.get());
    // focusWidget() is null while no window of the application is active, and the key clicks below
    // go to whatever it returns, so activation has to come first.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    File1()->setFocus();
    // A toolbar button by its key.
    auto name = [](QWidget *w) {
        auto *button = qobject_cast<QToolButton *>(w);
        return button && button->defaultAction()
                   ? button->defaultAction()->property("key").toString()
                   : w->objectName();
    };
    QStringList order{name(QApplication::focusWidget())};
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(name(QApplication::focusWidget()));
    }
    QCOMPARE(order, (QStringList{"File1", "Drive1", "Dir1", "trvOutDir", "lsvMain", "Source",
                                 "Destination", "Move Files", "sldLeft", "len", "num", "date",
                                 "about", "help", "File1"}));
}

// The smallest side is 5000 twips. 5000 / 15 = 333.3 ends up as 334 px, since 333 px would be only
// 4995 twips. So 267 px (4005 twips) grows to 334, while 400 px (6000 twips) stays.
void tst_MainWindowLayout::layoutOnResize_data()
{
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("heightPx");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("4000 x 6000 twips becomes 5000 x 6000") << 267 << 400 << QSize(334, 400);
    QTest::newRow("6000 x 6000 twips left alone") << 400 << 400 << QSize(400, 400);
    QTest::newRow("both below the minimum") << 200 << 150 << QSize(334, 334);
    QTest::newRow("large") << 1600 << 1000 << QSize(1600, 1000);
}

// Resizes once per data row, waits until the window has settled, and checks the layout against the
// size it settled on, which may be larger than the one asked for.
void tst_MainWindowLayout::layoutOnResize()
{
    QFETCH(int, widthPx);
    QFETCH(int, heightPx);
    QFETCH(QSize, expected);

    const QList<int> columns{lsvMain()->header()->sectionSize(0),
                             lsvMain()->header()->sectionSize(1),
                             lsvMain()->header()->sectionSize(2)};
    // The sizes are outer sizes, frame included.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    // resize() sets the client size, so the frame's share is taken off first. Otherwise the outer
    // size would come out too large wherever the platform draws a frame.
    m_window->resize(QSize(widthPx, heightPx) - frame);
    QTRY_COMPARE(m_window->frameGeometry().size(), expected);

    const WindowGeometry g = m_window->twipsGeometry();
    const double W = Twips::fromPixels(expected.width());
    QCOMPARE(g.trvOutDir.right(), W - 80);
    QVERIFY(g.lsvMain.width >= 2000);
    QCOMPARE(lsvMain()->geometry(), g.lsvMain.toPixels());
    QCOMPARE(trvOutDir()->geometry(), g.trvOutDir.toPixels());
    // Panel 2 spans the file list plus 50 twips: a list of 4000 twips gives 4050 / 15 = 270 px.
    QCOMPARE(m_window->statusPanel(2)->width(), qRound((g.lsvMain.width + 50) / 15));
    // Passes at one size give the same geometry.
    for (int i = 0; i < 5; ++i)
        m_window->Form_Resize();
    // g was taken before the five extra passes, so exact equality shows that the layout does not
    // creep when it is run again.
    QCOMPARE(m_window->twipsGeometry(), g);
    // Resizing never changes the file list's first two columns; the last one fills the rest.
    const QList<int> after{lsvMain()->header()->sectionSize(0),
                           lsvMain()->header()->sectionSize(1)};
    QCOMPARE(after, columns.mid(0, 2));
    QHeaderView *h = lsvMain()->header();
    QVERIFY(h->sectionSize(2) >= 80);
    QTRY_VERIFY(h->length() >= lsvMain()->viewport()->width());
    // With too little room for the first two columns plus 80 px, the last column stops at its
    // floor and the header runs wider than the viewport. Equality is therefore asked only above
    // that width, which is 98 + 131 + 80 = 309 px for the opening columns.
    if (lsvMain()->viewport()->width() > columns[0] + columns[1] + 80)
        QTRY_COMPARE(h->length(), lsvMain()->viewport()->width());
}

// Asks for 200 by 200 px, below the 334 px minimum, while the window is minimized. The kept
// geometry must not follow, and the minimum must hold again after the restore.
void tst_MainWindowLayout::minimizedWindowLeftAlone()
{
    const WindowGeometry before = m_window->twipsGeometry();
    m_window->setWindowState(Qt::WindowMinimized);
    QVERIFY(m_window->isMinimized());
    m_window->resize(200, 200);
    QCOMPARE(m_window->twipsGeometry(), before);

    // Restoring lays the window out again.
    m_window->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(m_window->frameGeometry().width() >= 334);
    QTRY_VERIFY(m_window->frameGeometry().height() >= 334);
    QCOMPARE(m_window->twipsGeometry().trvOutDir.right(),
             Twips::fromPixels(m_window->frameGeometry().width()) - 80);
}

// A drag has two stages: each move lays out the two lists alone, and the release then brings the
// splitter and the status panels into line with them.
void tst_MainWindowLayout::splitterDrag()
{
    auto *splitter = control<QWidget>("imgWidth");
    const WindowGeometry before = m_window->twipsGeometry();

    // Moving across without a button does nothing.
    QTest::mouseMove(splitter, QPoint(2, 40));
    QTest::mouseMove(splitter, QPoint(-30, 40));
    QCOMPARE(m_window->twipsGeometry(), before);
    QVERIFY(!m_window->isDragging());

    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 40));
    QVERIFY(m_window->isDragging());
    QCOMPARE(m_window->DragStartListWidth(), qRound(before.lsvMain.width));
    QTest::mouseMove(splitter, QPoint(-28, 40)); // X = -420 twips
    const WindowGeometry during = m_window->twipsGeometry();
    // The shift is the pointer's x in the splitter's own coordinates, not its distance from the
    // press point: -28 * 15 = -420, although the pointer went 30 px from x = 2. It relies on the
    // splitter standing still during the drag, as its coordinates would otherwise move under the
    // pointer.
    QCOMPARE(during.lsvMain.width, before.lsvMain.width - 420);
    QCOMPARE(during.trvOutDir.left, during.lsvMain.right() + 70);
    // A drag leaves 100 twips at the right edge and 70 between the lists, where a resize leaves 80
    // at both places.
    QCOMPARE(during.trvOutDir.right(), Twips::fromPixels(m_window->frameGeometry().width()) - 100);
    QCOMPARE(lsvMain()->geometry(), during.lsvMain.toPixels());
    QCOMPARE(trvOutDir()->geometry(), during.trvOutDir.toPixels());
    // The splitter and the panels stay until the release.
    QCOMPARE(splitter->geometry(), before.imgWidth.toPixels());
    QCOMPARE(during.panel2Width, before.panel2Width);

    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(-28, 40));
    QVERIFY(!m_window->isDragging());
    const WindowGeometry after = m_window->twipsGeometry();
    QCOMPARE(after.imgWidth.left, after.lsvMain.right());
    QCOMPARE(splitter->geometry(), after.imgWidth.toPixels());
    QCOMPARE(m_window->statusPanel(2)->width(), qRound((after.lsvMain.width + 50) / 15));
    // A destination list of 3000 twips gives (3000 - 300) / 15 = 180 px.
    QCOMPARE(m_window->statusPanel(3)->width(), qRound((after.trvOutDir.width - 300) / 15));

    // After the release, moving without a button changes nothing again.
    QTest::mouseMove(splitter, QPoint(-60, 40));
    QCOMPARE(m_window->twipsGeometry(), after);
}

// Each list has a floor of 2000 twips. A single move may overshoot it, but from then on only a
// pointer on the other side of x = 0 counts. The press is at x = 0, so pointer position and shift
// are the same number here.
void tst_MainWindowLayout::splitterLimits()
{
    auto *splitter = control<QWidget>("imgWidth");
    const WindowGeometry start = m_window->twipsGeometry();
    const double W = Twips::fromPixels(m_window->frameGeometry().width());

    // One large move right carries the destination list below its floor...
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(0, 40));
    // Aims to leave about 1000 twips of the destination list. int() drops the fraction to get
    // whole pixels: a list of 4000 twips gives 3000 / 15 = 200 px.
    const int far = int((start.trvOutDir.width - 1000) / 15);
    QTest::mouseMove(splitter, QPoint(far, 40));
    WindowGeometry g = m_window->twipsGeometry();
    QVERIFY(g.trvOutDir.width <= 2000);
    QCOMPARE(g.lsvMain.width, start.lsvMain.width + far * 15);
    // ...after which neither a pointer further right nor one on the press point moves it...
    QTest::mouseMove(splitter, QPoint(far + 5, 40));
    QCOMPARE(m_window->twipsGeometry(), g);
    // A shift of 0 would bring back the starting width if it were applied, so an unchanged
    // geometry shows that the move was ignored.
    QTest::mouseMove(splitter, QPoint(0, 40));
    QCOMPARE(m_window->twipsGeometry(), g);
    // ...but one left of the press point does.
    QTest::mouseMove(splitter, QPoint(-10, 40));
    g = m_window->twipsGeometry();
    QCOMPARE(g.lsvMain.width, start.lsvMain.width - 150);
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
    // The result is the width at the press plus 3 * 15 twips, not the shrunken width plus 45,
    // because shifts do not add up from move to move.
    QCOMPARE(m_window->twipsGeometry().lsvMain.width, start.lsvMain.width + 45);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(3, 40));

    // The next resize puts back the resize gaps and keeps the destination list's width.
    const double trvWidth = m_window->twipsGeometry().trvOutDir.width;
    // Called directly, so the window keeps its size and only the gaps can change: 70 twips between
    // the lists become 80.
    m_window->Form_Resize();
    g = m_window->twipsGeometry();
    QCOMPARE(g.trvOutDir.width, trvWidth);
    QCOMPARE(g.trvOutDir.left, g.lsvMain.right() + 80);
}

// Closing the main window must also close the other top-level windows, both a plain QWidget that
// has no tie to it and the help page. m_window outlives the close, so its visibility can still be
// asked.
void tst_MainWindowLayout::closingEndsEverything()
{
    QWidget other;
    other.show();
    click("tbrUtil", 2); // the help page leaves the main window usable
    QWidget *about = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // inherits() compares the class name in the meta-object, so the class need not be declared
        // here. The visibility check passes over a hidden instance.
        if (w->inherits("frmAbout") && w->isVisible())
            about = w;
    }
    QVERIFY(about);
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QVERIFY(!other.isVisible());
    QTRY_VERIFY(!about->isVisible() || about->isHidden());
}

QTEST_MAIN(tst_MainWindowLayout)
#include "tst_mainwindow_layout.moc"
