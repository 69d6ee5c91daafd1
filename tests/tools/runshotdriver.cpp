// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// frondel-runshot SOURCE DESTINATION PREFIX
//
// Opens the main window, gives "Source" on SOURCE and "Destination" on DESTINATION, then
// "Organizer" on a disk slowed to 20 ms per file, and writes PNGs of the window while the run
// works (PREFIX-during.png), after it (PREFIX-after.png) and with the account's details open
// (PREFIX-details.png); when the run left identical copies, also the question of the account's
// offer to trash them (PREFIX-question.png, the whole screen; answered with Cancel) and, when
// it left different files, the account after "Keep both" (PREFIX-keepboth.png). The exit code
// is 0 once all are written.
#include "frmlist.h"
#include "statehome.h"
#include "stoppablefilesystem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class SlowDisk : public StoppableFileSystem
{
public:
    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return StoppableFileSystem::renameNoReplace(from, to);
    }
};

bool savePicture(frmlist &window, const QString &picture)
{
    const QRect frame = window.frameGeometry();
    QPixmap shot;
    if (QScreen *screen = window.screen())
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull())
        shot = window.grab();
    const bool ok = shot.save(picture, "PNG");
    std::fprintf(stderr, "frondel-runshot: %s %s\n", qPrintable(picture),
                 ok ? "written" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window's runs are journalled into a folder of the driver's, not the user's.
    QTemporaryDir state;
    testing::keepStateIn(state.path());
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: frondel-runshot SOURCE DESTINATION PREFIX\n");
        return 2;
    }
    const QString source = args.at(1);
    const QString dest = args.at(2);
    const QString prefix = QDir::current().absoluteFilePath(args.at(3));

    SlowDisk disk;
    frmlist window;
    window.setFileSystem(&disk);
    window.show();
    int failures = 0;
    QTimer::singleShot(700, &window, [&] {
        window.setFolderBrowserFolder(dest);
        window.mainButton(2)->trigger();
        window.setFolderBrowserFolder(source);
        window.mainButton(1)->trigger();
        QTimer::singleShot(1500, &window, [&] {
            failures += !savePicture(window, prefix + QStringLiteral("-during.png"));
        });
        window.mainButton(3)->trigger(); // returns when the run is over
        QTimer::singleShot(300, &window, [&] {
            failures += !savePicture(window, prefix + QStringLiteral("-after.png"));
            if (auto *details = window.findChild<QAbstractButton *>(QStringLiteral("cmdDetails")))
                details->click();
            QTimer::singleShot(300, &window, [&] {
                failures += !savePicture(window, prefix + QStringLiteral("-details.png"));
                auto *trash = window.findChild<QAbstractButton *>(QStringLiteral("cmdTrashCopies"));
                if (!trash || !trash->isVisible()) {
                    QCoreApplication::exit(failures ? 1 : 0);
                    return;
                }
                QTimer::singleShot(500, &window, [&] {
                    QWidget *box = QApplication::activeModalWidget();
                    const QPixmap shot = window.screen()->grabWindow(0);
                    failures += !shot.save(prefix + QStringLiteral("-question.png"), "PNG");
                    if (!box) {
                        QCoreApplication::exit(1);
                        return;
                    }
                    box->close();
                    // Then "Keep both", when offered, and the account after it.
                    QTimer::singleShot(300, &window, [&] {
                        auto *keep =
                            window.findChild<QAbstractButton *>(QStringLiteral("cmdKeepBoth"));
                        if (!keep || !keep->isVisible()) {
                            QCoreApplication::exit(failures ? 1 : 0);
                            return;
                        }
                        keep->click(); // returns when its moves are over
                        QTimer::singleShot(300, &window, [&] {
                            failures +=
                                !savePicture(window, prefix + QStringLiteral("-keepboth.png"));
                            QCoreApplication::exit(failures ? 1 : 0);
                        });
                    });
                });
                trash->click(); // the question is modal
            });
        });
    });
    return app.exec();
}
