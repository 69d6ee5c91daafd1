#include "frmlist.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Frondel"));
    QApplication::setDesktopFileName(QStringLiteral("frondel"));
    frmlist window;
    window.show();
    return app.exec();
}
