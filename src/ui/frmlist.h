// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "browsers/browserpane.h"
#include "controlevents.h"
#include "layout.h"
#include "sortingsession.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class ListPane;
class QAction;
class QLabel;
class QStatusBar;
class RunController;
class DateReading;
class StoppableFileSystem;
class StatusPanels;
class ToolbarStrip;
class frmAbout;
class MessageSink;
class Shell;

// The main window: the browsers (BrowserPane), the toolbar strip with the commands and the
// grouping controls (ToolbarStrip), the file list and the destination list with the splitter
// between them (ListPane), the run's wing (RunController: the run, its progress and account,
// its offers and the list of runs) and the status bar.
//
// The window holds a sorting session (the file list, the destination, the hidden file
// enumerator File2 and the run journal) and its handlers call into it and into the parts; the
// list views only show that state. Geometry is kept in twips and converted to pixels once, when it
// is applied.
class frmlist : public QMainWindow
{
    Q_OBJECT
public:
    // shell and messages default to the desktop's and to message boxes; tests pass fakes.
    explicit frmlist(Shell *shell = nullptr, MessageSink *messages = nullptr,
                     QWidget *parent = nullptr);
    ~frmlist() override;

    // The plain state behind the lists.
    const SortingSession &session() const { return *m_session; }
    const FileList &files() const { return m_session->files(); }
    const Destination &destination() const { return m_session->dest(); }
    const FileEnumerator &File2() const { return m_session->File2(); }

    // The controls' geometry in twips, as last laid out.
    const WindowGeometry &twipsGeometry() const { return m_geometry; }
    bool isDragging() const { return m_Dragging; }
    int DragStartListWidth() const { return m_DragStartListWidth; }

    // The browsers. Setting the folder browser also shows the folder's drive in the drive
    // picker; each setter raises the same change handlers as a user's choice.
    void setDriveList(const QStringList &roots) { m_browsers->setDriveList(roots); }
    // Where the drive picker reads its list each time it opens; the mounted volumes by default.
    void setDriveSource(std::function<QStringList()> source)
    {
        m_browsers->setDriveSource(std::move(source));
    }
    QStringList driveList() const { return m_browsers->driveList(); }
    QString drivePath() const { return m_browsers->drivePath(); }
    bool setFolderBrowserFolder(const QString &path)
    {
        return m_browsers->setFolderBrowserFolder(path);
    }
    bool setFileBrowserFolder(const QString &path)
    {
        return m_browsers->setFileBrowserFolder(path);
    }
    QString folderBrowserPath() const { return m_browsers->folderBrowserPath(); }
    QString fileBrowserPath() const { return m_browsers->fileBrowserPath(); }

    // Panels 1 to 3 of the status bar, buttons of the main toolbar from 1.
    QLabel *statusPanel(int index) const;
    QAction *mainButton(int index) const;

    // Event handlers.
    void Form_Load();
    void Form_Resize();
    void Form_Unload(bool &Cancel);
    void tbrMain_ButtonClick(QAction *Button);
    void tbrCut_ButtonClick(const QString &key);
    void tbrUtil_ButtonClick(const QString &key);
    void sldLeft_Click();
    void imgWidth_MouseDown(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X,
                            double Y);
    void imgWidth_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X,
                            double Y);
    void imgWidth_MouseUp(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X, double Y);
    void Drive1_Change();
    void Dir1_Change();
    void Dir1_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void File1_DblClick();
    void File1_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void lsvMain_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void lsvMain_KeyPress(int KeyAscii);
    void lsvMain_DblClick();
    void lsvMain_ColumnClick(int ColumnHeader);
    void trvOutDir_KeyPress(int KeyAscii);
    void trvOutDir_DblClick();
    void trvOutDir_ColumnClick(int ColumnHeader);

    void DeleteSelectedItems();
    // Ctrl+Z and the account's "Undo": moves every file of the last run back. Does nothing
    // when there is nothing to take back or a run works.
    void undoLastRun();
    bool runInProgress() const;
    const RunJournal &journal() const { return m_session->journal(); }

    // The file system the runs move files on (the real one by default); tests pass fakes.
    void setFileSystem(StoppableFileSystem *fs);
    // The question a close during a run asks: true to cancel the run and close afterwards.
    // A message box by default; tests answer it themselves.
    void setCancelQuestion(std::function<bool()> ask);

    // Key codes of the key-down handlers.
    static constexpr int vbKeyDelete = KeyCodes::vbKeyDelete;
    static constexpr int vbKeyF5 = KeyCodes::vbKeyF5;
    static constexpr int vbKeyReturn = KeyCodes::vbKeyReturn;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectEvents();
    void applyGeometry();
    double outerWidth() const;
    double outerHeight() const;

    // Opens target (a bare name is taken in folder) with the desktop; a failure is noted
    // briefly in the status bar.
    void shellOpen(const std::filesystem::path &target, const std::filesystem::path &folder);
    static constexpr int OpenFailedNoteMs = 6000;

    // The row counts of both lists in status panels 2 and 3.
    void showCounts();
    // The lists a deletion changed shown again, and what came in meanwhile dropped.
    void listsChanged(const SortingSession::Changed &changed);

    void fileListRebuilt();
    void destinationListRebuilt();

    std::unique_ptr<Shell> m_ownedShell;
    std::unique_ptr<MessageSink> m_ownedMessages;
    Shell *m_shell = nullptr;
    MessageSink *m_messages = nullptr;

    std::unique_ptr<SortingSession> m_session;

    WindowGeometry m_geometry;
    bool m_Dragging = false;
    int m_DragStartListWidth = 0;
    QSize m_laidOutFrame; // the outer size the last layout pass saw

    QIcon m_ImageList1[5];
    QIcon m_ImageList2[4];

    QWidget *m_canvas = nullptr;
    BrowserPane *m_browsers = nullptr;
    ToolbarStrip *m_picBar = nullptr;
    ListPane *m_lists = nullptr;
    RunController *m_runs = nullptr;
    DateReading *m_dates = nullptr;
    QStatusBar *m_stbMain = nullptr;
    StatusPanels *m_panels = nullptr;
    ControlEvents *m_events = nullptr;
    QPointer<frmAbout> m_about;
};
