// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

class FileBrowserModel;
class FolderWatch;
class QListView;
class QTimer;

// Keeps the file browser File1 in step with its folder on disk: a watcher on that one folder,
// and changes coalesced into one re-read at most every few hundred milliseconds, which keeps
// the selection, the current file and the view's place (the rows found again by the model's
// listing thread, so that the window's thread only moves the selection's ranges). A folder
// that does not change costs nothing. The re-read comes in on the window's thread when the model
// has it; changes seen while it is read start one more. On Windows the folder is polled (see
// FolderWatch).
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
    void watch();
    void unwatch();
    void changed();
    void reread();
    void keepPlace();
    void restorePlace();
    void scrollBackTo(int value);

    QListView *m_view = nullptr;
    FileBrowserModel *m_model = nullptr;
    FolderWatch *m_watcher = nullptr;
    QTimer *m_timer = nullptr;
    std::filesystem::path m_folder;
    bool m_paused = false;
    bool m_changedMeanwhile = false; // while a listing was on its way

    // Where the view stood when the rows of its re-read came in, in the rows shown before.
    struct Place
    {
        bool wanted = false; // a re-read of ours is on its way
        bool taken = false;
        std::filesystem::path folder;
        std::vector<std::pair<int, int>> selected; // first and last row of each range
        int current = -1;
        int scrolled = 0;
    };
    Place m_place;
    int m_scrollBackTo = -1; // a place beyond the rows laid out so far
};
