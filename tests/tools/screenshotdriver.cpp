// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// frondel-screenshot SOURCE DESTINATION PICTURE [VIEW]
//
// Opens the main window as the program does, picks SOURCE in the browsers and gives "Source",
// picks DESTINATION and gives "Destination", shows SOURCE again, and writes a PNG of the window
// to PICTURE. VIEW "drives" opens the drive picker first, "about" and "help" the About window's
// pages, "keys" shows the focus on "Organizer" reached with Tab and its tooltip, "runs" the
// list of runs after an "Organizer", "date" the date mode (the window alone), "preview" the quick
// preview of sunrise.jpg (Space on its row), "menu" the file list's context menu on the row of
// IMG1004.jpg (IMG1002 and IMG1003 marked "Don't move") and "rename" the dialog F2 opens there,
// with a name it refuses typed in; those pictures show the whole screen. The exit code is 0 once
// the picture is written.
#include "frmlist.h"
#include "lists/filelistactions.h"
#include "statehome.h"
#include "systemtheme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <cstdio>

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "frondel-screenshot: %s\n", qPrintable(text));
    QCoreApplication::exit(1);
}

// The screen under the window, so that its frame shows too; the window alone where the
// platform cannot read the screen.
bool savePicture(frmlist &window, const QString &picture, bool wholeScreen)
{
    const QRect frame =
        wholeScreen && window.screen() ? window.screen()->geometry() : window.frameGeometry();
    QPixmap shot;
    if (QScreen *screen = window.screen())
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull())
        shot = window.grab();
    return shot.save(picture, "PNG");
}

// Makes the row of name the file list's current one; the list, or null when no row has it.
QTreeView *pickRow(frmlist &window, const QString &name)
{
    auto *lsvMain = window.findChild<QTreeView *>(QStringLiteral("lsvMain"));
    for (int r = 0; lsvMain && r < lsvMain->model()->rowCount(); ++r) {
        const QModelIndex index = lsvMain->model()->index(r, 0);
        if (index.data().toString() != name)
            continue;
        lsvMain->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
        lsvMain->scrollTo(index);
        lsvMain->setFocus();
        return lsvMain;
    }
    return nullptr;
}

// Shows what the file list offers on a row: the preview, its context menu or the rename
// dialog (which waits for an answer: the picture is taken meanwhile).
bool showRowView(frmlist &window, const QString &view)
{
    const bool preview = view == QLatin1String("preview");
    QTreeView *lsvMain =
        pickRow(window, preview ? QStringLiteral("sunrise.jpg") : QStringLiteral("IMG1004.jpg"));
    if (!lsvMain)
        return false;
    if (view == QLatin1String("menu")) {
        // Two rows marked "Don't move" above it, as they show.
        auto *actions = window.findChild<FileListActions *>();
        pickRow(window, QStringLiteral("IMG1002.jpg"));
        lsvMain->selectionModel()->select(
            lsvMain->currentIndex().siblingAtRow(lsvMain->currentIndex().row() + 1),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        actions->toggleLeftOut();
        pickRow(window, QStringLiteral("IMG1004.jpg"));
        const QRect cell = lsvMain->visualRect(lsvMain->currentIndex().siblingAtColumn(2));
        return actions->showMenu(cell.center());
    }
    const int key = preview ? Qt::Key_Space : Qt::Key_F2;
    QCoreApplication::postEvent(lsvMain, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    if (!preview) {
        QTimer::singleShot(400, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                if (auto *txt = dialog->findChild<QLineEdit *>(QStringLiteral("txtName")))
                    txt->setText(QStringLiteral("IMG/2019"));
        });
    }
    return true;
}

const QStringList Views = {"drives", "about",   "help", "keys",  "runs",
                           "date",   "preview", "menu", "rename"};

} // namespace

int main(int argc, char *argv[])
{
    // The window's runs are journalled into a folder of the driver's, not the user's, unless
    // FRONDEL_SCREENSHOT_STATE names one (to picture the runs of several shots).
    QTemporaryDir state;
    const QString kept = qEnvironmentVariable("FRONDEL_SCREENSHOT_STATE");
    testing::keepStateIn(kept.isEmpty() ? state.path() : kept);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: frondel-screenshot SOURCE DESTINATION PICTURE.png [VIEW]\n");
        return 2;
    }
    SystemTheme::beforeApplication(argc, argv);
    QApplication app(argc, argv);
    SystemTheme::afterApplication();
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    QApplication::setDesktopFileName(QStringLiteral(FRONDEL_APP_ID));
    QApplication::setQuitOnLastWindowClosed(true);

    // Qt takes its own options (-platform, ...) out of argv; what is left is ours.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: frondel-screenshot SOURCE DESTINATION PICTURE.png [VIEW]\n");
        return 2;
    }
    const QString view = args.value(4);
    if (!view.isEmpty() && !Views.contains(view)) {
        std::fprintf(stderr, "frondel-screenshot: VIEW is one of %s\n",
                     qPrintable(Views.join(QStringLiteral(", "))));
        return 2;
    }
    const QString source = args.at(1);
    const QString dest = args.at(2);
    const QString picture = QDir::current().absoluteFilePath(args.at(3));

    frmlist window;
    window.show();
    // The folder browser fills in the background; give it a moment before each step.
    QTimer::singleShot(700, &window, [&window, source, dest, picture, view] {
        if (!window.setFolderBrowserFolder(source))
            return fail(QStringLiteral("no folder %1").arg(source));
        window.mainButton(1)->trigger();
        if (!window.setFolderBrowserFolder(dest))
            return fail(QStringLiteral("no folder %1").arg(dest));
        window.mainButton(2)->trigger();
        window.setFolderBrowserFolder(source);
        if (view == QLatin1String("drives")) {
            window.findChild<QComboBox *>(QStringLiteral("Drive1"))->showPopup();
        } else if (view == QLatin1String("keys")) {
            // Tab from the file list to "Organizer", as a keyboard user gets there, and its
            // tooltip.
            window.activateWindow();
            window.findChild<QWidget *>(QStringLiteral("lsvMain"))->setFocus();
            for (int i = 0; i < 3; ++i) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(QApplication::focusWidget(), &tab);
            }
            QWidget *focus = QApplication::focusWidget();
            QToolTip::showText(focus->mapToGlobal(QPoint(focus->width() / 2, focus->height())),
                               focus->toolTip(), focus);
        } else if (view == QLatin1String("runs")) {
            // "Organizer", then the list of runs (Ctrl+H), pictured while it is open.
            window.mainButton(3)->trigger();
            QTimer::singleShot(900, &window, [&window, picture] {
                if (!savePicture(window, picture, true))
                    return fail(QStringLiteral("cannot write %1").arg(picture));
                QCoreApplication::exit(0);
            });
            window.findChild<QAction *>(QStringLiteral("actHistory"))->trigger();
            return;
        } else if (view == QLatin1String("date")) {
            window.tbrCut_ButtonClick(view);
        } else if (view == QLatin1String("about") || view == QLatin1String("help")) {
            window.tbrUtil_ButtonClick(view);
        } else if (!view.isEmpty() && !showRowView(window, view)) {
            return fail(QStringLiteral("the file list lacks the row to show"));
        }
        QTimer::singleShot(900, &window, [&window, picture, view] {
            if (!savePicture(window, picture, !view.isEmpty() && view != QLatin1String("date")))
                return fail(QStringLiteral("cannot write %1").arg(picture));
            QCoreApplication::exit(0);
        });
    });
    return app.exec();
}
