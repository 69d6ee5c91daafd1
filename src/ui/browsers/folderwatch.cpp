// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/folderwatch.h"

#ifdef __linux__

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Names only: no attribute, content or access events, which are the ones the system reports
// on a folder's files and marks them all for.
constexpr std::uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t SelfEnded = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

} // namespace

FolderWatch::FolderWatch(QObject *parent) : QObject(parent)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        close(m_fd); // ends every watch
}

bool FolderWatch::addPath(const QString &path)
{
    if (m_fd < 0 || path.isEmpty() || m_watches.contains(path))
        return false;
    const int watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), NameEvents);
    if (watch < 0)
        return false;
    // The same folder under two names is one watch; the name given last is told.
    if (const auto old = m_paths.constFind(watch); old != m_paths.constEnd())
        m_watches.remove(*old);
    m_paths.insert(watch, path);
    m_watches.insert(path, watch);
    return true;
}

void FolderWatch::removePath(const QString &path)
{
    const auto it = m_watches.constFind(path);
    if (it == m_watches.constEnd())
        return;
    const int watch = *it;
    forget(watch);
    inotify_rm_watch(m_fd, watch);
}

void FolderWatch::removePaths(const QStringList &paths)
{
    for (const QString &path : paths)
        removePath(path);
}

QStringList FolderWatch::directories() const
{
    return m_watches.keys();
}

void FolderWatch::forget(int watch)
{
    const auto it = m_paths.constFind(watch);
    if (it == m_paths.constEnd())
        return;
    m_watches.remove(*it);
    m_paths.erase(it);
}

// Every folder is told once per read, however many of its names changed.
void FolderWatch::readEvents()
{
    QStringList changed;
    QSet<QString> told;
    auto tell = [&](const QString &path) {
        if (!told.contains(path)) {
            told.insert(path);
            changed.append(path);
        }
    };
    alignas(inotify_event) std::array<char, 16 * 1024> buffer;
    for (;;) {
        const ssize_t n = read(m_fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            at += ssize_t(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: any folder may have changed.
                for (const QString &path : std::as_const(m_paths))
                    tell(path);
                continue;
            }
            const QString path = m_paths.value(event.wd);
            if (path.isEmpty())
                continue;
            tell(path);
            if (event.mask & (SelfEnded | IN_IGNORED)) {
                if (!(event.mask & IN_IGNORED))
                    inotify_rm_watch(m_fd, event.wd);
                forget(event.wd);
            }
        }
    }
    for (const QString &path : changed)
        emit directoryChanged(path);
}

#else // not Linux

#include <QFileSystemWatcher>

FolderWatch::FolderWatch(QObject *parent) : QObject(parent)
{
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::directoryChanged);
}

FolderWatch::~FolderWatch() = default;

bool FolderWatch::addPath(const QString &path)
{
    return m_watcher->addPath(path);
}

void FolderWatch::removePath(const QString &path)
{
    m_watcher->removePath(path);
}

void FolderWatch::removePaths(const QStringList &paths)
{
    if (!paths.isEmpty())
        m_watcher->removePaths(paths);
}

QStringList FolderWatch::directories() const
{
    return m_watcher->directories();
}

#endif
