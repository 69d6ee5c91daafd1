// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QColor>

class QPalette;

// Text colours taken from the palette's roles, so that a light and a dark theme both stay
// readable: no colour of the window is a fixed value.
namespace ReadableColours {

// The WCAG contrast ratio of two colours (1 to 21); text wants at least 4.5 against its
// background.
double contrast(const QColor &a, const QColor &b);

// Text of lesser weight on the palette's Base (the lists' background): the palette's Text
// moved towards Base as far as it goes while keeping minContrast against it.
QColor muted(const QPalette &palette, double minContrast);

// Rows the run leaves alone ("Don't move", no group name): grey, still readable.
QColor leftOut(const QPalette &palette);
// A day taken from the file's date: lighter than a day the picture told, still readable.
QColor fileDate(const QPalette &palette);
// A folder that is gone from the disk, kept in the tree.
QColor gone(const QPalette &palette);

// Text of lesser weight on the palette's Window (a dialog's note).
QColor mutedOnWindow(const QPalette &palette);
// A problem to be read at once: red where red reads on the palette's Window, moved towards the
// palette's WindowText as far as needed where it does not (a dark theme).
QColor alert(const QPalette &palette);

// Of the palette's Text, WindowText, BrightText and black or white, the one that reads best
// on background.
QColor textOn(const QColor &background, const QPalette &palette);

} // namespace ReadableColours
