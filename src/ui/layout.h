// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QRect>

// The main window's geometry rules, computed in twips (15 to a device-independent pixel at
// 96 dpi) on plain numbers so that they can be checked without a window.

namespace Twips {
constexpr double PerPixel = 15.0;
// Nothing is ever laid out narrower or lower than one pixel.
constexpr double MinExtent = 15.0;
constexpr double MinWindowWidth = 5000.0;
constexpr double MinWindowHeight = 5000.0;
constexpr double MinListWidth = 2000.0;

inline double fromPixels(int px)
{
    return px * PerPixel;
}
inline int toPixels(double twips)
{
    return qRound(twips / PerPixel);
}
} // namespace Twips

// A control's place and size in twips.
struct TwipsRect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double right() const { return left + width; }
    bool operator==(const TwipsRect &) const = default;

    // Pixel geometry, rounding both edges so that neighbouring controls stay adjacent.
    QRect toPixels() const;
};

// Everything the layout reads and writes.
struct WindowGeometry
{
    TwipsRect Drive1;
    TwipsRect Dir1;
    TwipsRect File1;
    TwipsRect picBar;
    TwipsRect lsvMain;
    TwipsRect trvOutDir;
    TwipsRect imgWidth;
    double stbMainHeight = 0;
    double panel1Width = 0;
    double panel2Width = 0;
    double panel3Width = 0;

    bool operator==(const WindowGeometry &) const = default;
};

// The geometry as the window opens, before the start-up set-up moves anything.
WindowGeometry openingGeometry();

// The start-up set-up's moves: the toolbar strip and the file list beside the browsers, the
// destination list at the file list's top, the panel widths. W is the outer width in twips.
void formLoadGeometry(WindowGeometry &g, double W);

// The file list's column widths in twips, taken from the list's width at start-up.
struct ColumnWidths
{
    double fileName = 0;
    double path = 0;
    double destinationPath = 0;
};
ColumnWidths fileListColumnWidths(double listWidth);

// The result of one resize pass.
struct ResizeResult
{
    bool untouched = false; // the window is minimized: nothing was laid out
    bool setSize = false;   // the outer size fell below the minimum and must be set back
    double width = 0;       // the outer size the controls were laid out for
    double height = 0;
    WindowGeometry geometry; // the controls after the pass
};

// Form_Resize's rules. W and H are the window's outer size in twips. A window below the minimum
// is laid out at the minimum and reported with setSize so the caller can set its size back.
//
// The file list takes every change of the window's width: its width is whatever remains
// between its own left edge and the destination list once the gaps are taken off, so passes at
// one size always give the same geometry and the destination list keeps its width.
ResizeResult formResize(const WindowGeometry &current, double W, double H, bool minimized);

// The splitter between the two lists.
//
// The file list's width at the press, rounded to a whole number of twips, halves to even.
int dragStartListWidth(double listWidth);
// A move while dragging: X is the pointer's offset in twips from the splitter's left edge.
// Applies the move when the lists' limits allow it and says whether it did.
bool splitterMove(WindowGeometry &g, double W, double X, int dragStartWidth);
// The release: the splitter moves to the file list's new right edge; panels follow.
void splitterRelease(WindowGeometry &g);
