#include "frmlist.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

// For scripts/screenshot only: FRONDEL_DEMO_SOURCE and FRONDEL_DEMO_DEST preselect the two
// folders and give "Source" and "Destination"; FRONDEL_DEMO_SCREENSHOT names a PNG file that
// then receives a picture of the window, and the program ends. Nothing else reads them.
void runDemo(frmlist &window)
{
    const QString source = qEnvironmentVariable("FRONDEL_DEMO_SOURCE");
    const QString dest = qEnvironmentVariable("FRONDEL_DEMO_DEST");
    const QString picture = qEnvironmentVariable("FRONDEL_DEMO_SCREENSHOT");
    if (source.isEmpty() && dest.isEmpty() && picture.isEmpty())
        return;
    // The folder browser fills in the background; give it a moment before each step.
    QTimer::singleShot(700, &window, [&window, source, dest, picture] {
        if (!source.isEmpty()) {
            window.setFolderBrowserFolder(source);
            window.mainButton(1)->trigger();
        }
        if (!dest.isEmpty()) {
            window.setFolderBrowserFolder(dest);
            window.mainButton(2)->trigger();
        }
        if (!source.isEmpty())
            window.setFolderBrowserFolder(source);
        if (picture.isEmpty())
            return;
        QTimer::singleShot(900, &window, [&window, picture] {
            // The screen under the window, so that its frame shows too.
            const QRect frame = window.frameGeometry();
            QPixmap shot;
            if (QScreen *screen = window.screen())
                shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            if (shot.isNull())
                shot = window.grab();
            QCoreApplication::exit(shot.save(picture, "PNG") ? 0 : 1);
        });
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    QApplication::setDesktopFileName(QStringLiteral("frondel"));
    // Closing the main window closes every other window, and with the last one the program ends.
    QApplication::setQuitOnLastWindowClosed(true);
    frmlist window;
    window.show();
    runDemo(window);
    return app.exec();
}
