#include "frmlist.h"

frmlist::frmlist(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Frondel"));
}
