// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "layout.h"

#include <QTest>

// The window's geometry rules on plain numbers: the start-up moves, the resize pass with its
// minimum size and floors, and the splitter's limits.
class tst_Layout : public QObject
{
    Q_OBJECT

private:
    // The geometry as it stands once the window has loaded, with a status bar of the given
    // height, laid out once at the opening size.
    static WindowGeometry loaded(double stbHeight = 330)
    {
        WindowGeometry g = openingGeometry();
        formLoadGeometry(g, 10710);
        // The bar's height has to be set before the resize pass, which takes it off the heights of
        // the lists: with 330 the file list gets 6780 - 900 - 450 - 330 = 5100.
        g.stbMainHeight = stbHeight;
        return formResize(g, 10710, 6780, false).geometry;
    }

private slots:
    // QTestLib calls these private slots itself. One whose name ends in _data is not a test but
    // fills the table for the slot it is named after, which then runs once per row.
    void startUpMoves();
    void columnWidths();
    void firstResizeAtOpeningSize();
    void minimumSize_data();
    void minimumSize();
    void minimizedWindowUntouched();
    void fileListFloor_data();
    void fileListFloor();
    void fileListTakesWidthChange();
    void repeatedPassesStable_data();
    void repeatedPassesStable();
    void noExtentBelowOnePixel();
    void dragStartRounding_data();
    void dragStartRounding();
    void splitterLimits_data();
    void splitterLimits();
    void splitterLargeMoveThenBackRule();
    void splitterRelease();
    void resizeReplacesDraggingGaps();
    void pixelsKeepNeighboursAdjacent();
};

void tst_Layout::startUpMoves()
{
    WindowGeometry g = openingGeometry();
    formLoadGeometry(g, 10710);
    QCOMPARE(g.picBar.left, 1985.0);
    QCOMPARE(g.picBar.top, 0.0);
    QCOMPARE(g.picBar.width, 4935.0);
    QCOMPARE(g.lsvMain.left, 1985.0);
    QCOMPARE(g.lsvMain.top, 950.0);
    QCOMPARE(g.trvOutDir.top, 950.0);
    // At load the destination list ends 100 short of the window's width, so its left is 10710 -
    // 2415 - 100 = 8195. The resize pass leaves 80 instead, so this value holds only until the
    // first pass.
    QCOMPARE(g.trvOutDir.left, 10710.0 - 2415 - 100);
    QCOMPARE(g.panel1Width, 1935.0);
    QCOMPARE(g.panel2Width, 4935.0);
    QCOMPARE(g.panel3Width, 1440.0);

    // A taller strip (toolbars that need more room) pushes the lists down with it.
    WindowGeometry tall = openingGeometry();
    // Both list tops come from the strip's height plus 50: 900 + 50 = 950 before, 1050 + 50 = 1100
    // here. The height must change before formLoadGeometry runs, because that call derives the
    // tops from it.
    tall.picBar.height = 1050;
    formLoadGeometry(tall, 10710);
    QCOMPARE(tall.lsvMain.top, 1100.0);
    QCOMPARE(tall.trvOutDir.top, 1100.0);
}

void tst_Layout::columnWidths()
{
    const ColumnWidths c = fileListColumnWidths(openingGeometry().lsvMain.width);
    // The halves show that column widths stay fractional and are not rounded to whole twips.
    QCOMPARE(c.fileName, 1467.5);
    QCOMPARE(c.path, 1967.5);
    QCOMPARE(c.destinationPath, 1200.0);
}

void tst_Layout::firstResizeAtOpeningSize()
{
    const WindowGeometry g = loaded(330);
    QCOMPARE(g.lsvMain.left, 1985.0);
    // The 160 is the gap of 80 between the two lists plus the margin of 80 at the window's right
    // edge. The destination list keeps its 2415 and the file list gets the rest: 10710 - 2145 -
    // 2415 = 6150.
    QCOMPARE(g.lsvMain.width, 10710.0 - (1985 + 160) - 2415);
    QCOMPARE(g.lsvMain.height, 6780.0 - 900 - 450 - 330);
    QCOMPARE(g.trvOutDir.height, g.lsvMain.height);
    QCOMPARE(g.trvOutDir.left, g.lsvMain.right() + 80);
    QCOMPARE(g.trvOutDir.width, 2415.0);
    QCOMPARE(g.trvOutDir.right(), 10710.0 - 80);
    QCOMPARE(g.picBar.width, 10710.0 - 1935 - 150);
    QCOMPARE(g.File1.top, 360.0 + 1890 + 50);
    QCOMPARE(g.File1.height, 6780.0 - 315 - 1890 - 450 - 330);
    // The splitter starts exactly where the file list ends, at 1985 + 6150 = 8135, and is 225
    // wide, so it reaches to 8360 and covers the gap and the first 145 twips of the destination
    // list, which starts at 8215.
    QCOMPARE(g.imgWidth.left, g.lsvMain.right());
    QCOMPARE(g.imgWidth.top, g.trvOutDir.top);
    QCOMPARE(g.imgWidth.height, g.trvOutDir.height);
    QCOMPARE(g.imgWidth.width, 225.0);
    QCOMPARE(g.panel2Width, g.lsvMain.width + 50);
    QCOMPARE(g.panel3Width, g.trvOutDir.width - 250);
    // What the rules never move.
    QCOMPARE(g.Drive1, openingGeometry().Drive1);
    QCOMPARE(g.Dir1, openingGeometry().Dir1);
    QCOMPARE(g.File1.width, 1935.0);
    QCOMPARE(g.picBar.height, 900.0);
    QCOMPARE(g.lsvMain.top, 950.0);
}

void tst_Layout::minimumSize_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<bool>("setSize");
    QTest::addColumn<double>("expectedW");
    QTest::addColumn<double>("expectedH");

    QTest::newRow("4000 x 6000 grows to 5000 wide") << 4000.0 << 6000.0 << true << 5000.0 << 6000.0;
    QTest::newRow("6000 x 4000 grows to 5000 high") << 6000.0 << 4000.0 << true << 6000.0 << 5000.0;
    QTest::newRow("3000 x 3000 grows both ways") << 3000.0 << 3000.0 << true << 5000.0 << 5000.0;
    QTest::newRow("6000 x 6000 left alone") << 6000.0 << 6000.0 << false << 6000.0 << 6000.0;
    QTest::newRow("exactly 5000 x 5000 left alone")
        << 5000.0 << 5000.0 << false << 5000.0 << 5000.0;
    QTest::newRow("4995 wide, one pixel short") << 4995.0 << 6000.0 << true << 5000.0 << 6000.0;
}

void tst_Layout::minimumSize()
{
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(bool, setSize);
    QFETCH(double, expectedW);
    QFETCH(double, expectedH);

    // The result carries both the size to set and the geometry for it. For 3000 x 3000 that is
    // 5000 x 5000, with the destination list ending at 4920 and the file list 5000 - 900 - 450 -
    // 330 = 3320 high.
    const ResizeResult r = formResize(loaded(), W, H, false);
    QVERIFY(!r.untouched);
    QCOMPARE(r.setSize, setSize);
    QCOMPARE(r.width, expectedW);
    QCOMPARE(r.height, expectedH);
    // The controls are laid out for the size the window is set back to.
    QCOMPARE(r.geometry.trvOutDir.right(), expectedW - 80);
    QCOMPARE(r.geometry.lsvMain.height, expectedH - 900 - 450 - 330);
    QCOMPARE(r.geometry, formResize(loaded(), expectedW, expectedH, false).geometry);
}

void tst_Layout::minimizedWindowUntouched()
{
    const WindowGeometry before = loaded();
    // The size is far below the minimum on purpose: the minimized flag has to win over the size
    // check, or the pass would ask for 5000 x 5000 and lay the controls out again.
    const ResizeResult r = formResize(before, 2000, 400, true);
    QVERIFY(r.untouched);
    QVERIFY(!r.setSize);
    QCOMPARE(r.geometry, before);
}

void tst_Layout::fileListFloor_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("trvWidth");

    QTest::newRow("minimum window") << 5000.0 << 2415.0;
    QTest::newRow("wide destination list") << 9000.0 << 6000.0;
    // Here the file list comes out at exactly 2000 without help from the floor: 6560 - 2145 -
    // 2415. The destination list therefore keeps its 2415, while in the rows above it has to
    // shrink.
    QTest::newRow("exactly at the floor") << 1985.0 + 160 + 2000 + 2415 << 2415.0;
}

void tst_Layout::fileListFloor()
{
    QFETCH(double, W);
    QFETCH(double, trvWidth);

    WindowGeometry g = loaded();
    g.trvOutDir.width = trvWidth;
    const WindowGeometry r = formResize(g, W, 6000, false).geometry;
    // Once the file list is held at 2000, the destination list pays for it. With W = 9000 and a
    // destination width of 6000 the file list would get 855; it gets 2000, and the destination
    // list becomes 9000 - 4065 - 80 = 4855.
    QCOMPARE(r.lsvMain.width, 2000.0);
    QCOMPARE(r.trvOutDir.left, r.lsvMain.left + 2080);
    QCOMPARE(r.trvOutDir.width, W - (r.lsvMain.left + 2080) - 80);
    QCOMPARE(r.imgWidth.left, r.lsvMain.left + 2000);
    QCOMPARE(r.panel2Width, 2050.0);
}

void tst_Layout::fileListTakesWidthChange()
{
    const WindowGeometry g = loaded();
    const WindowGeometry wider = formResize(g, 10710 + 1500, 6780, false).geometry;
    QCOMPARE(wider.trvOutDir.width, g.trvOutDir.width);
    QCOMPARE(wider.lsvMain.width, g.lsvMain.width + 1500);
    // Going back must restore every field exactly, so the pass may not leave anything behind from
    // the wider layout: the file list goes from 6150 to 7650 and back to 6150.
    const WindowGeometry back = formResize(wider, 10710, 6780, false).geometry;
    QCOMPARE(back, g);
}

void tst_Layout::repeatedPassesStable_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<double>("trvWidth");

    QTest::newRow("opening size") << 10710.0 << 6780.0 << 2415.0;
    QTest::newRow("large window") << 28800.0 << 16200.0 << 2415.0;
    QTest::newRow("minimum window") << 5000.0 << 5000.0 << 2415.0;
    QTest::newRow("file list on its floor") << 6000.0 << 6000.0 << 3000.0;
    QTest::newRow("odd pixel sizes") << 11115.0 << 7005.0 << 2437.5;
}

void tst_Layout::repeatedPassesStable()
{
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(double, trvWidth);

    WindowGeometry g = loaded();
    g.trvOutDir.width = trvWidth;
    const WindowGeometry first = formResize(g, W, H, false).geometry;
    // Each pass gets the previous result, not the starting geometry, so any drift would add up. On
    // the floor row the first pass cuts the destination list from 3000 to 6000 - 4065 - 80 = 1855;
    // the next computes 6000 - 2145 - 1855 = 2000 for the file list, and nothing moves any more.
    WindowGeometry again = first;
    for (int i = 0; i < 20; ++i)
        again = formResize(again, W, H, false).geometry;
    QCOMPARE(again, first);
    QCOMPARE(again.trvOutDir.right(), std::max(W, 5000.0) - 80);
}

void tst_Layout::noExtentBelowOnePixel()
{
    // A file list pushed far right leaves no room for the destination list.
    WindowGeometry g = loaded();
    // These values drive the plain sums below zero: the destination width to 5000 - 6980 - 80 =
    // -2060 and the file list's height to 5000 - 900 - 450 - 6000 = -2350. The third panel is
    // clamped as well, since it is 250 narrower than a list that is already at the minimum.
    g.lsvMain.left = 4900;
    g.stbMainHeight = 6000;
    const WindowGeometry r = formResize(g, 5000, 5000, false).geometry;
    QCOMPARE(r.trvOutDir.width, Twips::MinExtent);
    QCOMPARE(r.lsvMain.height, Twips::MinExtent);
    QCOMPARE(r.trvOutDir.height, Twips::MinExtent);
    QCOMPARE(r.File1.height, Twips::MinExtent);
    QCOMPARE(r.panel3Width, Twips::MinExtent);
}

void tst_Layout::dragStartRounding_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("expected");

    QTest::newRow("whole") << 4935.0 << 4935;
    // A half goes to the even neighbour. This row and the next are needed together: rounding
    // halves up would give 2501 here, and cutting the fraction off would give 2501 in the next.
    QTest::newRow("half down to even") << 2500.5 << 2500;
    QTest::newRow("half up to even") << 2501.5 << 2502;
    QTest::newRow("below half") << 2500.4 << 2500;
    QTest::newRow("above half") << 2500.6 << 2501;
}

void tst_Layout::dragStartRounding()
{
    QFETCH(double, width);
    QFETCH(int, expected);
    QCOMPARE(dragStartListWidth(width), expected);
}

void tst_Layout::splitterLimits_data()
{
    QTest::addColumn<double>("lsvWidth");
    QTest::addColumn<double>("trvWidth");
    QTest::addColumn<double>("X");
    QTest::addColumn<bool>("applied");

    QTest::newRow("both wide, right") << 5000.0 << 3000.0 << 300.0 << true;
    QTest::newRow("both wide, left") << 5000.0 << 3000.0 << -300.0 << true;
    QTest::newRow("both wide, zero") << 5000.0 << 3000.0 << 0.0 << true;
    QTest::newRow("destination at floor, left") << 5000.0 << 2000.0 << -15.0 << true;
    QTest::newRow("destination at floor, zero") << 5000.0 << 2000.0 << 0.0 << false;
    QTest::newRow("destination at floor, right") << 5000.0 << 2000.0 << 15.0 << false;
    QTest::newRow("destination below floor, right") << 5000.0 << 1500.0 << 15.0 << false;
    QTest::newRow("file list at floor, right") << 2000.0 << 6000.0 << 15.0 << true;
    QTest::newRow("file list at floor, zero") << 2000.0 << 6000.0 << 0.0 << false;
    QTest::newRow("file list at floor, left") << 2000.0 << 6000.0 << -15.0 << false;
    // With both lists at the floor the file list's rule decides: only a move to the right, which
    // widens it, is taken, although the destination list is at its floor too.
    QTest::newRow("both at floor, right") << 2000.0 << 2000.0 << 15.0 << true;
    QTest::newRow("both at floor, left") << 2000.0 << 2000.0 << -15.0 << false;
}

void tst_Layout::splitterLimits()
{
    QFETCH(double, lsvWidth);
    QFETCH(double, trvWidth);
    QFETCH(double, X);
    QFETCH(bool, applied);

    WindowGeometry g = loaded();
    g.lsvMain.width = lsvWidth;
    g.trvOutDir.width = trvWidth;
    const WindowGeometry before = g;
    const double W = 12000;
    const int start = dragStartListWidth(lsvWidth);
    QCOMPARE(splitterMove(g, W, X, start), applied);
    if (!applied) {
        QCOMPARE(g, before);
        return;
    }
    // The new width is the width at the press plus X, and the destination list fills what is left,
    // whatever its width was. For X = 300: 5300 for the file list, left edge 1985 + 5300 + 70 =
    // 7355, width 12000 - 7355 - 100 = 4545.
    QCOMPARE(g.lsvMain.width, X + start);
    QCOMPARE(g.trvOutDir.left, g.lsvMain.left + g.lsvMain.width + 70);
    QCOMPARE(g.trvOutDir.width, W - g.trvOutDir.left - 100);
    // The splitter and the panels wait for the release.
    QCOMPARE(g.imgWidth, before.imgWidth);
    QCOMPARE(g.panel2Width, before.panel2Width);
    QCOMPARE(g.panel3Width, before.panel3Width);
}

void tst_Layout::splitterLargeMoveThenBackRule()
{
    WindowGeometry g = loaded();
    const double W = 10710;
    const int start = dragStartListWidth(g.lsvMain.width);
    // One large leftward move carries the file list far below its floor.
    QVERIFY(splitterMove(g, W, -5000, start));
    QCOMPARE(g.lsvMain.width, start - 5000.0);
    QVERIFY(g.lsvMain.width <= Twips::MinListWidth);
    // X still counts from the press: a pointer left of it, or on it, moves nothing now...
    QVERIFY(!splitterMove(g, W, -100, start));
    QVERIFY(!splitterMove(g, W, 0, start));
    // ...and a pointer right of it makes the file list wider than at the press.
    QVERIFY(splitterMove(g, W, 30, start));
    QCOMPARE(g.lsvMain.width, start + 30.0);

    // A jump so far that the width would be zero or less keeps one pixel.
    WindowGeometry h = loaded();
    QVERIFY(splitterMove(h, W, -20000, start));
    QCOMPARE(h.lsvMain.width, Twips::MinExtent);
    WindowGeometry k = loaded();
    QVERIFY(splitterMove(k, W, 20000, start));
    QCOMPARE(k.trvOutDir.width, Twips::MinExtent);
}

void tst_Layout::splitterRelease()
{
    WindowGeometry g = loaded();
    // The release below is written with a leading :: because this test slot has the same name and
    // would hide the free function. It brings the splitter and the panels up to the dragged lists:
    // 5550 for the file list, 3005 for the destination list and 3005 - 300 = 2705 for the third
    // panel.
    const int start = dragStartListWidth(g.lsvMain.width);
    QVERIFY(splitterMove(g, 10710, -600, start));
    ::splitterRelease(g);
    QCOMPARE(g.imgWidth.left, g.lsvMain.left + start - 600);
    QCOMPARE(g.panel2Width, start - 600 + 50.0);
    QCOMPARE(g.panel3Width, g.trvOutDir.width - 300);
}

void tst_Layout::resizeReplacesDraggingGaps()
{
    WindowGeometry g = loaded();
    const int start = dragStartListWidth(g.lsvMain.width);
    QVERIFY(splitterMove(g, 10710, -600, start));
    ::splitterRelease(g);
    const double trvWidth = g.trvOutDir.width;
    // Dragging leaves gaps of 70 and 100, a resize 80 and 80. The destination list keeps its
    // dragged 3005, so the file list takes up the difference of 10 and goes from 5550 to 5560.
    const WindowGeometry r = formResize(g, 10710, 6780, false).geometry;
    QCOMPARE(r.trvOutDir.width, trvWidth);
    QCOMPARE(r.trvOutDir.left, r.lsvMain.right() + 80);
    QCOMPARE(r.trvOutDir.right(), 10710.0 - 80);
    QCOMPARE(r.panel3Width, trvWidth - 250);
}

void tst_Layout::pixelsKeepNeighboursAdjacent()
{
    const TwipsRect a{1985, 950, 6150, 5100};
    const TwipsRect b{a.right(), 950, 225, 5100};
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. Both rectangles share
    // the twips edge 8135, which must land on pixel 542 from either side: 132 + 410 for the first,
    // the left edge for the second.
    QCOMPARE(a.toPixels().right() + 1, b.toPixels().left());
    QCOMPARE(a.toPixels(), QRect(132, 63, 410, 340));
    // A single twip is a fraction of a pixel but must still give a visible 1 x 1 size. The extra
    // parentheses keep the macro from splitting its arguments at the commas in the braces.
    QCOMPARE((TwipsRect{0, 0, 1, 1}.toPixels().size()), QSize(1, 1));
}

// No application object is created; the tests only calculate and need neither a screen nor an
// event loop.
QTEST_APPLESS_MAIN(tst_Layout)
#include "tst_layout.moc"
