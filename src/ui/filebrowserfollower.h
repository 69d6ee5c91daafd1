#pragma once

#include <QObject>

#include <filesystem>

class FileBrowserModel;
class QFileSystemWatcher;
class QListView;
class QTimer;

// Keeps the file browser File1 in step with its folder on disk: a watcher on that one folder,
// and changes coalesced into one re-read at most every few hundred milliseconds, which keeps
// the selection, the current file and the view's place. A folder that does not change costs
// nothing.
class FileBrowserFollower : public QObject
{
    Q_OBJECT
public:
    FileBrowserFollower(QListView *view, FileBrowserModel *model, QObject *parent = nullptr);

    // While paused (a run moves the files), changes are not followed; resume() follows them
    // again from the folder as it is then.
    void pause();
    void resume();

    static constexpr int CoalesceMs = 250;

private:
    void watchModelFolder();
    void reread();

    QListView *m_view = nullptr;
    FileBrowserModel *m_model = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_timer = nullptr;
    std::filesystem::path m_folder;
    bool m_paused = false;
};
