// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "frmlist.h"
#include "accessiblenames.h"
#include "iconpath.h"

#include "about/aboutwindow.h"
#include "dates/datereading.h"
#include "dialogs.h"
#include "drives.h"
#include "filesystem.h"
#include "lists/filelistactions.h"
#include "lists/listpane.h"
#include "messagesink.h"
#include "nativepath.h"
#include "preview/previewentries.h"
#include "run/runaccount.h"
#include "run/runcontroller.h"
#include "shell.h"
#include "statefolder.h"
#include "statuspanels.h"
#include "stoppablefilesystem.h"
#include "toolbar/toolbarstrip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTreeView>

#include <cmath>

// Builds the main window and turns its controls' signals and its key, mouse and resize events into
// calls on a sorting session, then shows the changed state in the lists, the toolbar and the
// status bar. Construction has a fixed order: shell and messages, the session, the controls that
// refer to it, the connections, and last the start-up layout. A command changes the session first
// and the views are refreshed from it afterwards. Layout runs one way: the new sizes go into
// m_geometry, and applyGeometry carries them to the controls.
frmlist::frmlist(Shell *shell, MessageSink *messages, QWidget *parent)
    : QMainWindow(parent), m_geometry(openingGeometry())
{
    // The pictures live in this static library; register them before the first use.
    Q_INIT_RESOURCE(icons);
    setObjectName(QStringLiteral("frmlist"));
    // A sink or shell passed in is only borrowed and has to stay alive as long as the window uses
    // it. The defaults are owned by members declared before m_session, so they are destroyed after
    // the session that refers to them.
    if (!messages) {
        m_ownedMessages = std::make_unique<MessageBoxSink>(this);
        messages = m_ownedMessages.get();
    }
    if (!shell) {
        m_ownedShell = makeDesktopShell(this);
        shell = m_ownedShell.get();
    }
    // Both pointers are set before createControls, which dereferences m_shell for the run
    // controller.
    m_shell = shell;
    m_messages = messages;
    // The runs kept from before are read off the window's thread (RunController).
    m_session = std::make_unique<SortingSession>(*messages, realFileSystem(), runStateFolder(),
                                                 RunHistory::Reading::Later);

    setWindowTitle(QStringLiteral("Frondel"));
    setWindowIcon(QIcon(iconPath(u"frondel")));

    // The pictures of the two image lists, in their order.
    const char *large[] = {"about", "destination", "organizer", "help", "source"};
    for (int i = 0; i < 5; ++i)
        m_ImageList1[i] = QIcon(iconPath(QStringLiteral("large/%1").arg(QLatin1String(large[i]))));
    const char *small[] = {"file", "folder", "len", "num"};
    for (int i = 0; i < 4; ++i)
        m_ImageList2[i] = QIcon(iconPath(QStringLiteral("small/%1").arg(QLatin1String(small[i]))));

    createControls();
    connectEvents();
    // 10710 by 6780 twips at 15 to the pixel is 714 by 452 pixels, the size without the window
    // frame.
    resize(Twips::toPixels(10710), Twips::toPixels(6780));
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    setDriveSource(&mountedDriveRoots);
    setDriveList(mountedDriveRoots());
    std::error_code noFolder; // the working folder was removed: none
    // The overload with an error code gives an empty path where the other would throw. The
    // handlers are already connected, so setting the folder takes the same route as a user's
    // choice.
    setFolderBrowserFolder(displayName(std::filesystem::current_path(noFolder)));

    Form_Load();
    AccessibleNames::apply(this);
    m_browsers->File1()->setFocus();
}

frmlist::~frmlist()
{
    // The views read the lists while they close; they go before the lists do.
    delete m_canvas;
    delete m_lists;
}

void frmlist::createControls()
{
    m_canvas = new QWidget(this);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    setCentralWidget(m_canvas);
    m_events = new ControlEvents(this);

    // The controls are made in the order they lie on the canvas, lowest first.
    m_browsers = new BrowserPane(m_canvas, m_ImageList2[1], this);
    m_picBar = new ToolbarStrip(m_canvas);
    m_lists = new ListPane(m_canvas, m_session->files(), m_session->dest(), this);
    // The controller is given the browsers and the lists, so both must exist by now. Its callback
    // reaches m_panels through applyGeometry and can be called only once the panels below are
    // made.
    m_runs = new RunController(this, m_canvas, *m_session, *m_shell, m_browsers, m_lists,
                               [this] { applyGeometry(); });
    // Comes after the run controller because it reports through that controller's progress
    // display.
    m_dates = new DateReading(m_runs->progress(), this);

    m_stbMain = new QStatusBar(this);
    m_stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(m_stbMain);
    m_panels = new StatusPanels(m_stbMain);
    m_panels->setMinimumSize(0, fontMetrics().height() + 6);
    m_stbMain->addWidget(m_panels, 1);

    // Focus order: the file browser first.
    setTabOrder(m_browsers->File1(), m_browsers->Drive1());
    setTabOrder(m_browsers->Drive1(), m_browsers->Dir1());
    setTabOrder(m_browsers->Dir1(), m_lists->trvOutDir());
    setTabOrder(m_lists->trvOutDir(), m_lists->lsvMain());
    // The inner call runs first: the toolbar strip is placed after the file list, and the account
    // after the widget the strip returns.
    m_runs->account()->takeFocusAfter(m_picBar->takeFocusAfter(m_lists->lsvMain()));

    // The strip grows when its toolbars need more room than the design height leaves, measured
    // with their pictures (Form_Load gives them again), which make the buttons taller.
    m_picBar->setPictures(m_ImageList1);
    // The height only grows: the opening 900 twips are 60 pixels, so a need of 64 pixels makes it
    // 960. This has to be settled before Form_Load, which puts the file list 50 twips below the
    // strip.
    m_geometry.picBar.height =
        std::max(m_geometry.picBar.height, Twips::fromPixels(m_picBar->neededHeight()));
}

void frmlist::connectEvents()
{
    connect(m_browsers, &BrowserPane::driveChanged, this, &frmlist::Drive1_Change);
    connect(m_browsers, &BrowserPane::folderChanged, this, &frmlist::Dir1_Change);

    connect(m_picBar, &ToolbarStrip::mainButtonClicked, this, &frmlist::tbrMain_ButtonClick);
    connect(m_picBar, &ToolbarStrip::cutButtonClicked, this, &frmlist::tbrCut_ButtonClick);
    connect(m_picBar, &ToolbarStrip::utilButtonClicked, this, &frmlist::tbrUtil_ButtonClick);
    // The length is read afresh at every use; only a user's change regroups.
    connect(m_picBar, &ToolbarStrip::lengthChanged, this,
            [this](int v) { m_session->files().setLength(v); });
    // The picked length is stored before the regrouping, so the groups are formed with it whether
    // or not lengthChanged has been raised yet. lengthChanged by itself does not call
    // sldLeft_Click.
    connect(m_picBar, &ToolbarStrip::lengthPicked, this, [this](int v) {
        m_session->files().setLength(v);
        sldLeft_Click();
    });
    connect(m_picBar, &ToolbarStrip::lengthDragReleased, this, &frmlist::sldLeft_Click);

    connect(m_runs, &RunController::listsRebuilt, this, [this] {
        destinationListRebuilt();
        fileListRebuilt();
    });
    connect(m_runs, &RunController::changed, this, &frmlist::listsChanged);

    connect(m_lists, &ListPane::fileColumnClicked, this, &frmlist::lsvMain_ColumnClick);
    connect(m_lists, &ListPane::destColumnClicked, this, &frmlist::trvOutDir_ColumnClick);

    using namespace std::placeholders;
    m_events->onKeys(m_browsers->File1(), std::bind(&frmlist::File1_KeyDown, this, _1, _2));
    // Qt delivers the mouse events of a scrolling view to its viewport, so double-clicks are
    // watched there, while keys are watched on the view itself.
    m_events->onDblClick(m_browsers->File1()->viewport(), [this] { File1_DblClick(); });
    m_events->onKeys(m_browsers->Dir1(), std::bind(&frmlist::Dir1_KeyDown, this, _1, _2));
    m_events->onKeys(m_lists->lsvMain(), std::bind(&frmlist::lsvMain_KeyDown, this, _1, _2),
                     [this](int KeyAscii) { lsvMain_KeyPress(KeyAscii); });
    m_events->onDblClick(m_lists->lsvMain()->viewport(), [this] { lsvMain_DblClick(); });
    // The empty first handler means that key-downs, Delete among them, have no handler here for
    // the destination list; only the key press is handled, for Return.
    m_events->onKeys(m_lists->trvOutDir(), {},
                     [this](int KeyAscii) { trvOutDir_KeyPress(KeyAscii); });
    m_events->onDblClick(m_lists->trvOutDir()->viewport(), [this] { trvOutDir_DblClick(); });
    m_events->onMouse(m_lists->imgWidth(),
                      std::bind(&frmlist::imgWidth_MouseDown, this, _1, _2, _3, _4),
                      std::bind(&frmlist::imgWidth_MouseMove, this, _1, _2, _3, _4),
                      std::bind(&frmlist::imgWidth_MouseUp, this, _1, _2, _3, _4));
    // The status bar's own layout sizes the panels, which can happen apart from a resize of the
    // window. The geometry already worked out is applied again, not computed anew.
    m_events->onResize(m_panels, [this] { applyGeometry(); });
    attachQuickPreview(this, *m_lists, *m_session, *m_browsers);
    auto *actions = new FileListActions(*m_lists, m_session->files(), this);
    // Passed as a function so that the answer is taken from the destination as it is when asked,
    // not as it was at start-up.
    actions->setWindowsNames([this] { return destination().usesWindowsNames(); });
}

void frmlist::Form_Load()
{
    formLoadGeometry(m_geometry, outerWidth());

    m_lists->setFileColumnWidths(fileListColumnWidths(m_geometry.lsvMain.width));

    m_session->files().setCutMode(FileList::ModeNum);
    // The toolbar is given the mode read back from the file list, so the two agree from the start.
    m_picBar->showCutMode(files().CutMode());

    m_picBar->setPictures(m_ImageList1);

    // Opening texts without numbers; showCounts replaces those of panels 2 and 3 after a command
    // or a change of the lists.
    statusPanel(1)->setText(QStringLiteral("Frondel"));
    statusPanel(2)->setText(QStringLiteral("Sorce files: "));
    statusPanel(3)->setText(QStringLiteral("Destination paths: "));

    // The toolbars and the grouping controls keep their places inside the strip.
    m_picBar->placeControls();

    applyGeometry();
}

double frmlist::outerWidth() const
{
    // The frame is counted in, because the layout rules and the minimum window size are stated for
    // the outer size.
    return Twips::fromPixels(frameGeometry().width());
}

double frmlist::outerHeight() const
{
    return Twips::fromPixels(frameGeometry().height());
}

void frmlist::applyGeometry()
{
    // Computes nothing and leaves m_geometry as it is, so repeating the call is harmless. Whoever
    // changes the geometry must do so before calling it.
    const WindowGeometry &g = m_geometry;
    m_browsers->applyGeometry(g);
    m_picBar->setGeometry(g.picBar.toPixels());
    m_lists->applyGeometry(g);
    m_panels->applyGeometry(g);
}

void frmlist::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmlist::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The window manager reports the frame only once the window is mapped; the outer size the
    // layout rests on changes then without any resize of the window itself.
    if (frameGeometry().size() != m_laidOutFrame)
        Form_Resize();
}

void frmlist::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Restoring a minimized window need not change its size, but it is laid out again.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void frmlist::Form_Resize()
{
    // A minimized window keeps its last geometry. For this reason formResize is told below that
    // the window is not minimized.
    if (isMinimized())
        return;
    // Read from the control on each pass, since formResize takes the status bar's height off the
    // room for the lists.
    m_geometry.stbMainHeight = Twips::fromPixels(m_stbMain->height());
    ResizeResult r = formResize(m_geometry, outerWidth(), outerHeight(), false);
    if (r.setSize) {
        // Set the size back; the nested pass this raises lays the window out at once, and
        // this one goes on with the size as it now is.
        const QSize frame = frameGeometry().size() - size();
        // Rounded up so that the corrected size really reaches the minimum: 5000 / 15 is 333.3,
        // and 334 pixels make 5010 twips. With 333 pixels it would be 4995, and the next pass
        // would ask for a correction again.
        const int minW = int(std::ceil(Twips::MinWindowWidth / Twips::PerPixel));
        const int minH = int(std::ceil(Twips::MinWindowHeight / Twips::PerPixel));
        const int outerW = std::max(frameGeometry().width(), minW);
        const int outerH = std::max(frameGeometry().height(), minH);
        // resize() takes the size without the frame, but the minimum holds for the outer size.
        // With a frame of 2 by 30, an outer 300 by 400 becomes 334 by 400, so the call is
        // resize(332, 370).
        resize(outerW - frame.width(), outerH - frame.height());
        m_geometry.stbMainHeight = Twips::fromPixels(m_stbMain->height());
        // Starts from m_geometry as the nested pass may have left it. setSize is not looked at a
        // second time, so a pass corrects the size at most once and cannot loop.
        r = formResize(m_geometry, outerWidth(), outerHeight(), false);
    }
    m_geometry = r.geometry;
    // Remembered for moveEvent, which lays out again only when the frame's size differs from this;
    // a plain move then costs no layout.
    m_laidOutFrame = frameGeometry().size();
    applyGeometry();
}

void frmlist::closeEvent(QCloseEvent *event)
{
    bool Cancel = false;
    Form_Unload(Cancel);
    if (Cancel)
        event->ignore();
    else
        event->accept();
}

void frmlist::Form_Unload(bool &Cancel)
{
    // Never in the middle of a run: the user is asked whether to stop it; the window closes
    // once it has stopped.
    if (!m_runs->mayClose()) {
        Cancel = true;
        return;
    }
    // Closing the main window ends the program: every other window of it closes too.
    if (m_about)
        m_about->close();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // This window is left out because its own close event is being handled. What close()
        // returns is not examined, so another window that refuses to close does not set Cancel.
        if (w != this && w->isVisible())
            w->close();
    }
}

// --- Commands -----------------------------------------------------------------------------

void frmlist::tbrMain_ButtonClick(QAction *Button)
{
    // The command is chosen by the button's visible text, so changing a caption in the toolbar
    // means changing it here too. A null button or another caption runs no command, but the lines
    // at the end still run.
    const QString caption = Button ? Button->text() : QString();
    if (caption == QLatin1String("Source")) {
        const FileEnumerator &browser = m_browsers->fileBrowser();
        m_session->source(browser.path(), browser.nativePath());
        fileListRebuilt();
    } else if (caption == QLatin1String("Destination")) {
        const QString folder = m_browsers->folderBrowserPath();
        m_session->destination(folder, nativePath(folder));
        destinationListRebuilt();
        // The file list shows destination paths as well, so a new destination changes its rows
        // even though the files are the same.
        m_lists->fileGroupsChanged();
    } else if (caption == QLatin1String("Organizer")) {
        m_runs->organize();
    }

    // The button needs both a source and a destination, which may be chosen in either order. It is
    // only switched on here, never off.
    if (!files().SourcePath().isEmpty() && !destination().DestRoot().isEmpty())
        mainButton(3)->setEnabled(true);
    showCounts();
}

void frmlist::showCounts()
{
    statusPanel(2)->setText(QStringLiteral("Source files: ") + QString::number(files().count()));
    statusPanel(3)->setText(QStringLiteral("Destination paths:") +
                            QString::number(destination().count()));
}

void frmlist::undoLastRun()
{
    m_runs->undo();
}

bool frmlist::runInProgress() const
{
    return m_runs->running();
}

void frmlist::setFileSystem(StoppableFileSystem *fs)
{
    m_runs->setFileSystem(fs);
}

void frmlist::setCancelQuestion(std::function<bool()> ask)
{
    m_runs->setCancelQuestion(std::move(ask));
}

void frmlist::tbrCut_ButtonClick(const QString &key)
{
    // Sets the mode from the key and regroups, whatever the key, once the days it needs are read.
    if (m_dates->beforeSwitch(m_session->files(), key))
        m_session->files().switchMode(key);
    m_picBar->showCutMode(files().CutMode());
    m_lists->fileGroupsChanged();
}

void frmlist::tbrUtil_ButtonClick(const QString &key)
{
    showAboutWindow(m_about, this, *m_shell, key);
}

void frmlist::sldLeft_Click()
{
    m_session->files().regroup();
    m_lists->fileGroupsChanged();
}

void frmlist::fileListRebuilt()
{
    m_lists->fileListRebuilt(File2());
    // On true, the mode and groups shown a moment ago may no longer hold, so the toolbar and the
    // groups are brought up to date once more.
    if (m_dates->afterListing(m_session->files())) {
        m_picBar->showCutMode(files().CutMode());
        m_lists->fileGroupsChanged();
    }
}

void frmlist::destinationListRebuilt()
{
    m_lists->destinationListRebuilt();
}

// --- Status bar and toolbar access --------------------------------------------------------

QLabel *frmlist::statusPanel(int index) const
{
    return m_panels->panel(index);
}

QAction *frmlist::mainButton(int index) const
{
    return m_picBar->mainButton(index);
}

// --- Splitter -----------------------------------------------------------------------------

void frmlist::imgWidth_MouseDown(Qt::MouseButtons, Qt::KeyboardModifiers, double, double)
{
    m_Dragging = true;
    // Moves are measured against this width, kept from the press, and not against the width left
    // by the move before.
    m_DragStartListWidth = dragStartListWidth(m_geometry.lsvMain.width);
}

void frmlist::imgWidth_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, double X, double)
{
    if (!m_Dragging)
        return;
    // The geometry's splitter position stays put during the drag, so X keeps counting from one
    // edge. Moving the splitter along as well would shift that origin and falsify the sum of X and
    // the starting width.
    if (splitterMove(m_geometry, outerWidth(), X, m_DragStartListWidth))
        m_lists->placeLists(m_geometry);
}

void frmlist::imgWidth_MouseUp(Qt::MouseButtons, Qt::KeyboardModifiers, double, double)
{
    m_Dragging = false;
    // Only now does the splitter follow the lists; the full applyGeometry is needed because the
    // panel widths change with it.
    splitterRelease(m_geometry);
    applyGeometry();
}

// --- Browsers -----------------------------------------------------------------------------

void frmlist::Dir1_Change()
{
    m_browsers->followFolderBrowser();
}

void frmlist::Drive1_Change()
{
    const QString drive = m_browsers->drivePath();
    // A drive whose volume is not ready or whose root cannot be read is "device unavailable".
    int Err = 0;
    if (!driveAvailable(drive))
        Err = 68;
    else
        m_browsers->openDriveFolder(drive);
    // Err is still 0 after a successful opening, so the message and the return to the folder's
    // drive follow only a failed check.
    if (Err == 68) {
        m_messages->showMessage(QStringLiteral("The Drive is empty"), QStringLiteral("Oops..."));
        m_browsers->showFolderDrive(); // raises Drive1_Change once more
    }
}

void frmlist::Dir1_KeyDown(int KeyCode, Qt::KeyboardModifiers)
{
    if (KeyCode == vbKeyF5) {
        m_browsers->rereadFolders();
        m_browsers->refreshFileBrowser();
    }
}

void frmlist::File1_DblClick()
{
    const int current = m_browsers->currentFileRow();
    if (current < 0)
        return;
    const FileEnumerator &browser = m_browsers->fileBrowser();
    // The name is passed bare together with its folder, which shellOpen also uses to give the full
    // path if opening fails.
    shellOpen(browser.nativeName(current), browser.nativePath());
}

void frmlist::File1_KeyDown(int KeyCode, Qt::KeyboardModifiers)
{
    if (KeyCode == vbKeyF5) {
        m_browsers->rereadFolders();
        m_browsers->refreshFileBrowser();
    } else if (KeyCode == vbKeyDelete) {
        const FileEnumerator &browser = m_browsers->fileBrowser();
        // The session does the deleting and returns flags for what changed; listsChanged refreshes
        // only the views those flags name.
        listsChanged(m_session->deleteFromFileBrowser(
            *m_shell, browser.path(), browser.nativePath(), m_browsers->selectedFileNames()));
    }
}

// --- The two lists ------------------------------------------------------------------------

void frmlist::DeleteSelectedItems()
{
    listsChanged(
        m_session->deleteSelectedItems(*m_shell, m_lists->selectedFileRows(), fileBrowserPath()));
}

void frmlist::listsChanged(const SortingSession::Changed &changed)
{
    if (changed.browser)
        m_browsers->refreshFileBrowser();
    if (changed.files)
        fileListRebuilt();
    if (changed.destination)
        destinationListRebuilt();
    showCounts();
    // Comes last, so that input arriving during the refresh is dropped too and cannot act on rows
    // that have just changed.
    RunController::dropInputMeanwhile();
}

void frmlist::lsvMain_KeyDown(int KeyCode, Qt::KeyboardModifiers)
{
    if (KeyCode == vbKeyDelete)
        DeleteSelectedItems();
}

void frmlist::lsvMain_KeyPress(int KeyAscii)
{
    if (KeyAscii == vbKeyReturn && files().count() > 0)
        lsvMain_DblClick();
}

void frmlist::lsvMain_DblClick()
{
    if (files().count() == 0)
        return;
    const int i = m_lists->selectedFileRow();
    if (i < 0)
        return;
    // The one index serves for both the name and the folder, so the row must be read before
    // anything reorders the list.
    shellOpen(files().row(i).nativeName, m_session->folderOf(i));
}

void frmlist::shellOpen(const std::filesystem::path &target, const std::filesystem::path &folder)
{
    if (m_shell->ShellExecute(this, QStringLiteral("open"), target, QString(), folder,
                              Shell::SW_SHOWNORMAL))
        return;
    // No message box for this; a short note says why nothing appears.
    const QString path = displayName(target.has_parent_path() ? target : folder / target);
    // For the bare name notes.txt in /data/in the note names /data/in/notes.txt; a target with a
    // parent path is shown as it stands. The note disappears after 6000 milliseconds.
    m_stbMain->showMessage(openFailedNote(m_stbMain, path, m_shell->openFailure()),
                           OpenFailedNoteMs);
}

void frmlist::lsvMain_ColumnClick(int ColumnHeader)
{
    // The pane is handed the sorting as a function and runs it itself, which lets it act both
    // before and after the rows move.
    m_lists->sortFileList([&] { m_session->files().columnClick(ColumnHeader); });
}

void frmlist::trvOutDir_KeyPress(int KeyAscii)
{
    if (KeyAscii == vbKeyReturn && destination().count() > 0)
        trvOutDir_DblClick();
}

void frmlist::trvOutDir_DblClick()
{
    if (destination().count() == 0)
        return;
    const int i = m_lists->selectedDestRow();
    if (i < 0)
        return;
    // The row's name is joined to the destination root: /out and b give /out/b. The folder is then
    // both what is opened and the working folder.
    const std::filesystem::path target =
        destination().destRootNative() / destination().rows()[size_t(i)].nativeName;
    shellOpen(target, target);
}

void frmlist::trvOutDir_ColumnClick(int ColumnHeader)
{
    m_lists->sortDestinationList([&] { m_session->dest().columnClick(ColumnHeader); });
}
