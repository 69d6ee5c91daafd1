// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/folderwatch.h"

#include "nativepath.h"

namespace {

// A folder's state as polling sees it: its times, size and number, none when it is not there.
std::optional<FileIdentity> stateOf(const std::filesystem::path &folder)
{
    FileIdentity id;
    if (identityOf(folder, id) != 0)
        return std::nullopt;
    return id;
}

} // namespace

void FolderWatch::setPolling(bool poll)
{
    if (poll == m_polling)
        return;
    const std::vector<std::filesystem::path> folders = directories();
    removeAll();
    m_polling = poll;
    for (const std::filesystem::path &folder : folders)
        addPath(folder);
}

bool FolderWatch::addPath(const std::filesystem::path &folder)
{
    if (folder.empty())
        return false;
    if (!m_polling)
        return notifyOf(folder);
    const QString key = displayName(folder);
    if (m_polled.contains(key))
        return false;
    m_polled.insert(key, {folder, stateOf(folder)});
    if (!m_pollTimer.isActive())
        m_pollTimer.start();
    return true;
}

void FolderWatch::removePath(const std::filesystem::path &folder)
{
    const QString key = displayName(folder);
    if (!m_polling) {
        endNotifying(key);
        return;
    }
    m_polled.remove(key);
    if (m_polled.isEmpty())
        m_pollTimer.stop();
}

std::vector<std::filesystem::path> FolderWatch::directories() const
{
    if (!m_polling)
        return notified();
    std::vector<std::filesystem::path> folders;
    for (const Polled &p : m_polled)
        folders.push_back(p.folder);
    return folders;
}

void FolderWatch::removeAll()
{
    for (const std::filesystem::path &folder : directories())
        removePath(folder);
}

// The times of last change to the tenth of a microsecond on Windows, to the nanosecond here;
// the polling coalesces the changes by itself.
void FolderWatch::poll()
{
    std::vector<std::filesystem::path> changed;
    for (Polled &p : m_polled) {
        std::optional<FileIdentity> now = stateOf(p.folder);
        if (now != p.state) {
            p.state = now;
            changed.push_back(p.folder);
        }
    }
    for (const std::filesystem::path &folder : changed)
        emit directoryChanged(folder);
}

#ifdef __linux__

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
    m_pollTimer.setInterval(PollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &FolderWatch::poll);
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

bool FolderWatch::notifyOf(const std::filesystem::path &folder)
{
    const QString key = displayName(folder);
    if (m_fd < 0 || m_watches.contains(key))
        return false;
    const int watch = inotify_add_watch(m_fd, folder.c_str(), NameEvents);
    if (watch < 0)
        return false;
    // The same folder under two names is one watch; the name given last is told.
    if (const auto old = m_paths.constFind(watch); old != m_paths.constEnd())
        m_watches.remove(displayName(*old));
    m_paths.insert(watch, folder);
    m_watches.insert(key, watch);
    return true;
}

void FolderWatch::endNotifying(const QString &key)
{
    const auto it = m_watches.constFind(key);
    if (it == m_watches.constEnd())
        return;
    const int watch = *it;
    forget(watch);
    inotify_rm_watch(m_fd, watch);
}

std::vector<std::filesystem::path> FolderWatch::notified() const
{
    return {m_paths.cbegin(), m_paths.cend()};
}

void FolderWatch::forget(int watch)
{
    const auto it = m_paths.constFind(watch);
    if (it == m_paths.constEnd())
        return;
    m_watches.remove(displayName(*it));
    m_paths.erase(it);
}

// Every folder is told once per read, however many of its names changed.
void FolderWatch::readEvents()
{
    std::vector<std::filesystem::path> changed;
    QSet<int> told;
    auto tell = [&](int watch, const std::filesystem::path &folder) {
        if (!told.contains(watch)) {
            told.insert(watch);
            changed.push_back(folder);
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
                for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it)
                    tell(it.key(), it.value());
                continue;
            }
            const auto it = m_paths.constFind(event.wd);
            if (it == m_paths.constEnd())
                continue;
            tell(event.wd, *it);
            if (event.mask & (SelfEnded | IN_IGNORED)) {
                if (!(event.mask & IN_IGNORED))
                    inotify_rm_watch(m_fd, event.wd);
                forget(event.wd);
            }
        }
    }
    for (const std::filesystem::path &folder : changed)
        emit directoryChanged(folder);
}

#else // not Linux

#include <QFileSystemWatcher>

FolderWatch::FolderWatch(QObject *parent) : QObject(parent)
{
    m_pollTimer.setInterval(PollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &FolderWatch::poll);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString &path) { emit directoryChanged(nativePath(path)); });
#ifdef _WIN32
    // Windows refuses to remove or rename a folder that a change notification holds open,
    // and the folders watched are the ones the user sees: they are polled there instead.
    m_polling = true;
#endif
}

FolderWatch::~FolderWatch() = default;

bool FolderWatch::notifyOf(const std::filesystem::path &folder)
{
    return m_watcher->addPath(displayName(folder));
}

void FolderWatch::endNotifying(const QString &key)
{
    m_watcher->removePath(key);
}

std::vector<std::filesystem::path> FolderWatch::notified() const
{
    std::vector<std::filesystem::path> folders;
    for (const QString &path : m_watcher->directories())
        folders.push_back(nativePath(path));
    return folders;
}

#endif
