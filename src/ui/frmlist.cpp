#include "frmlist.h"
#include "iconpath.h"

#include "aboutwindow.h"
#include "deletion.h"
#include "destlistmodel.h"
#include "dialogs.h"
#include "drives.h"
#include "filebrowsermodel.h"
#include "filelistmodel.h"
#include "filesystem.h"
#include "messagesink.h"
#include "nativepath.h"
#include "shell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <cmath>
#include <unordered_set>

// The folder browser shows one drive: the drive's root with every folder below it, and the
// folders above the root only as the way down to it.
class FolderBrowserFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setVolume(const QString &root)
    {
        m_volume = root;
        invalidateFilter();
    }
    void setFolderIcon(const QIcon &icon) { m_folderIcon = icon; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && !m_folderIcon.isNull())
            return m_folderIcon;
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    // Names only: no size, type or date columns.
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &) const override
    {
        return sourceColumn == 0;
    }

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        if (m_volume.isEmpty())
            return true;
        const auto *fs = static_cast<const QFileSystemModel *>(sourceModel());
        const QString path = browserForm(
            QDir::toNativeSeparators(fs->filePath(fs->index(sourceRow, 0, sourceParent))));
        return inside(path, m_volume) || inside(m_volume, path);
    }

private:
    static bool inside(const QString &path, const QString &folder)
    {
        return path == folder || path.startsWith(withTrailingSeparator(folder));
    }

    QString m_volume;
    QIcon m_folderIcon;
};

namespace {

const char KeyProperty[] = "key";

int px(double twips)
{
    return qRound(twips / Twips::PerPixel);
}

// The key codes the handlers dispatch on, from the toolkit's keys.
int keyCodeOf(int key)
{
    switch (key) {
    case Qt::Key_Delete:
        return frmlist::vbKeyDelete;
    case Qt::Key_F5:
        return frmlist::vbKeyF5;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return frmlist::vbKeyReturn;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return key;
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return key;
        return 0;
    }
}

// Inactive views show no selection: the highlight takes the background's colours.
void hideInactiveSelection(QWidget *view)
{
    QPalette pal = view->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Inactive, QPalette::Text));
    view->setPalette(pal);
}

QToolBar *makeToolBar(QWidget *parent, const char *name, int iconSize, Qt::ToolButtonStyle style)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setToolButtonStyle(style);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

QAction *addButton(QToolBar *bar, const QString &caption, const QString &key)
{
    QAction *a = bar->addAction(caption);
    a->setProperty(KeyProperty, key);
    a->setToolTip(QString());
    return a;
}

// A toolbar at its place, never smaller than its buttons need.
void placeToolBar(QToolBar *bar, const TwipsRect &r)
{
    const QRect g = r.toPixels();
    const QSize hint = bar->sizeHint();
    bar->setGeometry(g.x(), g.y(), std::max(g.width(), hint.width()),
                     std::max(g.height(), hint.height()));
}

} // namespace

frmlist::frmlist(Shell *shell, MessageSink *messages, QWidget *parent)
    : QMainWindow(parent), m_destination(realFileSystem()), m_geometry(openingGeometry())
{
    // The pictures live in this static library; register them before the first use.
    Q_INIT_RESOURCE(icons);
    setObjectName(QStringLiteral("frmlist"));
    if (!messages) {
        m_ownedMessages = std::make_unique<MessageBoxSink>(this);
        messages = m_ownedMessages.get();
    }
    if (!shell) {
        m_ownedShell = makeDesktopShell(this);
        shell = m_ownedShell.get();
    }
    m_shell = shell;
    m_messages = messages;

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
    resize(px(10710), px(6780));
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    setDriveList(mountedDriveRoots());
    setFolderBrowserFolder(QDir::currentPath());

    Form_Load();
    m_File1->setFocus();
}

frmlist::~frmlist()
{
    // The views read the lists while they close; they go before the lists do.
    delete m_canvas;
    delete m_fileModel;
    delete m_destModel;
}

void frmlist::createControls()
{
    m_canvas = new QWidget(this);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    setCentralWidget(m_canvas);
    m_canvas->installEventFilter(this);

    m_Drive1 = new QComboBox(m_canvas);
    m_Drive1->setObjectName(QStringLiteral("Drive1"));
    connect(m_Drive1, &QComboBox::currentIndexChanged, this, &frmlist::Drive1_Change);

    m_folderFilter = new FolderBrowserFilter(this);
    m_folderFilter->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_Dir1 = new QTreeView(m_canvas);
    m_Dir1->setObjectName(QStringLiteral("Dir1"));
    m_Dir1->setHeaderHidden(true);
    m_Dir1->setUniformRowHeights(true);
    m_Dir1->setAnimated(false);
    m_Dir1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Dir1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Deep folders in a narrow browser: names are shown whole and the view scrolls sideways.
    m_Dir1->setIndentation(10);
    m_Dir1->setTextElideMode(Qt::ElideNone);
    m_folderFilter->setFolderIcon(m_ImageList2[1]);
    m_Dir1->setModel(m_folderFilter);
    m_Dir1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_Dir1->header()->setStretchLastSection(false);
    rebuildFolderModel();
    connect(m_Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmlist::onDir1CurrentChanged);
    m_Dir1->installEventFilter(this);

    m_fileBrowser = new FileBrowserModel(this);
    m_File1 = new QListView(m_canvas);
    m_File1->setObjectName(QStringLiteral("File1"));
    m_File1->setModel(m_fileBrowser);
    m_File1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_File1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_File1->setUniformItemSizes(true);
    m_File1->installEventFilter(this);
    m_File1->viewport()->installEventFilter(this);

    m_picBar = new QFrame(m_canvas);
    m_picBar->setObjectName(QStringLiteral("picBar"));
    m_picBar->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    m_tbrMain = makeToolBar(m_picBar, "tbrMain", 32, Qt::ToolButtonTextUnderIcon);
    m_mainButtons[0] = addButton(m_tbrMain, QStringLiteral("Source"), QStringLiteral("Source"));
    m_mainButtons[1] =
        addButton(m_tbrMain, QStringLiteral("Destination"), QStringLiteral("Destination"));
    m_mainButtons[2] =
        addButton(m_tbrMain, QStringLiteral("Organizer"), QStringLiteral("Move Files"));
    for (QAction *a : m_mainButtons)
        connect(a, &QAction::triggered, this, [this, a] { tbrMain_ButtonClick(a); });

    m_Frame1 = new QGroupBox(m_picBar);
    m_Frame1->setObjectName(QStringLiteral("Frame1"));

    m_tbrCut = makeToolBar(m_Frame1, "tbrCut", 16, Qt::ToolButtonIconOnly);
    for (const QString &key : {QStringLiteral("len"), QStringLiteral("num")}) {
        QAction *a = addButton(m_tbrCut, QString(), key);
        connect(a, &QAction::triggered, this,
                [this, a] { tbrCut_ButtonClick(a->property(KeyProperty).toString()); });
    }

    m_sldLeft = new QSlider(Qt::Horizontal, m_Frame1);
    m_sldLeft->setObjectName(QStringLiteral("sldLeft"));
    m_sldLeft->setRange(0, 8);
    m_sldLeft->setValue(0);
    m_sldLeft->setSingleStep(1);
    m_sldLeft->setPageStep(5);
    m_sldLeft->setTickInterval(1);
    m_sldLeft->setTickPosition(QSlider::TicksBelow);
    // The length is read afresh at every use; only a user's change regroups.
    connect(m_sldLeft, &QSlider::valueChanged, this, [this](int v) { m_files.setLength(v); });
    connect(m_sldLeft, &QSlider::actionTriggered, this, &frmlist::onSliderAction);
    connect(m_sldLeft, &QSlider::sliderReleased, this, &frmlist::sldLeft_Click);

    m_tbrUtil = makeToolBar(m_picBar, "tbrUtil", 32, Qt::ToolButtonTextUnderIcon);
    for (const auto &[caption, key] : {std::pair{QStringLiteral("About"), QStringLiteral("about")},
                                       std::pair{QStringLiteral("Help"), QStringLiteral("help")}}) {
        QAction *a = addButton(m_tbrUtil, caption, key);
        connect(a, &QAction::triggered, this,
                [this, a] { tbrUtil_ButtonClick(a->property(KeyProperty).toString()); });
    }

    m_fileModel = new FileListModel(m_files, this);
    m_lsvMain = new QTreeView(m_canvas);
    m_lsvMain->setObjectName(QStringLiteral("lsvMain"));
    m_lsvMain->setModel(m_fileModel);
    m_lsvMain->setRootIsDecorated(false);
    m_lsvMain->setItemsExpandable(false);
    m_lsvMain->setUniformRowHeights(true);
    m_lsvMain->setAllColumnsShowFocus(true);
    m_lsvMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lsvMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lsvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lsvMain->header()->setStretchLastSection(false);
    m_lsvMain->header()->setSectionsMovable(false);
    m_lsvMain->header()->setSectionsClickable(true);
    m_lsvMain->header()->setSortIndicatorShown(true);
    m_lsvMain->header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_lsvMain->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { lsvMain_ColumnClick(section + 1); });
    hideInactiveSelection(m_lsvMain);
    m_lsvMain->installEventFilter(this);
    m_lsvMain->viewport()->installEventFilter(this);

    // Created before the destination list so that the list lies above it: only the strip
    // between the two lists shows.
    m_imgWidth = new QWidget(m_canvas);
    m_imgWidth->setObjectName(QStringLiteral("imgWidth"));
    m_imgWidth->setCursor(Qt::SizeHorCursor);
    m_imgWidth->setMouseTracking(true);
    m_imgWidth->installEventFilter(this);

    m_destModel = new DestListModel(m_destination, this);
    m_trvOutDir = new QTreeView(m_canvas);
    m_trvOutDir->setObjectName(QStringLiteral("trvOutDir"));
    m_trvOutDir->setModel(m_destModel);
    m_trvOutDir->setToolTip(QStringLiteral("destination paths"));
    m_trvOutDir->setRootIsDecorated(false);
    m_trvOutDir->setItemsExpandable(false);
    m_trvOutDir->setUniformRowHeights(true);
    m_trvOutDir->setAllColumnsShowFocus(true);
    m_trvOutDir->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_trvOutDir->setSelectionMode(QAbstractItemView::SingleSelection);
    m_trvOutDir->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::SelectedClicked);
    // The count column takes what the name column leaves, so its header is never cut.
    m_trvOutDir->header()->setStretchLastSection(true);
    m_trvOutDir->header()->setSectionsMovable(false);
    m_trvOutDir->header()->setSectionsClickable(true);
    m_trvOutDir->header()->setSortIndicatorShown(true);
    m_trvOutDir->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_trvOutDir->header()->resizeSection(0, px(1440));
    m_trvOutDir->header()->resizeSection(1, px(240));
    connect(m_trvOutDir->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { trvOutDir_ColumnClick(section + 1); });
    hideInactiveSelection(m_trvOutDir);
    m_trvOutDir->installEventFilter(this);
    m_trvOutDir->viewport()->installEventFilter(this);

    m_prbMove = new QProgressBar(m_canvas);
    m_prbMove->setObjectName(QStringLiteral("prbMove"));
    m_prbMove->setRange(0, 100);
    m_prbMove->setTextVisible(false);
    m_prbMove->hide();

    m_stbMain = new QStatusBar(this);
    m_stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(m_stbMain);
    auto *strip = new QWidget(m_stbMain);
    strip->setObjectName(QStringLiteral("stbMainPanels"));
    strip->setMinimumSize(0, fontMetrics().height() + 6);
    strip->installEventFilter(this);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(strip);
        panel->setObjectName(QStringLiteral("stbMainPanel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setContentsMargins(3, 0, 3, 0);
        m_panels[i] = panel;
    }
    m_stbMain->addWidget(strip, 1);

    // Focus order: the file browser first.
    setTabOrder(m_File1, m_Drive1);
    setTabOrder(m_Drive1, m_Dir1);
    setTabOrder(m_Dir1, m_trvOutDir);
    setTabOrder(m_trvOutDir, m_lsvMain);
    setTabOrder(m_lsvMain, m_sldLeft);

    // The strip grows when its toolbars need more room than the design height leaves.
    const int frame = m_picBar->frameWidth();
    const int barHeight = std::max(m_tbrMain->sizeHint().height(), m_tbrUtil->sizeHint().height());
    m_geometry.picBar.height =
        std::max(m_geometry.picBar.height, Twips::fromPixels(barHeight + 2 * frame + 4));
}

void frmlist::Form_Load()
{
    formLoadGeometry(m_geometry, outerWidth());

    const ColumnWidths c = fileListColumnWidths(m_geometry.lsvMain.width);
    QHeaderView *h = m_lsvMain->header();
    h->resizeSection(0, px(c.fileName));
    h->resizeSection(1, px(c.path));
    h->resizeSection(2, px(c.destinationPath));

    m_files.setCutMode(FileList::ModeNum);

    QList<QAction *> cut = m_tbrCut->actions();
    cut[0]->setIcon(m_ImageList2[2]);
    cut[1]->setIcon(m_ImageList2[3]);
    m_mainButtons[0]->setIcon(m_ImageList1[4]);
    m_mainButtons[1]->setIcon(m_ImageList1[1]);
    m_mainButtons[2]->setIcon(m_ImageList1[2]);
    QList<QAction *> util = m_tbrUtil->actions();
    util[0]->setIcon(m_ImageList1[0]);
    util[1]->setIcon(m_ImageList1[3]);

    m_panels[0]->setText(QStringLiteral("Frondel"));
    m_panels[1]->setText(QStringLiteral("Sorce files: "));
    m_panels[2]->setText(QStringLiteral("Destination paths: "));

    // The toolbars and the grouping controls keep their places inside the strip.
    placeToolBar(m_tbrMain, {0, 0, 3495, 600});
    m_Frame1->setGeometry(TwipsRect{3480, 0, 1695, 800}.toPixels());
    placeToolBar(m_tbrCut, {360, 120, 1095, 390});
    const QRect slider = TwipsRect{120, 480, 1455, 255}.toPixels();
    m_sldLeft->setGeometry(slider.x(), slider.y(), slider.width(),
                           std::max(slider.height(), m_sldLeft->sizeHint().height()));
    placeToolBar(m_tbrUtil, {5280, 0, 1935, 600});

    applyGeometry();
}

double frmlist::outerWidth() const
{
    return Twips::fromPixels(frameGeometry().width());
}

double frmlist::outerHeight() const
{
    return Twips::fromPixels(frameGeometry().height());
}

void frmlist::applyGeometry()
{
    const WindowGeometry &g = m_geometry;
    m_Drive1->setGeometry(g.Drive1.toPixels());
    m_Dir1->setGeometry(g.Dir1.toPixels());
    m_File1->setGeometry(g.File1.toPixels());
    m_picBar->setGeometry(g.picBar.toPixels());
    m_lsvMain->setGeometry(g.lsvMain.toPixels());
    m_trvOutDir->setGeometry(g.trvOutDir.toPixels());
    m_imgWidth->setGeometry(g.imgWidth.toPixels());

    const int h = m_panels[0]->parentWidget()->height();
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        const double w = i == 0 ? g.panel1Width : i == 1 ? g.panel2Width : g.panel3Width;
        const int wpx = std::max(1, px(w));
        m_panels[i]->setGeometry(x, 0, wpx, h);
        x += wpx + 2;
    }
}

void frmlist::dockProgressBar()
{
    const int h = std::max(1, px(255));
    m_prbMove->setGeometry(0, m_canvas->height() - h, m_canvas->width(), h);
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
    if (isMinimized())
        return;
    m_geometry.stbMainHeight = Twips::fromPixels(m_stbMain->height());
    ResizeResult r = formResize(m_geometry, outerWidth(), outerHeight(), false);
    if (r.setSize) {
        // Set the size back; the nested pass this raises lays the window out at once, and
        // this one goes on with the size as it now is.
        const QSize frame = frameGeometry().size() - size();
        const int minW = int(std::ceil(Twips::MinWindowWidth / Twips::PerPixel));
        const int minH = int(std::ceil(Twips::MinWindowHeight / Twips::PerPixel));
        const int outerW = std::max(frameGeometry().width(), minW);
        const int outerH = std::max(frameGeometry().height(), minH);
        resize(outerW - frame.width(), outerH - frame.height());
        m_geometry.stbMainHeight = Twips::fromPixels(m_stbMain->height());
        r = formResize(m_geometry, outerWidth(), outerHeight(), false);
    }
    m_geometry = r.geometry;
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
    Q_UNUSED(Cancel);
    // Closing the main window ends the program: every other window of it closes too.
    if (m_about)
        m_about->close();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w != this && w->isVisible())
            w->close();
    }
}

bool frmlist::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key an open editor passed on (Enter ending an in-place edit) is not the list's.
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus != watched && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isAncestorOf(focus))
            break;
        // The handlers never take a key from its control.
        const auto *ke = static_cast<QKeyEvent *>(event);
        const int KeyCode = keyCodeOf(ke->key());
        const Qt::KeyboardModifiers Shift = ke->modifiers();
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (watched == m_File1) {
            File1_KeyDown(KeyCode, Shift);
        } else if (watched == m_Dir1) {
            Dir1_KeyDown(KeyCode, Shift);
        } else if (watched == m_lsvMain) {
            lsvMain_KeyDown(KeyCode, Shift);
            if (enter)
                lsvMain_KeyPress(vbKeyReturn);
        } else if (watched == m_trvOutDir) {
            if (enter)
                trvOutDir_KeyPress(vbKeyReturn);
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == m_File1->viewport())
            File1_DblClick();
        else if (watched == m_lsvMain->viewport())
            lsvMain_DblClick();
        else if (watched == m_trvOutDir->viewport())
            trvOutDir_DblClick();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched == m_imgWidth) {
            const auto *me = static_cast<QMouseEvent *>(event);
            const double X = me->position().x() * Twips::PerPixel;
            const double Y = me->position().y() * Twips::PerPixel;
            if (event->type() == QEvent::MouseButtonPress)
                imgWidth_MouseDown(me->button(), me->modifiers(), X, Y);
            else if (event->type() == QEvent::MouseMove)
                imgWidth_MouseMove(me->buttons(), me->modifiers(), X, Y);
            else
                imgWidth_MouseUp(me->button(), me->modifiers(), X, Y);
            return true;
        }
        break;
    case QEvent::Resize:
        if (watched == m_canvas)
            dockProgressBar();
        else if (watched == m_panels[0]->parentWidget())
            applyGeometry();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Commands -----------------------------------------------------------------------------

void frmlist::tbrMain_ButtonClick(QAction *Button)
{
    const QString caption = Button ? Button->text() : QString();
    if (caption == QLatin1String("Source")) {
        const FileEnumerator &browser = m_fileBrowser->enumerator();
        m_files.setSource(browser.path(), browser.nativePath());
        m_File2.setPath(browser.nativePath());
        // An unreadable folder would look like an empty one.
        if (!m_File2.refresh())
            m_messages->showMessage(QStringLiteral("Cannot read the folder %1: %2")
                                        .arg(browser.path(), m_File2.errorString()),
                                    oopsTitle());
        LoadFileList();
    } else if (caption == QLatin1String("Destination")) {
        m_destination.setSorted(false);
        m_destination.SetDestination(m_dir1Path, nativePath(m_dir1Path), *m_messages);
        m_destination.setSortColumn(0);
        m_destination.setSorted(true);
        m_files.MatchSinglesToFolders(m_destination.folderNames());
        destinationListRebuilt();
        m_fileModel->groupsChanged();
    } else if (caption == QLatin1String("Organizer")) {
        OrganizeContext ctx{m_files, m_destination, m_File2, realFileSystem(), *m_messages, this};
        m_progressPaint.invalidate();
        // The folder tree's watcher would re-read every folder the run changes, in a thread
        // of its own, competing with the moves for the folders' locks; the tree is read
        // afresh once the run is over.
        m_folderModel->setOption(QFileSystemModel::DontWatchForChanges, true);
        OrganizeFiles(ctx);
        rebuildFolderModel();
        destinationListRebuilt();
        fileListRebuilt();
    }

    if (!m_files.SourcePath().isEmpty() && !m_destination.DestRoot().isEmpty())
        m_mainButtons[2]->setEnabled(true);
    m_panels[1]->setText(QStringLiteral("Source files: ") + QString::number(m_files.count()));
    m_panels[2]->setText(QStringLiteral("Destination paths:") +
                         QString::number(m_destination.count()));
}

void frmlist::tbrCut_ButtonClick(const QString &key)
{
    // Sets the mode from the key and regroups, whatever the key.
    m_files.switchMode(key);
    m_fileModel->groupsChanged();
}

void frmlist::tbrUtil_ButtonClick(const QString &key)
{
    showAboutWindow(m_about, this, *m_shell, key);
}

void frmlist::sldLeft_Click()
{
    m_files.regroup();
    m_fileModel->groupsChanged();
}

void frmlist::onSliderAction(int action)
{
    // A drag regroups once, at the release; every other action of the user (a key, a click
    // on the groove, the wheel) regroups once with the value it is about to set.
    if (action == QAbstractSlider::SliderNoAction)
        return;
    if (action == QAbstractSlider::SliderMove && m_sldLeft->isSliderDown())
        return;
    m_files.setLength(m_sldLeft->sliderPosition());
    sldLeft_Click();
}

void frmlist::LoadFileList()
{
    m_files.LoadFileList(m_File2.names(), m_File2.natives(), m_File2.path(),
                         m_destination.folderNames());
    fileListRebuilt();
}

void frmlist::fileListRebuilt()
{
    m_fileModel->reload();
    if (m_files.count() > 0) {
        // After a fill the current row is the first one the enumerator listed.
        int row = 0;
        if (m_files.sortState().sorted && m_File2.count() > 0) {
            const std::filesystem::path &first = m_File2.nativeName(0);
            for (int i = 0; i < m_files.count(); ++i) {
                if (m_files.row(i).nativeName == first) {
                    row = i;
                    break;
                }
            }
        }
        m_lsvMain->selectionModel()->setCurrentIndex(m_fileModel->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    }
    updateSortIndicators();
}

void frmlist::destinationListRebuilt()
{
    m_destModel->reload();
    if (m_destination.count() > 0)
        m_trvOutDir->selectionModel()->setCurrentIndex(m_destModel->index(0, 0),
                                                       QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    updateSortIndicators();
}

void frmlist::updateSortIndicators()
{
    const auto show = [](QHeaderView *h, const SortState &s) {
        if (s.sorted)
            h->setSortIndicator(s.column,
                                s.direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        else
            h->setSortIndicator(-1, Qt::AscendingOrder);
    };
    show(m_lsvMain->header(), m_files.sortState());
    show(m_trvOutDir->header(), m_destination.sortState());
}

// --- Organize run progress --------------------------------------------------------------

void frmlist::groupRowsReady()
{
    m_destModel->reload();
    m_trvOutDir->viewport()->repaint();
}

void frmlist::progress(int value, int maximum)
{
    if (m_prbMove->maximum() != maximum)
        m_prbMove->setRange(0, maximum);
    if (m_prbMove->isHidden()) {
        dockProgressBar();
        m_prbMove->show();
        m_progressPaint.invalidate();
    }
    // The run never yields to the event loop, so the bar is seen only when it is painted, at
    // most every 40 ms: it takes the value then. QProgressBar::setValue on every row costs
    // more than the moves themselves (it formats the text and asks the style whether to paint).
    if (!m_progressPaint.isValid() || m_progressPaint.elapsed() >= 40 || value == maximum) {
        m_prbMove->setUpdatesEnabled(false);
        m_prbMove->setValue(value);
        m_prbMove->setUpdatesEnabled(true);
        m_prbMove->repaint();
        m_progressPaint.start();
    }
}

void frmlist::refreshFileBrowser()
{
    m_fileBrowser->refresh();
}

void frmlist::finished()
{
    m_prbMove->setUpdatesEnabled(true);
    m_prbMove->hide();
}

// --- Status bar and toolbar access --------------------------------------------------------

QLabel *frmlist::statusPanel(int index) const
{
    return index >= 1 && index <= 3 ? m_panels[index - 1] : nullptr;
}

QAction *frmlist::mainButton(int index) const
{
    return index >= 1 && index <= 3 ? m_mainButtons[index - 1] : nullptr;
}

// --- Splitter -----------------------------------------------------------------------------

void frmlist::imgWidth_MouseDown(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X,
                                 double Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    m_Dragging = true;
    m_DragStartListWidth = dragStartListWidth(m_geometry.lsvMain.width);
}

void frmlist::imgWidth_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X,
                                 double Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(Y);
    if (!m_Dragging)
        return;
    if (splitterMove(m_geometry, outerWidth(), X, m_DragStartListWidth)) {
        m_lsvMain->setGeometry(m_geometry.lsvMain.toPixels());
        m_trvOutDir->setGeometry(m_geometry.trvOutDir.toPixels());
    }
}

void frmlist::imgWidth_MouseUp(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X,
                               double Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    m_Dragging = false;
    splitterRelease(m_geometry);
    applyGeometry();
}

// --- Browsers -----------------------------------------------------------------------------

void frmlist::setDriveList(const QStringList &roots)
{
    const QSignalBlocker block(m_Drive1);
    m_Drive1->clear();
    for (const QString &r : roots)
        m_Drive1->addItem(QIcon::fromTheme(QStringLiteral("drive-harddisk")), r, r);
    const int i = m_Drive1->findData(driveOf(m_dir1Path, roots));
    if (i >= 0)
        m_Drive1->setCurrentIndex(i);
}

QStringList frmlist::driveList() const
{
    QStringList roots;
    for (int i = 0; i < m_Drive1->count(); ++i)
        roots.append(m_Drive1->itemData(i).toString());
    return roots;
}

QString frmlist::drivePath() const
{
    return m_Drive1->currentData().toString();
}

bool frmlist::setFolderBrowserFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    const QString folder =
        browserForm(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    {
        // The picker shows the folder's drive without moving the folder browser itself.
        const QSignalBlocker block(m_Drive1);
        const int i = m_Drive1->findData(driveOf(folder, driveList()));
        if (i >= 0)
            m_Drive1->setCurrentIndex(i);
    }
    pointFolderBrowser(folder);
    return true;
}

bool frmlist::setFileBrowserFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    const QString folder =
        browserForm(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    m_fileBrowser->setPath(nativePath(folder));
    return true;
}

QString frmlist::fileBrowserPath() const
{
    return m_fileBrowser->enumerator().path();
}

void frmlist::rebuildFolderModel()
{
    // A fresh model reads the folder tree again; the old one is dropped with its cache.
    QFileSystemModel *old = m_folderModel;
    m_folderModel = new QFileSystemModel(this);
    m_folderModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    m_folderModel->setReadOnly(true);
    // The tree fills in the background: keep the current folder in sight while the folders
    // above it arrive, and only then.
    connect(m_folderModel, &QFileSystemModel::directoryLoaded, this, [this](const QString &dir) {
        const QString loaded = browserForm(QDir::toNativeSeparators(dir));
        if (m_dir1Path == loaded || m_dir1Path.startsWith(withTrailingSeparator(loaded)))
            m_Dir1->scrollTo(m_Dir1->currentIndex());
    });
    {
        const QScopedValueRollback<bool> guard(m_settingDir1, true);
        m_folderFilter->setSourceModel(m_folderModel);
        m_folderFilter->sort(0, Qt::AscendingOrder);
    }
    if (old && old != m_folderModel)
        old->deleteLater();
    if (!m_dir1Path.isEmpty()) {
        const QString path = m_dir1Path;
        m_dir1Volume.clear();
        pointFolderBrowser(path);
    }
}

void frmlist::pointFolderBrowser(const QString &path)
{
    const QString drive = driveOf(path, driveList());
    {
        // Moving the view is the program's doing; the change is raised once, below.
        const QScopedValueRollback<bool> guard(m_settingDir1, true);
        if (drive != m_dir1Volume) {
            m_dir1Volume = drive;
            m_folderFilter->setVolume(drive);
            const QString root = drive.isEmpty() ? path : drive;
            const QModelIndex rootIndex =
                m_folderModel->setRootPath(QDir::fromNativeSeparators(root));
            m_Dir1->setRootIndex(m_folderFilter->mapFromSource(rootIndex.parent()));
        }
        const QModelIndex source = m_folderModel->index(QDir::fromNativeSeparators(path));
        const QModelIndex index = m_folderFilter->mapFromSource(source);
        if (index.isValid()) {
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                m_Dir1->expand(p);
            m_Dir1->expand(index);
            m_Dir1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            m_Dir1->scrollTo(index);
        }
    }
    if (path != m_dir1Path) {
        m_dir1Path = path;
        m_driveFolders.insert(drive, path);
        Dir1_Change();
    }
}

QString frmlist::folderPathOf(const QModelIndex &proxyIndex) const
{
    const QModelIndex source = m_folderFilter->mapToSource(proxyIndex);
    if (!source.isValid())
        return m_dir1Volume;
    return browserForm(QDir::toNativeSeparators(m_folderModel->filePath(source)));
}

void frmlist::onDir1CurrentChanged()
{
    if (m_settingDir1)
        return;
    const QString path = folderPathOf(m_Dir1->currentIndex());
    if (path.isEmpty() || path == m_dir1Path)
        return;
    m_dir1Path = path;
    m_driveFolders.insert(m_dir1Volume, path);
    Dir1_Change();
}

void frmlist::Dir1_Change()
{
    m_fileBrowser->setPath(nativePath(m_dir1Path));
}

void frmlist::Drive1_Change()
{
    const QString drive = drivePath();
    // A drive whose volume is not ready or whose root cannot be read is "device unavailable".
    int Err = 0;
    if (!driveAvailable(drive)) {
        Err = 68;
    } else {
        // A drive keeps its own current folder, as long as that folder is still there.
        QString folder = m_driveFolders.value(drive, drive);
        if (!QFileInfo(folder).isDir())
            folder = drive;
        if (QFileInfo(folder).isReadable())
            pointFolderBrowser(folder);
    }
    if (Err == 68) {
        m_messages->showMessage(QStringLiteral("The Drive is empty"), QStringLiteral("Oops..."));
        const int i = m_Drive1->findData(driveOf(m_dir1Path, driveList()));
        if (i >= 0)
            m_Drive1->setCurrentIndex(i); // raises Drive1_Change once more
    }
}

void frmlist::Dir1_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    if (KeyCode == vbKeyF5) {
        rebuildFolderModel();
        m_fileBrowser->refresh();
    }
}

void frmlist::File1_DblClick()
{
    const QModelIndex current = m_File1->currentIndex();
    if (!current.isValid())
        return;
    const FileEnumerator &browser = m_fileBrowser->enumerator();
    m_shell->ShellExecute(this, QStringLiteral("open"), browser.nativeName(current.row()),
                          QString(), browser.nativePath(), Shell::SW_SHOWNORMAL);
}

void frmlist::File1_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    if (KeyCode == vbKeyF5) {
        rebuildFolderModel();
        m_fileBrowser->refresh();
    } else if (KeyCode == vbKeyDelete) {
        const FileEnumerator &browser = m_fileBrowser->enumerator();
        std::vector<std::filesystem::path> names;
        const QItemSelectionModel *sel = m_File1->selectionModel();
        for (int i = 0; i < browser.count(); ++i) {
            if (sel->isSelected(m_fileBrowser->index(i)))
                names.push_back(browser.nativeName(i));
        }
        DeletionContext ctx{m_files, m_File2, m_destination, *m_shell};
        const QString folder = browser.path();
        const std::filesystem::path native = browser.nativePath();
        if (deleteFromFileBrowser(ctx, folder, native, names))
            fileListRebuilt();
        m_fileBrowser->refresh();
    }
}

// --- The two lists ------------------------------------------------------------------------

std::vector<int> frmlist::selectedFileRows() const
{
    std::vector<int> rows;
    const QItemSelection sel = m_lsvMain->selectionModel()->selection();
    for (const QItemSelectionRange &range : sel) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int frmlist::selectedFileRow() const
{
    // The list's selected item: the current row when it is selected, else the first selected.
    const QItemSelectionModel *sel = m_lsvMain->selectionModel();
    const QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row()))
        return current.row();
    const std::vector<int> rows = selectedFileRows();
    return rows.empty() ? -1 : rows.front();
}

int frmlist::selectedDestRow() const
{
    const QItemSelectionModel *sel = m_trvOutDir->selectionModel();
    const QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row()))
        return current.row();
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void frmlist::DeleteSelectedItems()
{
    DeletionContext ctx{m_files, m_File2, m_destination, *m_shell};
    const bool refreshBrowser = ::DeleteSelectedItems(ctx, selectedFileRows(), fileBrowserPath());
    if (refreshBrowser)
        m_fileBrowser->refresh();
    fileListRebuilt();
}

void frmlist::lsvMain_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    if (KeyCode == vbKeyDelete)
        DeleteSelectedItems();
}

void frmlist::lsvMain_KeyPress(int KeyAscii)
{
    if (KeyAscii == vbKeyReturn && m_files.count() > 0)
        lsvMain_DblClick();
}

void frmlist::lsvMain_DblClick()
{
    if (m_files.count() == 0)
        return;
    const int i = selectedFileRow();
    if (i < 0)
        return;
    const FileRow &row = m_files.row(i);
    // The working folder is the row's path column, kept native when it is the source folder.
    std::filesystem::path folder = nativePath(row.path);
    const std::filesystem::path source = browserForm(m_files.sourceNativePath());
    if (!source.empty() && displayName(source) == row.path)
        folder = source;
    m_shell->ShellExecute(this, QStringLiteral("open"), row.nativeName, QString(), folder,
                          Shell::SW_SHOWNORMAL);
}

void frmlist::lsvMain_ColumnClick(int ColumnHeader)
{
    // The selection follows its rows through the new order.
    std::unordered_set<std::filesystem::path::string_type> selected;
    for (int r : selectedFileRows())
        selected.insert(m_files.row(r).nativeName.native());
    const int currentRow = m_lsvMain->currentIndex().row();
    const std::filesystem::path current =
        currentRow >= 0 ? m_files.row(currentRow).nativeName : std::filesystem::path();

    m_files.columnClick(ColumnHeader);
    m_fileModel->reload();

    QItemSelection sel;
    int first = -1;
    int newCurrent = -1;
    for (int r = 0; r <= m_files.count(); ++r) {
        const bool in = r < m_files.count() && selected.count(m_files.row(r).nativeName.native());
        if (r < m_files.count() && currentRow >= 0 && m_files.row(r).nativeName == current)
            newCurrent = r;
        if (in && first < 0)
            first = r;
        if (!in && first >= 0) {
            sel.select(m_fileModel->index(first, 0), m_fileModel->index(r - 1, 2));
            first = -1;
        }
    }
    QItemSelectionModel *model = m_lsvMain->selectionModel();
    if (newCurrent >= 0)
        model->setCurrentIndex(m_fileModel->index(newCurrent, 0), QItemSelectionModel::NoUpdate);
    model->select(sel, QItemSelectionModel::ClearAndSelect);
    updateSortIndicators();
}

void frmlist::trvOutDir_KeyPress(int KeyAscii)
{
    if (KeyAscii == vbKeyReturn && m_destination.count() > 0)
        trvOutDir_DblClick();
}

void frmlist::trvOutDir_DblClick()
{
    if (m_destination.count() == 0)
        return;
    const int i = selectedDestRow();
    if (i < 0)
        return;
    const std::filesystem::path target =
        m_destination.destRootNative() / m_destination.rows()[size_t(i)].nativeName;
    m_shell->ShellExecute(this, QStringLiteral("open"), target, QString(), target,
                          Shell::SW_SHOWNORMAL);
}

void frmlist::trvOutDir_ColumnClick(int ColumnHeader)
{
    const int i = selectedDestRow();
    const std::filesystem::path current =
        i >= 0 ? m_destination.rows()[size_t(i)].nativeName : std::filesystem::path();
    m_destination.columnClick(ColumnHeader);
    m_destModel->reload();
    for (int r = 0; i >= 0 && r < m_destination.count(); ++r) {
        if (m_destination.rows()[size_t(r)].nativeName == current) {
            m_trvOutDir->selectionModel()->setCurrentIndex(m_destModel->index(r, 0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
            break;
        }
    }
    updateSortIndicators();
}
