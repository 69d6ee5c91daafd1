// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/browserpane.h"

#include "browsers/filebrowserfollower.h"
#include "browsers/filebrowsermodel.h"
#include "browsers/foldertreemodel.h"
#include "drives.h"
#include "filesystem.h"
#include "layout.h"
#include "nativepath.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QListView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTreeView>

// The drive picker reads its list afresh each time it opens, so a volume mounted since shows.
class DrivePicker : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToShow;

    void showPopup() override
    {
        if (aboutToShow)
            aboutToShow();
        QComboBox::showPopup();
    }
};

namespace {

QIcon driveIcon(const QString &root)
{
    if (root == browserForm(QDir::homePath()))
        return QIcon::fromTheme(QStringLiteral("user-home"));
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return QIcon::fromTheme(QStringLiteral("drive-removable-media"));
    return QIcon::fromTheme(QStringLiteral("drive-harddisk"));
}

// A folder in the browsers' form, or an empty string when path names no folder. Asked by
// the native path: a name that is not valid UTF-8 has its exact bytes there only.
QString browserFolder(const QString &path)
{
    const std::filesystem::path native = nativePath(path);
    if (path.isEmpty() || !folderExists(native))
        return QString();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (error)
        return QString();
    return browserForm(displayName(absolute.lexically_normal()));
}

} // namespace

BrowserPane::BrowserPane(QWidget *canvas, const QIcon &folderIcon, QObject *parent)
    : QObject(parent)
{
    auto *picker = new DrivePicker(canvas);
    picker->aboutToShow = [this] {
        if (m_driveSource)
            setDriveList(m_driveSource());
    };
    m_Drive1 = picker;
    m_Drive1->setObjectName(QStringLiteral("Drive1"));
    connect(m_Drive1, &QComboBox::currentIndexChanged, this, &BrowserPane::driveChanged);

    m_folderModel = new FolderTreeModel(this);
    m_folderModel->setFolderIcon(folderIcon);
    m_Dir1 = new QTreeView(canvas);
    m_Dir1->setObjectName(QStringLiteral("Dir1"));
    m_Dir1->setHeaderHidden(true);
    m_Dir1->setUniformRowHeights(true);
    m_Dir1->setAnimated(false);
    m_Dir1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Dir1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Deep folders in a narrow browser: names are shown whole and the view scrolls sideways.
    m_Dir1->setIndentation(10);
    m_Dir1->setTextElideMode(Qt::ElideNone);
    m_Dir1->setModel(m_folderModel);
    m_Dir1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_Dir1->header()->setStretchLastSection(false);
    connect(m_Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &BrowserPane::onDir1CurrentChanged);
    // The open folders are the ones read and watched.
    connect(m_Dir1, &QTreeView::expanded, m_folderModel,
            [this](const QModelIndex &i) { m_folderModel->setExpanded(i, true); });
    connect(m_Dir1, &QTreeView::collapsed, m_folderModel,
            [this](const QModelIndex &i) { m_folderModel->setExpanded(i, false); });
    // The tree fills in the background: keep the current folder in sight while the folders
    // arrive after the folder was set, until the user moves the view. The watcher reports
    // every later change of a folder the same way; those never move a view the user moved.
    // Any folder that fills in above it (an ancestor, or an open sibling) moves it down.
    connect(m_folderModel, &FolderTreeModel::folderListed, this, [this] {
        if (m_keepInSight)
            m_Dir1->scrollTo(m_Dir1->currentIndex());
    });
    // The folder shown went away (or came back): the file browser shows what is there now.
    connect(m_folderModel, &FolderTreeModel::keptGoneChanged, this, [this] {
        if (m_fileBrowser->enumerator().path() == m_dir1Path)
            m_fileBrowser->refresh();
    });
    // Once the user moves around in the tree, the view is theirs: a folder that the watcher
    // re-reads must not scroll it back.
    for (QScrollBar *bar : {m_Dir1->verticalScrollBar(), m_Dir1->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { m_keepInSight = false; });
    for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed})
        connect(m_Dir1, signal, this, [this] {
            if (!m_settingDir1)
                m_keepInSight = false;
        });

    m_fileBrowser = new FileBrowserModel(this);
    m_File1 = new QListView(canvas);
    m_File1->setObjectName(QStringLiteral("File1"));
    m_File1->setModel(m_fileBrowser);
    m_File1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_File1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_File1->setUniformItemSizes(true);
    // The view places its rows in batches between events: placing a million in one go held
    // the window for 50 to 75 ms after the listing came.
    m_File1->setLayoutMode(QListView::Batched);
    m_File1->setBatchSize(20000);
    m_follower = new FileBrowserFollower(m_File1, m_fileBrowser, this);
}

void BrowserPane::applyGeometry(const WindowGeometry &g)
{
    m_Drive1->setGeometry(g.Drive1.toPixels());
    m_Dir1->setGeometry(g.Dir1.toPixels());
    m_File1->setGeometry(g.File1.toPixels());
}

void BrowserPane::setDriveSource(std::function<QStringList()> source)
{
    m_driveSource = std::move(source);
}

void BrowserPane::setDriveList(const QStringList &roots)
{
    QStringList list = roots;
    // The drive the folder browser shows stays listed, even once its volume has gone, so
    // that the picker shows what the browser shows and any other pick is a change.
    if (!m_dir1Volume.isEmpty() && !list.contains(m_dir1Volume))
        list.append(m_dir1Volume);
    const QSignalBlocker block(m_Drive1);
    m_Drive1->clear();
    for (const QString &r : list)
        m_Drive1->addItem(driveIcon(r), r, r);
    const int i = m_Drive1->findData(driveOf(m_dir1Path, list));
    if (i >= 0)
        m_Drive1->setCurrentIndex(i);
}

QStringList BrowserPane::driveList() const
{
    QStringList roots;
    for (int i = 0; i < m_Drive1->count(); ++i)
        roots.append(m_Drive1->itemData(i).toString());
    return roots;
}

QString BrowserPane::drivePath() const
{
    return m_Drive1->currentData().toString();
}

bool BrowserPane::setFolderBrowserFolder(const QString &path)
{
    const QString folder = browserFolder(path);
    if (folder.isEmpty())
        return false;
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

bool BrowserPane::setFileBrowserFolder(const QString &path)
{
    const QString folder = browserFolder(path);
    if (folder.isEmpty())
        return false;
    m_fileBrowser->setPath(nativePath(folder));
    return true;
}

QString BrowserPane::fileBrowserPath() const
{
    return m_fileBrowser->enumerator().path();
}

const FileEnumerator &BrowserPane::fileBrowser() const
{
    return m_fileBrowser->enumerator();
}

std::vector<std::filesystem::path> BrowserPane::selectedFileNames() const
{
    const FileEnumerator &browser = m_fileBrowser->enumerator();
    std::vector<std::filesystem::path> names;
    const QItemSelectionModel *sel = m_File1->selectionModel();
    for (int i = 0; i < browser.count(); ++i) {
        if (sel->isSelected(m_fileBrowser->index(i)))
            names.push_back(browser.nativeName(i));
    }
    return names;
}

int BrowserPane::currentFileRow() const
{
    const QModelIndex current = m_File1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void BrowserPane::openDriveFolder(const QString &drive)
{
    QString folder = m_driveFolders.value(drive, drive);
    if (!folderExists(nativePath(folder)))
        folder = drive;
    // Its drive ready and the folder itself readable.
    if (driveAvailable(folder))
        pointFolderBrowser(folder);
}

void BrowserPane::showFolderDrive()
{
    const int i = m_Drive1->findData(driveOf(m_dir1Path, driveList()));
    if (i >= 0)
        m_Drive1->setCurrentIndex(i);
}

void BrowserPane::followFolderBrowser()
{
    m_fileBrowser->setPath(nativePath(m_dir1Path));
}

void BrowserPane::rereadFolders()
{
    m_folderModel->reread();
    if (m_follower)
        m_follower->resume();
    if (!m_dir1Path.isEmpty())
        pointFolderBrowser(m_dir1Path);
}

void BrowserPane::refreshFileBrowser(const FileEnumerator *fresh)
{
    m_fileBrowser->refresh(fresh);
}

void BrowserPane::stopWatchingFolders()
{
    m_folderModel->stopWatching();
    m_follower->pause();
}

void BrowserPane::pointFolderBrowser(const QString &path)
{
    const QString drive = driveOf(path, driveList());
    {
        // Moving the view is the program's doing; the change is raised once, below.
        const QScopedValueRollback<bool> guard(m_settingDir1, true);
        QModelIndex index;
        if (drive == m_dir1Volume)
            index = m_folderModel->indexOf(path);
        if (!index.isValid()) {
            m_dir1Volume = drive;
            m_folderModel->setRoot(drive.isEmpty() ? path : drive);
            index = m_folderModel->indexOf(path);
        }
        if (index.isValid()) {
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                m_Dir1->expand(p);
            m_Dir1->expand(index);
            m_Dir1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            m_Dir1->scrollTo(index);
        }
        m_folderModel->keep(index);
        m_keepInSight = true;
    }
    if (path != m_dir1Path) {
        m_dir1Path = path;
        m_driveFolders.insert(drive, path);
        emit folderChanged();
    }
}

QString BrowserPane::folderPathOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_dir1Volume;
    return m_folderModel->pathOf(index);
}

void BrowserPane::onDir1CurrentChanged()
{
    if (m_settingDir1)
        return;
    // The user picked the folder in the tree, where it already is in sight.
    m_keepInSight = false;
    const QModelIndex current = m_Dir1->currentIndex();
    const QString path = folderPathOf(current);
    if (path.isEmpty() || path == m_dir1Path)
        return;
    m_folderModel->keep(current);
    m_dir1Path = path;
    m_driveFolders.insert(m_dir1Volume, path);
    emit folderChanged();
}
