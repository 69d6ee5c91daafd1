// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "backgroundwork.h"
#include "commandline.h"
#include "frmlist.h"
#include "systemtheme.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // A command, an option or a folder that cannot be read: the terminal's, with no window
    // and no display needed.
    const QStringList args = cli::arguments(argc, argv);
    if (cli::wantsTerminal(args)) {
        QCoreApplication app(argc, argv);
        return cli::run(args);
    }

    SystemTheme::beforeApplication(argc, argv);
    QApplication app(argc, argv);
    SystemTheme::afterApplication();
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    QApplication::setDesktopFileName(QStringLiteral(FRONDEL_APP_ID));
    // Closing the main window closes every other window, and with the last one the program ends.
    QApplication::setQuitOnLastWindowClosed(true);
    frmlist window;
    // "Open with Frondel" on a folder: the drive picker and both browsers on it.
    const QString folder = cli::windowFolder(args);
    if (!folder.isEmpty()) {
        window.setFolderBrowserFolder(folder);
        window.setFileBrowserFolder(folder);
    }
    window.show();
    const int status = app.exec();
    // A run left to a disk that stopped answering: its thread, and the folder model's that
    // read that disk, may be stuck in the kernel for good. The program ends without waiting
    // for them, as a killed one would (the system drops the run's lock, and the next start
    // offers to settle it).
    if (BackgroundWork::leftRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
