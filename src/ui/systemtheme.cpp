// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "systemtheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstring>

namespace SystemTheme {

void beforeApplication(int argc, char **argv)
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0)
            return;
    }
    // 2: the palette follows too, not only the title bars.
    qputenv("QT_QPA_PLATFORM", "windows:darkmode=2");
#else
    (void)argc;
    (void)argv;
#endif
}

bool paletteIsDark()
{
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

void afterApplication()
{
    if (!paletteIsDark())
        return;
    const QString style = QApplication::style()->name();
    if (style.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0 ||
        style.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0) {
        const QPalette dark = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Setting a style hands the application the style's own palette: keep the desktop's.
        QApplication::setPalette(dark);
    }
}

} // namespace SystemTheme
