// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QSocketNotifier;

// Tells when the names in a folder change: an entry made, removed or renamed in it, or the
// folder itself removed or moved away (its watch then ends, as QFileSystemWatcher's does).
//
// On Linux it asks the system for those events only. QFileSystemWatcher also asks for the
// changes of the files' attributes, and for that the system first marks every entry of the
// folder it holds in memory, in one go that nothing else can interrupt: for a folder of a
// million files that held the program for a tenth of a second each time a watch began. The
// browsers show names, which those events cover. Elsewhere it is QFileSystemWatcher.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // False when the folder is watched already or cannot be watched.
    bool addPath(const QString &path);
    void removePath(const QString &path);
    void removePaths(const QStringList &paths);
    QStringList directories() const;

signals:
    void directoryChanged(const QString &path);

private:
#ifdef __linux__
    void readEvents();
    void forget(int watch);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_paths; // by watch descriptor
    QHash<QString, int> m_watches;
#else
    QFileSystemWatcher *m_watcher = nullptr;
#endif
};
