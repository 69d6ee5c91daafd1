// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// What the main window's tests share: a window on a recording shell and message sink, a
// temporary folder with a source and a destination folder in it, and the user's steps
// (toolbar clicks, browsing, selecting, header clicks, double-clicks). Each test class
// derives from QObject and this, and calls initTestCase(), init() and cleanup() from its
// slots of those names.

#include "frmlist.h"
#include "layout.h"

#include "browserlisting.h"
#include "dialogs.h"
#include "disk.h"
#include "filelist.h"
#include "modelcolumn.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "statehome.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibrary>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testing::RecordingShell;
using testing::RecordingSink;
using testing::ShellCall;
using testing::waitForListing;

inline void touch(const QString &path)
{
    testing::writeFile(path, "x");
}

using testing::column;

// The root of the drive the temporary folders lie on.
inline QString systemDrive()
{
    return QDir::toNativeSeparators(QDir::rootPath());
}

inline QString withSep(const QString &folder)
{
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

class MainWindowTest
{
protected:
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<RecordingSink> m_messages;
    std::unique_ptr<frmlist> m_window;
    std::unique_ptr<QTemporaryDir> m_tmp;

    QString m_src;
    QString m_dest;

    template <typename T> T *control(const char *name) const
    {
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    QTreeView *lsvMain() const { return control<QTreeView>("lsvMain"); }
    QTreeView *trvOutDir() const { return control<QTreeView>("trvOutDir"); }
    QListView *File1() const { return control<QListView>("File1"); }
    QTreeView *Dir1() const { return control<QTreeView>("Dir1"); }
    QString panel(int i) const { return m_window->statusPanel(i)->text(); }

    void click(const char *toolbar, int index)
    {
        auto *bar = control<QToolBar>(toolbar);
        QAction *a = bar->actions().at(index - 1);
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The file browser pointed at a folder, its rows in.
    void browse(const QString &folder)
    {
        QVERIFY(m_window->setFileBrowserFolder(folder));
        QVERIFY(waitForListing(File1()->model()));
    }
    void source(const QString &folder)
    {
        browse(folder);
        click("tbrMain", 1);
    }
    void destination(const QString &folder)
    {
        QVERIFY(m_window->setFolderBrowserFolder(folder));
        click("tbrMain", 2);
    }
    void selectRows(QTreeView *view, const QList<int> &rows)
    {
        view->selectionModel()->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            view->selectionModel()->setCurrentIndex(view->model()->index(rows.first(), 0),
                                                    QItemSelectionModel::NoUpdate);
    }
    void clickHeader(QTreeView *view, int section)
    {
        QHeaderView *h = view->header();
        const QPoint p(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                       h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    void doubleClickRow(QTreeView *view, int row)
    {
        // A double-click as the user gives it: a click, then the second press.
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString mk(const QString &relative)
    {
        // In the form the browsers give: native separators.
        const QString p = QDir::toNativeSeparators(m_tmp->filePath(relative));
        QDir().mkpath(p);
        return p;
    }

    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        testing::keepStateIn(m_tmp->filePath(QStringLiteral("state")));
        m_src = mk(QStringLiteral("pics"));
        m_dest = mk(QStringLiteral("out"));
        m_shell = std::make_unique<RecordingShell>(true);
        m_messages = std::make_unique<RecordingSink>();
        m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_shell.reset();
        m_messages.reset();
        m_tmp.reset();
    }
};
