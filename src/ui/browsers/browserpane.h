// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <vector>

class FileBrowserFollower;
class FileBrowserModel;
class FileEnumerator;
class FolderTreeModel;
class QComboBox;
class QIcon;
class QListView;
class QModelIndex;
class QTreeView;
class QWidget;
struct WindowGeometry;

// The drive picker Drive1, the folder browser Dir1 and the file browser File1, chained: the
// picker chooses the drive the folder browser shows, and the file browser lists the folder
// browser's folder.
//
// The pane raises driveChanged() for every new pick in Drive1 and folderChanged() whenever
// Dir1's folder changes, by the user or by a setter; the window's handlers decide what follows
// and call back into the pane. The controls live on the window's canvas, where the window lays
// them out.
class BrowserPane : public QObject
{
    Q_OBJECT
public:
    BrowserPane(QWidget *canvas, const QIcon &folderIcon, QObject *parent = nullptr);

    QComboBox *Drive1() const { return m_Drive1; }
    QTreeView *Dir1() const { return m_Dir1; }
    QListView *File1() const { return m_File1; }
    void applyGeometry(const WindowGeometry &g);

    // Setting the folder browser also shows the folder's drive in the picker without raising
    // driveChanged(); a new folder raises folderChanged().
    void setDriveList(const QStringList &roots);
    // Where the picker reads its list each time it opens (none: the list stays as set).
    void setDriveSource(std::function<QStringList()> source);
    QStringList driveList() const;
    QString drivePath() const;
    bool setFolderBrowserFolder(const QString &path);
    bool setFileBrowserFolder(const QString &path);
    QString folderBrowserPath() const { return m_dir1Path; }
    QString fileBrowserPath() const;

    // What the file browser lists, and the native names of its selected entries in its order.
    const FileEnumerator &fileBrowser() const;
    std::vector<std::filesystem::path> selectedFileNames() const;
    int currentFileRow() const;

    // The steps of the chain. A drive opens at the folder it was left in, as long as that
    // folder is still there, else at its root. showFolderDrive() picks the folder browser's
    // drive again and so raises driveChanged().
    void openDriveFolder(const QString &drive);
    void showFolderDrive();
    void followFolderBrowser();

    // Reading again: the whole folder tree, or the file browser's folder (taken from fresh
    // instead when that is a listing of the same folder just read).
    void rereadFolders();
    void refreshFileBrowser(const FileEnumerator *fresh = nullptr);
    // The folder tree and the file browser stop following changes on disk until the tree is
    // read again.
    void stopWatchingFolders();

signals:
    void driveChanged();
    void folderChanged();

private:
    void pointFolderBrowser(const QString &path);
    void onDir1CurrentChanged();
    QString folderPathOf(const QModelIndex &index) const;

    QComboBox *m_Drive1 = nullptr;
    QTreeView *m_Dir1 = nullptr;
    FolderTreeModel *m_folderModel = nullptr;
    QListView *m_File1 = nullptr;
    FileBrowserModel *m_fileBrowser = nullptr;
    FileBrowserFollower *m_follower = nullptr;

    QString m_dir1Path;   // Dir1's folder in the browsers' form
    QString m_dir1Volume; // the drive Dir1 browses
    std::function<QStringList()> m_driveSource;
    QHash<QString, QString> m_driveFolders; // each drive's last folder, as a drive remembers it
    bool m_settingDir1 = false;
    bool m_keepInSight = false; // the folder was set: scroll to it while the tree fills in
};
