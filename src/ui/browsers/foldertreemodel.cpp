// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/foldertreemodel.h"
#include "readablecolours.h"

#include "browsers/folderwatch.h"
#include "filesystem.h"
#include "nativepath.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

constexpr int ChangePauseMs = 250; // changes that come within this pause are read at once
constexpr qint64 RecentAskMs = 50; // a listing asked for this little before a watch began

// Names as the disk tells them apart: Windows' file systems ignore letter case, so a folder
// given as "users" is the one the listing calls "Users".
QString matchKey(const QString &name)
{
#ifdef _WIN32
    return name.toCaseFolded();
#else
    return name;
#endif
}

} // namespace

struct FolderTreeModel::Node
{
    Node *parent = nullptr;
    int row = 0;
    QString name;    // for the top row: its text
    fs::path native; // the native name in the parent; for the top row the whole path
    std::vector<std::unique_ptr<Node>> children;
    bool listed = false;   // read at least once
    bool stale = false;    // to be read again when next expanded
    bool inFlight = false; // a listing is on its way
    bool relist = false;   // changed while a listing was on its way
    bool expanded = false;
    bool watched = false;
    bool gone = false;
    quint64 ticket = 0;
    qint64 askedAt = 0; // when the listing on its way was asked for (the model's clock)
};

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent),
      m_lister(this, [this](quint64 ticket, SubfolderListing &listing) { listed(ticket, listing); })
{
    m_clock.start();
    m_watcher = new FolderWatch(this);
    connect(m_watcher, &FolderWatch::directoryChanged, this, &FolderTreeModel::onDirectoryChanged);
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(ChangePauseMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &FolderTreeModel::readChanged);
}

void FolderTreeModel::setPolling(bool poll)
{
    m_watcher->setPolling(poll);
}

FolderTreeModel::~FolderTreeModel() = default;

void FolderTreeModel::setFolderIcon(const QIcon &icon)
{
    m_folderIcon = icon;
    m_goneIcon = QIcon();
    for (const QSize &size : icon.availableSizes())
        m_goneIcon.addPixmap(icon.pixmap(size, QIcon::Disabled));
}

void FolderTreeModel::setRoot(const QString &root)
{
    beginResetModel();
    m_watcher->removeAll();
    m_watched.clear();
    m_changed.clear();
    m_pending.clear();
    m_kept = nullptr;
    m_keptGone = false;
    m_rootPath = browserForm(root);
    m_top = std::make_unique<Node>();
    m_top->native = nativePath(m_rootPath);
    const bool isRoot = m_rootPath.endsWith(QDir::separator());
    m_top->name = isRoot ? m_rootPath : displayName(m_top->native.filename());
    endResetModel();
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOfNode(const Node *node) const
{
    return node ? createIndex(node->row, 0, const_cast<Node *>(node)) : QModelIndex();
}

QString FolderTreeModel::pathOfNode(const Node *node) const
{
    if (!node)
        return QString();
    if (!node->parent)
        return m_rootPath;
    return withTrailingSeparator(pathOfNode(node->parent)) + node->name;
}

fs::path FolderTreeModel::nativeOfNode(const Node *node) const
{
    return node->parent ? nativeOfNode(node->parent) / node->native : node->native;
}

bool FolderTreeModel::onKeptChain(const Node *node) const
{
    for (const Node *n = m_kept; n; n = n->parent) {
        if (n == node)
            return true;
    }
    return false;
}

bool FolderTreeModel::goneNode(const Node *node) const
{
    for (; node; node = node->parent) {
        if (node->gone)
            return true;
    }
    return false;
}

FolderTreeModel::Node *FolderTreeModel::child(Node *parent, const QString &name) const
{
    const QString key = matchKey(name);
    for (const auto &c : parent->children) {
        if (matchKey(c->name) == key)
            return c.get();
    }
    return nullptr;
}

QModelIndex FolderTreeModel::indexOf(const QString &path)
{
    if (!m_top)
        return {};
    const QString folder = browserForm(path);
    if (QString::compare(folder, m_rootPath, Qt::CaseSensitive) == 0)
        return indexOfNode(m_top.get());
    const QString prefix = withTrailingSeparator(m_rootPath);
#ifdef _WIN32
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (!folder.startsWith(prefix, cs))
        return {};
    Node *node = m_top.get();
    const QStringList parts =
        folder.mid(prefix.size()).split(QDir::separator(), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        Node *next = child(node, part);
        if (!next) {
            // On the way to a folder whose parent is not read yet: its listing adds the rest.
            auto made = std::make_unique<Node>();
            made->name = part;
            made->native = nativePath(part);
            next = made.get();
            const auto at = std::partition_point(
                node->children.begin(), node->children.end(),
                [&part](const std::unique_ptr<Node> &c) { return lessFolderName(c->name, part); });
            std::vector<std::unique_ptr<Node>> one;
            one.push_back(std::move(made));
            insertChildren(node, size_t(at - node->children.begin()), std::move(one));
        }
        node = next;
    }
    return indexOfNode(node);
}

QString FolderTreeModel::pathOf(const QModelIndex &index) const
{
    return pathOfNode(nodeOf(index));
}

bool FolderTreeModel::gone(const QModelIndex &index) const
{
    return goneNode(nodeOf(index));
}

void FolderTreeModel::insertChildren(Node *parent, size_t at,
                                     std::vector<std::unique_ptr<Node>> nodes)
{
    if (nodes.empty())
        return;
    beginInsertRows(indexOfNode(parent), int(at), int(at + nodes.size() - 1));
    for (auto &n : nodes)
        n->parent = parent;
    parent->children.insert(parent->children.begin() + std::ptrdiff_t(at),
                            std::make_move_iterator(nodes.begin()),
                            std::make_move_iterator(nodes.end()));
    for (size_t i = at; i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    endInsertRows();
}

void FolderTreeModel::removeChild(Node *parent, size_t at)
{
    beginRemoveRows(indexOfNode(parent), int(at), int(at));
    forget(parent->children[at].get());
    parent->children.erase(parent->children.begin() + std::ptrdiff_t(at));
    for (size_t i = at; i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    endRemoveRows();
}

// Drops what refers to a node about to be deleted, and to the nodes below it.
void FolderTreeModel::forget(Node *node)
{
    for (const auto &c : node->children)
        forget(c.get());
    if (node->inFlight)
        m_pending.remove(node->ticket);
    if (node->watched)
        watch(node, false);
    if (onKeptChain(node))
        m_kept = nullptr;
}

void FolderTreeModel::setGone(Node *node, bool gone)
{
    if (node->gone == gone)
        return;
    node->gone = gone;
    if (!gone && node->expanded) {
        // Back: the watch of the folder that went is gone with it, and what it holds may
        // have changed meanwhile.
        if (node->watched)
            watch(node, false);
        watch(node, true);
        requestListing(node);
    }
    // The rows below it show gone too; those on the way to the kept folder are the ones in
    // sight.
    for (Node *n = m_kept; n; n = n->parent) {
        const QModelIndex i = indexOfNode(n);
        emit dataChanged(i, i);
        if (n == node)
            break;
    }
    const QModelIndex i = indexOfNode(node);
    emit dataChanged(i, i);
}

void FolderTreeModel::checkKeptGone()
{
    const bool now = m_kept && goneNode(m_kept);
    if (now != m_keptGone) {
        m_keptGone = now;
        emit keptGoneChanged(now);
    }
}

void FolderTreeModel::keep(const QModelIndex &index)
{
    Node *old = m_kept;
    m_kept = nodeOf(index);
    if (old && old != m_kept)
        pruneGone(old);
    checkKeptGone();
}

QModelIndex FolderTreeModel::kept() const
{
    return indexOfNode(m_kept);
}

// The gone rows that were kept for a folder no longer kept go; the highest of them takes the
// rest with it.
void FolderTreeModel::pruneGone(Node *oldKept)
{
    Node *highest = nullptr;
    for (Node *n = oldKept; n && n->parent; n = n->parent) {
        if (n->gone && !onKeptChain(n))
            highest = n;
    }
    if (highest)
        removeChild(highest->parent, size_t(highest->row));
}

void FolderTreeModel::fetch(Node *node)
{
    if ((!node->listed || node->stale) && !node->inFlight)
        requestListing(node);
}

void FolderTreeModel::requestListing(Node *node)
{
    if (node->inFlight) {
        node->relist = true;
        return;
    }
    node->inFlight = true;
    node->stale = false;
    node->relist = false;
    node->ticket = m_lister.list(nativeOfNode(node));
    node->askedAt = m_clock.elapsed();
    m_pending.insert(node->ticket, node);
}

void FolderTreeModel::listed(quint64 ticket, SubfolderListing &listing)
{
    Node *node = m_pending.take(ticket);
    if (!node)
        return; // the folder's row went meanwhile, or the tree was rooted elsewhere
    node->inFlight = false;
    node->listed = true;
    if (listing.failed) {
        if (folderExists(nativeOfNode(node))) {
            listing.entries.clear();
            merge(node, listing); // there, but it cannot be read: nothing below it to show
        } else if (node->parent) {
            requestListing(node->parent); // gone: the parent's listing tells
        } else {
            setGone(node, true);
        }
    } else {
        if (!node->parent)
            setGone(node, false);
        merge(node, listing);
    }
    checkKeptGone();
    emit folderListed(indexOfNode(node));
    if (node->relist)
        requestListing(node);
}

// Brings a folder's rows in line with its fresh listing: rows that went are removed (those
// on the way to the kept folder are marked gone instead), new ones inserted, each run of new
// rows at once, and the rows that stay are left as they are, with what is open below them.
void FolderTreeModel::merge(Node *node, SubfolderListing &fresh)
{
    QSet<QString> freshKeys;
    freshKeys.reserve(qsizetype(fresh.entries.size()));
    for (const SubfolderListing::Entry &e : fresh.entries)
        freshKeys.insert(matchKey(e.name));
    for (size_t i = node->children.size(); i-- > 0;) {
        Node *c = node->children[i].get();
        if (freshKeys.contains(matchKey(c->name))) {
            setGone(c, false);
        } else if (onKeptChain(c)) {
            setGone(c, true);
        } else {
            removeChild(node, i);
        }
    }

    // The rows left are in order and every one of them is either in the listing or gone, so
    // one walk through both finds where each new row goes.
    QHash<QString, Node *> existing;
    for (const auto &c : node->children)
        existing.insert(matchKey(c->name), c.get());
    size_t at = 0;
    std::vector<std::unique_ptr<Node>> run;
    auto flush = [&] {
        const size_t n = run.size();
        insertChildren(node, at, std::move(run));
        run.clear();
        at += n;
    };
    for (SubfolderListing::Entry &e : fresh.entries) {
        // Gone rows that sort before this name keep their place.
        while (at < node->children.size() && node->children[at]->gone &&
               lessFolderName(node->children[at]->name, e.name)) {
            flush();
            ++at;
        }
        if (existing.contains(matchKey(e.name))) {
            flush();
            ++at;
            continue;
        }
        auto made = std::make_unique<Node>();
        made->name = std::move(e.name);
        made->native = std::move(e.native);
        run.push_back(std::move(made));
    }
    flush();
}

void FolderTreeModel::watch(Node *node, bool on)
{
    if (on == node->watched || (on && !m_watching))
        return;
    const fs::path folder = nativeOfNode(node);
    if (on) {
        if (!m_watcher->addPath(folder))
            return; // gone, or not to be watched here: the parent's listing still tells
        m_watched.insert(displayName(folder), node);
    } else {
        m_watcher->removePath(folder);
        m_watched.remove(displayName(folder));
    }
    node->watched = on;
}

void FolderTreeModel::setExpanded(const QModelIndex &index, bool expanded)
{
    Node *node = nodeOf(index);
    if (!node)
        return;
    node->expanded = expanded;
    if (expanded) {
        // Read while no one watched it: what changed since was not seen. A view fetches a
        // folder just before it tells that it expanded it; a listing asked for earlier than
        // that may have read the folder before the watch began.
        if (!node->watched) {
            if (node->inFlight && m_clock.elapsed() - node->askedAt > RecentAskMs)
                node->relist = true;
            else if (node->listed)
                node->stale = true;
        }
        fetch(node);
        watch(node, true);
    } else {
        watch(node, false);
        if (node->listed)
            node->stale = true;
    }
}

void FolderTreeModel::onDirectoryChanged(const fs::path &folder)
{
    m_changed.insert(displayName(folder));
    if (!m_changeTimer.isActive())
        m_changeTimer.start();
}

void FolderTreeModel::readChanged()
{
    const QSet<QString> changed = std::exchange(m_changed, {});
    for (const QString &path : changed) {
        if (Node *node = m_watched.value(path))
            requestListing(node);
    }
}

void FolderTreeModel::reread()
{
    m_watching = true;
    if (!m_top)
        return;
    std::vector<Node *> work{m_top.get()};
    while (!work.empty()) {
        Node *node = work.back();
        work.pop_back();
        for (const auto &c : node->children)
            work.push_back(c.get());
        if (node->expanded) {
            requestListing(node);
            watch(node, true);
        } else if (node->listed) {
            node->stale = true;
        }
    }
}

void FolderTreeModel::stopWatching()
{
    m_watching = false;
    m_changeTimer.stop();
    m_changed.clear();
    m_watcher->removeAll();
    for (Node *node : std::as_const(m_watched))
        node->watched = false;
    m_watched.clear();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && m_top ? indexOfNode(m_top.get()) : QModelIndex();
    const Node *p = nodeOf(parent);
    if (size_t(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOfNode(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_top ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return bool(m_top);
    const Node *node = nodeOf(parent);
    // A folder not read yet may hold folders; reading every folder in sight to find out
    // would cost a listing each.
    return !node->children.empty() || (!node->listed && !goneNode(node));
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return goneNode(node) ? tr("%1 (gone)").arg(shownText(node->name)) : shownText(node->name);
    case Qt::ToolTipRole:
        return goneNode(node) ? tr("%1 is no longer there").arg(shownText(pathOfNode(node)))
                              : shownText(pathOfNode(node));
    case Qt::DecorationRole:
        return goneNode(node) && !m_goneIcon.isNull() ? m_goneIcon : m_folderIcon;
    case Qt::ForegroundRole:
        if (goneNode(node))
            return ReadableColours::gone(QGuiApplication::palette());
        return {};
    case Qt::FontRole:
        if (goneNode(node)) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && (!node->listed || node->stale) && !node->inFlight;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (Node *node = nodeOf(parent))
        fetch(node);
}
