// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// The desktop's light or dark colours, followed where Qt does not follow them by itself.
//
// On Windows, Qt 6.4 keeps the light palette when the user chose dark apps unless its
// platform plugin is told to follow (darkmode=2), and its native style then draws light
// controls with dark text: the window would be dark only in parts. Linux desktops hand their
// palette to Qt through the platform theme already; there both calls leave everything as it is.
namespace SystemTheme {

// Before the QApplication is made: asks the platform plugin to follow the desktop's dark
// mode, unless the user chose a platform or its options (QT_QPA_PLATFORM, -platform).
void beforeApplication(int argc, char **argv);

// After it is made: a dark palette with a style that ignores palettes (Windows' native one)
// switches to Fusion, which draws every control in the palette's colours.
void afterApplication();

// Whether the application's palette is a dark one (light text on a dark window).
bool paletteIsDark();

} // namespace SystemTheme
