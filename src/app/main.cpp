// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "frmlist.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    QApplication::setDesktopFileName(QStringLiteral(FRONDEL_APP_ID));
    // Closing the main window closes every other window, and with the last one the program ends.
    QApplication::setQuitOnLastWindowClosed(true);
    frmlist window;
    window.show();
    return app.exec();
}
