// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "layout.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// A computed width or height of zero or less would hide a control or confuse the toolkit.
double extent(double v)
{
    // MinExtent is 15 twips, one pixel, so a computed -40 becomes 15.
    return std::max(v, Twips::MinExtent);
}

} // namespace

QRect TwipsRect::toPixels() const
{
    const int l = Twips::toPixels(left);
    const int t = Twips::toPixels(top);
    // The right edge is rounded, not the width. From 7 with a width of 22, the edges 0.47 and 1.93
    // become pixels 0 and 2, just where a neighbour starting at 29 begins; the width rounded alone
    // would give 1 and leave a gap.
    const int r = Twips::toPixels(left + width);
    const int b = Twips::toPixels(top + height);
    return QRect(l, t, std::max(1, r - l), std::max(1, b - t));
}

WindowGeometry openingGeometry()
{
    WindowGeometry g;
    g.Drive1 = {0, 0, 1935, 315};
    g.Dir1 = {0, 360, 1935, 1890};
    g.File1 = {0, 2280, 1935, 2820};
    g.picBar = {2040, 0, 7335, 900};
    g.lsvMain = {2400, 1200, 4935, 3855};
    g.trvOutDir = {8280, 1080, 2415, 5415};
    g.imgWidth = {7800, 1080, 225, 5295};
    g.stbMainHeight = 255;
    g.panel1Width = 1440;
    g.panel2Width = 1440;
    g.panel3Width = 1440;
    return g;
}

void formLoadGeometry(WindowGeometry &g, double W)
{
    g.picBar.left = g.Dir1.left + g.Dir1.width + 50;
    g.picBar.top = 0;
    g.picBar.width = g.lsvMain.width;
    g.lsvMain.left = g.Dir1.left + g.Dir1.width + 50;
    // Needs the strip's final height: 900 puts the list at 950.
    g.lsvMain.top = g.picBar.height + 50;
    g.trvOutDir.top = g.lsvMain.top;
    g.trvOutDir.left = W - g.trvOutDir.width - 100;
    g.panel1Width = g.File1.width;
    g.panel2Width = g.lsvMain.width;
}

ColumnWidths fileListColumnWidths(double listWidth)
{
    ColumnWidths c;
    c.fileName = listWidth / 2 - 1000;
    c.path = listWidth / 2 - 500;
    // Takes what the other two leave, less 300. A list of 4935 gives 1467.5, 1967.5 and 1200.
    c.destinationPath = listWidth - c.fileName - c.path - 300;
    return c;
}

ResizeResult formResize(const WindowGeometry &current, double W, double H, bool minimized)
{
    ResizeResult r;
    r.geometry = current;
    if (minimized) {
        r.untouched = true;
        r.width = W;
        r.height = H;
        return r;
    }
    if (H < Twips::MinWindowHeight || W < Twips::MinWindowWidth)
        r.setSize = true;
    // Raised only after setSize is decided, or a small window would go unnoticed.
    W = std::max(W, Twips::MinWindowWidth);
    H = std::max(H, Twips::MinWindowHeight);
    r.width = W;
    r.height = H;

    WindowGeometry &g = r.geometry;
    // The gaps around the file list: 80 before the destination list and 80 after it.
    g.lsvMain.width = W - (g.lsvMain.left + 160) - g.trvOutDir.width;
    // Below this limit the destination list gives way instead. With W 5000, a left edge of 1985
    // and a destination width of 2415, 440 is left; the file list gets 2000 and the destination
    // list shrinks to 855.
    if (g.lsvMain.width < Twips::MinListWidth)
        g.lsvMain.width = Twips::MinListWidth;
    const double listHeight = extent(H - g.picBar.height - 450 - g.stbMainHeight);
    g.lsvMain.height = listHeight;
    g.trvOutDir.height = listHeight;
    g.trvOutDir.left = g.lsvMain.left + g.lsvMain.width + 80;
    g.trvOutDir.width = extent(W - g.trvOutDir.left - 80);
    g.picBar.width = extent(W - g.File1.width - 150);
    g.File1.top = g.Dir1.top + g.Dir1.height + 50;
    g.File1.height = extent(H - g.Drive1.height - g.Dir1.height - 450 - g.stbMainHeight);
    g.imgWidth.left = g.lsvMain.left + g.lsvMain.width;
    g.imgWidth.height = g.trvOutDir.height;
    g.imgWidth.top = g.trvOutDir.top;
    g.panel3Width = extent(g.trvOutDir.width - 250);
    g.panel2Width = extent(g.lsvMain.width + 50);
    return r;
}

int dragStartListWidth(double listWidth)
{
    // The default rounding mode sends halves to the even neighbour.
    return int(std::nearbyint(listWidth));
}

bool splitterMove(WindowGeometry &g, double W, double X, int dragStartWidth)
{
    // The widths are tested as they stand before this move. With room in both lists either
    // direction is allowed; with room only in the file list, X must be negative; otherwise it must
    // be positive.
    const bool fileListRoom = g.lsvMain.width > Twips::MinListWidth;
    const bool destListRoom = g.trvOutDir.width > Twips::MinListWidth;
    bool apply;
    if (fileListRoom && destListRoom)
        apply = true;
    else if (fileListRoom)
        apply = X < 0;
    else
        apply = X > 0;
    if (!apply)
        return false;
    // X is added to the width at the press: 4935 and -300 give 4635.
    g.lsvMain.width = extent(X + dragStartWidth);
    g.trvOutDir.left = g.lsvMain.left + g.lsvMain.width + 70;
    g.trvOutDir.width = extent(W - g.trvOutDir.left - 100);
    return true;
}

void splitterRelease(WindowGeometry &g)
{
    // splitterMove leaves the splitter's own place alone, so it catches up here.
    g.imgWidth.left = g.lsvMain.left + g.lsvMain.width;
    g.panel2Width = extent(g.lsvMain.width + 50);
    g.panel3Width = extent(g.trvOutDir.width - 300);
}
