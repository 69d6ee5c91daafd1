// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "fileidentity.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;

// Tells when the names in a folder change: an entry made, removed or renamed in it, or the
// folder itself removed or moved away (its watch then ends, as QFileSystemWatcher's does).
// Both browsers follow their folders through it. Folders are given and told by their native
// paths.
//
// On Linux it asks the system for those events only. QFileSystemWatcher also asks for the
// changes of the files' attributes, and for that the system first marks every entry of the
// folder it holds in memory, in one go that nothing else can interrupt: for a folder of a
// million files that held the program for a tenth of a second each time a watch began. The
// browsers show names, which those events cover. Elsewhere it is QFileSystemWatcher.
//
// Polling (the way on Windows, where a change notification holds the folder open and Windows
// then refuses to remove or rename it) looks at each folder's state a few times a second
// instead, without holding it; a folder that goes, or comes back, is told too, and its watch
// goes on.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    static constexpr int PollMs = 400;

    // Watches again every folder watched, the other way.
    void setPolling(bool poll);
    bool polling() const { return m_polling; }

    // False when the folder is watched already or cannot be watched (when polled: only when
    // it is watched already).
    bool addPath(const std::filesystem::path &folder);
    void removePath(const std::filesystem::path &folder);
    void removeAll();
    std::vector<std::filesystem::path> directories() const;

signals:
    void directoryChanged(const std::filesystem::path &folder);

private:
    bool notifyOf(const std::filesystem::path &folder);
    void endNotifying(const QString &key);
    std::vector<std::filesystem::path> notified() const;
    void poll();

    // Where polled: each folder's last state (none when it is not there), by its text.
    struct Polled
    {
        std::filesystem::path folder;
        std::optional<FileIdentity> state;
    };
    QHash<QString, Polled> m_polled;
    QTimer m_pollTimer;
    bool m_polling = false;

#ifdef __linux__
    void readEvents();
    void forget(int watch);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, std::filesystem::path> m_paths; // by watch descriptor
    QHash<QString, int> m_watches;             // by the folder's text
#else
    QFileSystemWatcher *m_watcher = nullptr;
#endif
};
