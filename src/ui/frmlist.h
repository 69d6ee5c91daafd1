#pragma once

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "layout.h"
#include "organizer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class DestListModel;
class FileBrowserModel;
class FileListModel;
class FolderBrowserFilter;
class QAction;
class QComboBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QListView;
class QProgressBar;
class QSlider;
class QStatusBar;
class QToolBar;
class QTreeView;
class frmAbout;
class MessageSink;
class Shell;

// The main window: the drive, folder and file browsers, the toolbar strip with the commands
// and the grouping controls, the file list and the destination list with the splitter between
// them, the progress bar and the status bar.
//
// The window holds the plain state (the file list, the destination and the hidden file
// enumerator File2) and its handlers call into them; the list views only show that state.
// Geometry is kept in twips and converted to pixels once, when it is applied.
class frmlist : public QMainWindow, private OrganizeObserver
{
    Q_OBJECT
public:
    // shell and messages default to the desktop's and to message boxes; tests pass fakes.
    explicit frmlist(Shell *shell = nullptr, MessageSink *messages = nullptr,
                     QWidget *parent = nullptr);
    ~frmlist() override;

    // The plain state behind the lists.
    const FileList &files() const { return m_files; }
    const Destination &destination() const { return m_destination; }
    const FileEnumerator &File2() const { return m_File2; }

    // The controls' geometry in twips, as last laid out.
    const WindowGeometry &twipsGeometry() const { return m_geometry; }
    bool isDragging() const { return m_Dragging; }
    int DragStartListWidth() const { return m_DragStartListWidth; }

    // The browsers. Setting the folder browser also shows the folder's drive in the drive
    // picker; each setter raises the same change handlers as a user's choice.
    void setDriveList(const QStringList &roots);
    QStringList driveList() const;
    QString drivePath() const;
    bool setFolderBrowserFolder(const QString &path);
    bool setFileBrowserFolder(const QString &path);
    QString folderBrowserPath() const { return m_dir1Path; }
    QString fileBrowserPath() const;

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

    // Key codes of the key-down handlers.
    static constexpr int vbKeyDelete = 46;
    static constexpr int vbKeyF5 = 116;
    static constexpr int vbKeyReturn = 13;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // OrganizeObserver: what the window shows while a run works.
    void groupRowsReady() override;
    void progress(int value, int maximum) override;
    void refreshFileBrowser() override;
    void finished() override;

    void createControls();
    void applyGeometry();
    void dockProgressBar();
    double outerWidth() const;
    double outerHeight() const;

    void LoadFileList();
    void fileListRebuilt();
    void destinationListRebuilt();
    void updateSortIndicators();
    std::vector<int> selectedFileRows() const;
    int selectedFileRow() const;
    int selectedDestRow() const;

    void pointFolderBrowser(const QString &path);
    void rebuildFolderModel();
    void onDir1CurrentChanged();
    QString folderPathOf(const QModelIndex &proxyIndex) const;
    void onSliderAction(int action);

    std::unique_ptr<Shell> m_ownedShell;
    std::unique_ptr<MessageSink> m_ownedMessages;
    Shell *m_shell = nullptr;
    MessageSink *m_messages = nullptr;

    FileList m_files;
    Destination m_destination;
    FileEnumerator m_File2;

    WindowGeometry m_geometry;
    bool m_Dragging = false;
    int m_DragStartListWidth = 0;
    QSize m_laidOutFrame; // the outer size the last layout pass saw

    QIcon m_ImageList1[5];
    QIcon m_ImageList2[4];

    QWidget *m_canvas = nullptr;
    QComboBox *m_Drive1 = nullptr;
    QTreeView *m_Dir1 = nullptr;
    QFileSystemModel *m_folderModel = nullptr;
    FolderBrowserFilter *m_folderFilter = nullptr;
    QListView *m_File1 = nullptr;
    FileBrowserModel *m_fileBrowser = nullptr;
    QFrame *m_picBar = nullptr;
    QToolBar *m_tbrMain = nullptr;
    QGroupBox *m_Frame1 = nullptr;
    QToolBar *m_tbrCut = nullptr;
    QSlider *m_sldLeft = nullptr;
    QToolBar *m_tbrUtil = nullptr;
    QTreeView *m_lsvMain = nullptr;
    FileListModel *m_fileModel = nullptr;
    QWidget *m_imgWidth = nullptr;
    QTreeView *m_trvOutDir = nullptr;
    DestListModel *m_destModel = nullptr;
    QProgressBar *m_prbMove = nullptr;
    QStatusBar *m_stbMain = nullptr;
    QLabel *m_panels[3] = {};
    QAction *m_mainButtons[3] = {};

    QString m_dir1Path;                     // Dir1's folder in the browsers' form
    QString m_dir1Volume;                   // the drive Dir1 browses
    QString m_driveShown;                   // the drive Drive1 showed before the last change
    QHash<QString, QString> m_driveFolders; // each drive's last folder, as a drive remembers it
    bool m_settingDir1 = false;
    QElapsedTimer m_progressPaint;
    QPointer<frmAbout> m_about;
};
