#pragma once

#include <QMainWindow>

// The main window.
class frmlist : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmlist(QWidget *parent = nullptr);
};
