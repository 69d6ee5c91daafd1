// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "organizer.h"

#include "destination.h"
#include "fileidentity.h"
#include "filelist.h"
#include "filesystem.h"
#include "linkrepair.h"
#include "messagesink.h"
#include "movebatch.h"
#include "nameclash.h"
#include "nativepath.h"
#include "runjournal.h"
#include "sortingsession.h"
#include "windowsnames.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

bool isGroupFolderName(const QString &group)
{
    if (group.isEmpty() || group == QLatin1String(".") || group == QLatin1String(".."))
        return false;
    for (const QChar c : group) {
        if (c == u'/' || c == QDir::separator() || c.isNull())
            return false;
#ifdef Q_OS_WIN
        if (c == u':') // "C:" would name a drive
            return false;
#endif
    }
    return true;
}

// The folder a group's files go to, decided once per group for the whole run.
struct OrganizeRun::Group
{
    fs::path native;                 // the group folder
    QString error;                   // why no file can go there; empty when it is ready
    bool created = false;            // this run made it
    bool received = false;           // a file of the run is in it
    std::uint32_t journalFolder = 0; // its index in the journal
};

struct OrganizeRun::State
{
    // Groups by their key: on a disk that ignores case, groups that differ in case only are
    // one folder.
    QHash<QString, Group> groups;
    // Every check and rename is taken relative to the source folder and the group folder,
    // both held open; a folder that cannot be held is taken by its path.
    HeldFolder sourceFolder;
    RecentFolders groupFolders;
    // Rows of one group mostly come together: the folder is looked up only when it changes.
    const QString *lastGroup = nullptr;
    Group *group = nullptr;
    const HeldFolder *groupFolder = nullptr;
    // The row in hand and its group: a move on one file system is final at once.
    std::size_t rowInHand = std::size_t(-1);
    std::vector<char> moved;
    std::vector<std::size_t> movedLinks;
    // The texts of the links in the batches, by row, as they were at the source: a copy
    // across file systems gets another text, the run's repair another again.
    std::map<std::size_t, fs::path> linkTexts;
    // Files whose name was taken, told apart, by row: the batch tells copies late.
    std::vector<std::pair<std::size_t, NameClash>> identical;
    std::vector<std::pair<std::size_t, NameClash>> different;
    FoldedNames foldedNames;
    // The last row whose file goes into each group's folder, by the folder's key; made when
    // a batch first ends with copies waiting.
    QHash<QString, int> lastRowOfFolder;
};

namespace {

QString refusalText()
{
    return QStringLiteral("No Out put directory") + QChar(13) +
           QStringLiteral("or No file in list");
}

QString groupKey(const QString &group, Qt::CaseSensitivity cs)
{
    return cs == Qt::CaseSensitive ? group : group.toCaseFolded();
}

// The name the disk stores a group's folder under, which groups that trim alike share.
QString storedFolderName(const QString &group, const Destination &dest)
{
    return dest.usesWindowsNames() ? windowsStoredName(group) : group;
}

// Makes a group's folder, or takes the one that is there.
void makeGroupFolder(FileSystem &fsys, const QString &group, fs::path folder, QString &error,
                     bool &created)
{
    // Most groups of a run get a new folder: made first, looked at only when something is
    // there already (the listing's folder, or one another program made meanwhile).
    QString reason;
    created = fsys.createFolder(folder, &reason);
    if (created)
        return;
    // A link to a folder takes the files, as the listing shows it as a group folder.
    switch (folderKind(fsys, folder)) {
    case FileSystem::EntryKind::Folder:
        // Copies a killed run left half made are of no use to anyone.
        MoveBatch::removeStaleTemporaries(fsys, folder);
        break;
    case FileSystem::EntryKind::None:
        error = QStringLiteral("folder \"%1\" can not be created: %2").arg(group, reason);
        break;
    default:
        error = QStringLiteral("folder \"%1\" can not be created: a file of that name is in "
                               "the way")
                    .arg(group);
        break;
    }
}

// Which folder is at a path, for an undo to tell it from one put there later.
RunJournal::Proof folderProof(const fs::path &folder)
{
    RunJournal::Proof proof;
    FileIdentity id;
    if (identityOf(folder, id) == 0)
        proof = identityProof(id);
    return proof;
}

} // namespace

QString groupNameRefusal(const QString &group, bool windowsNames)
{
    if (!isGroupFolderName(group))
        return QStringLiteral("\"%1\" is not a folder name").arg(group);
    // Such a disk would take the name, but Windows could not open the folder later; a name
    // Windows stores trimmed ("Holiday " as "Holiday") has its folder under that name.
    if (windowsNames && windowsFolderNameProblem(group) != WindowsNameProblem::None)
        return windowsFolderNameRefusal(group);
    return {};
}

OrganizeRun::OrganizeRun(SortingSession &session, FileSystem &fs, OrganizeObserver *observer)
    : MoveRun(session, fs, observer, OrganizeReport::Kind::Organize),
      m_state(std::make_unique<State>())
{}

OrganizeRun::~OrganizeRun() = default;

int OrganizeRun::count() const
{
    return m_session.files().count();
}

QString OrganizeRun::fileName(int row) const
{
    return m_session.files().row(row).fileName;
}

// The refusal, or one destination row per run of equal groups in list order. Rows of the
// empty group get none: their files stay where they are.
bool OrganizeRun::begin()
{
    Destination &dest = m_session.dest();
    const std::vector<FileRow> &rows = m_session.files().rows();
    // Usable when it was chosen, but another program may since have removed the root or put
    // a file in its place: a run into it would fail file by file.
    if (dest.DestRoot().isEmpty() || !dest.usable() || rows.empty() ||
        folderKind(m_fs, dest.destRootNative()) != FileSystem::EntryKind::Folder) {
        m_session.messages().showMessage(refusalText(), oopsTitle());
        m_report.refused = true;
        return false;
    }
    if (!m_session.history().startJournal(m_session.files().sourceNativePath())) {
        m_report.refused = true;
        return false;
    }

    dest.clear();
    // Appended unsorted and sorted once: the same order as placing each row as it comes, but
    // not quadratic when single files break the groups into many runs.
    const SortState sort = dest.sortState();
    dest.setSorted(false);
    const Qt::CaseSensitivity cs = dest.nameCase();
    const QString *previous = nullptr;
    for (const FileRow &row : rows) {
        // A file left out takes no folder; a group of left-out files gets none.
        if (m_session.files().isLeftOut(row))
            continue;
        if (previous && row.group.compare(*previous, cs) == 0)
            continue;
        previous = &row.group;
        if (!row.group.isEmpty())
            dest.appendGroupRow(row.group);
    }
    dest.setSortState(sort);
    if (m_observer)
        m_observer->groupRowsReady();
    return true;
}

void OrganizeRun::startMoves()
{
    State &st = *m_state;
    const fs::path &source = m_session.files().sourceNativePath();
    st.sourceFolder = HeldFolder(source);
    st.moved.assign(std::size_t(count()), 0);
    // Reached or not, a file left out stays: a cancel does not make it "not reached".
    m_report.leftOut = m_session.files().leftOutCount();
    RunJournal &journal = m_session.journal();
    journal.expectMoves(std::size_t(count() - m_report.leftOut));
    // A root the session made for this destination goes again with the run's last folder.
    const Destination &dest = m_session.dest();
    if (dest.rootCreated())
        journal.addFolder(dest.destRootNative().parent_path(), true, true,
                          folderProof(dest.destRootNative().parent_path()));
}

// Each file's size is asked only when the destination lies on another disk than the source:
// a run within one disk is shown by its files.
std::uint64_t OrganizeRun::bytesToCopy()
{
    State &st = *m_state;
    const FileList &files = m_session.files();
    FileIdentity from;
    FileIdentity to;
    const fs::path &root = m_session.dest().destRootNative();
    if (identityOf(files.sourceNativePath(), from) != 0 ||
        (identityOf(root, to) != 0 && identityOf(root.parent_path(), to) != 0) ||
        from.volume == to.volume)
        return 0;
    std::uint64_t bytes = 0;
    FileIdentity id;
    for (const FileRow &r : files.rows()) {
        if (files.isLeftOut(r) || r.group.isEmpty())
            continue;
        const int err = identityOf(FileSystem::Entry{&st.sourceFolder, &r.nativeName}, id);
        checkpoint(); // the rows may be gone when that call returns late
        if (err == 0 && id.kind == FileIdentity::Kind::File)
            bytes += id.size;
    }
    return bytes;
}

OrganizeRun::Group &OrganizeRun::groupOf(int row)
{
    State &st = *m_state;
    const FileRow &r = m_session.files().row(row);
    if (st.lastGroup && r.group == *st.lastGroup)
        return *st.group;
    Group &group = groupNamed(r.group);
    st.lastGroup = &r.group;
    st.group = &group;
    st.groupFolder = group.error.isEmpty() ? &st.groupFolders.get(group.native) : nullptr;
    return group;
}

OrganizeRun::Group &OrganizeRun::groupNamed(const QString &name)
{
    State &st = *m_state;
    const Destination &dest = m_session.dest();
    const QString key = groupKey(name, dest.nameCase());
    auto it = st.groups.find(key);
    if (it == st.groups.end()) {
        // Each group's folder is made when its first row comes up, so a cancelled run
        // leaves no folders it never used.
        Group g;
        g.error = groupNameRefusal(name, dest.usesWindowsNames());
        if (g.error.isEmpty()) {
            // The folder is the one the disk stores for the group's name, which groups that
            // trim alike share.
            g.native = dest.destRootNative() / nativePath(storedFolderName(name, dest));
            makeGroupFolder(m_fs, name, g.native, g.error, g.created);
            g.journalFolder = m_session.journal().addFolder(g.native, g.created, false,
                                                            g.created ? folderProof(g.native)
                                                                      : RunJournal::Proof());
        }
        it = st.groups.insert(key, std::move(g));
    }
    return *it;
}

// The batch's group folders are made first, so that the journal names them before the files
// that go into them.
void OrganizeRun::announce(int from, int to)
{
    const FileList &files = m_session.files();
    RunJournal &journal = m_session.journal();
    if (!journal.onDisk())
        return;
    State &st = *m_state;
    const QString *last = nullptr;
    const Group *group = nullptr;
    for (int row = from; row < to; ++row) {
        const FileRow &r = files.row(row);
        if (files.isLeftOut(r) || r.group.isEmpty())
            continue;
        if (!last || r.group != *last) {
            group = &groupNamed(r.group);
            last = &r.group;
        }
        if (group->error.isEmpty())
            announceRow(std::size_t(row), *group);
    }
    // A group added here may have moved the others in the table.
    st.lastGroup = nullptr;
}

void OrganizeRun::announceRow(std::size_t row, const Group &group)
{
    State &st = *m_state;
    const FileRow &r = m_session.files().row(int(row));
    // The file as it is before its move, so that after a crash it is told from another one
    // put under its name at the target.
    FileIdentity before;
    const bool read = identityOf(FileSystem::Entry{&st.sourceFolder, &r.nativeName}, before) == 0;
    checkpoint();
    fs::path text;
    if (read && before.kind == FileIdentity::Kind::Link &&
        m_fs.linkText(m_session.files().sourceNativePath() / r.nativeName, text) == 0)
        st.linkTexts[row] = text;
    m_session.journal().inHand(group.journalFolder, r.nativeName, read ? &before : nullptr, text);
}

// A folder that later rows still fill keeps its copies waiting, so that each is read back
// after the last write into its folder.
bool OrganizeRun::waitsForLater(std::size_t row, int next)
{
    State &st = *m_state;
    const FileList &files = m_session.files();
    const Destination &dest = m_session.dest();
    const Qt::CaseSensitivity cs = dest.nameCase();
    if (st.lastRowOfFolder.isEmpty()) {
        const QString *last = nullptr;
        QHash<QString, int>::iterator it;
        for (int i = 0; i < files.count(); ++i) {
            const FileRow &r = files.row(i);
            if (files.isLeftOut(r) || r.group.isEmpty())
                continue;
            if (!last || r.group != *last) {
                it = st.lastRowOfFolder.insert(groupKey(storedFolderName(r.group, dest), cs), i);
                last = &r.group;
            }
            // Rows of one group come together: the folder is looked up when the group changes.
            *it = std::max(*it, i);
        }
    }
    const QString key = groupKey(storedFolderName(files.row(int(row)).group, dest), cs);
    return st.lastRowOfFolder.value(key, -1) >= next;
}

void OrganizeRun::announceAgain(std::size_t row)
{
    if (m_session.journal().onDisk())
        announceRow(row, groupOfSettled(row));
}

void OrganizeRun::moveRow(int row, MoveBatch &batch)
{
    State &st = *m_state;
    const FileRow &r = m_session.files().row(row);
    if (m_session.files().isLeftOut(r))
        return; // counted in startMoves()
    if (r.group.isEmpty()) {
        skip(row, SkipReason::NoGroupName);
        return;
    }
    const Group &group = groupOf(row);
    if (!group.error.isEmpty()) {
        fail(row, group.error);
        return;
    }
    if (m_session.dest().usesWindowsNames() &&
        windowsNameProblem(r.fileName) != WindowsNameProblem::None) {
        fail(row, windowsNameRefusal(r.fileName));
        return;
    }
    // Without a source folder the bare name would be taken from the working folder.
    if (m_session.files().sourceNativePath().empty()) {
        fail(row, QStringLiteral("no source folder"));
        return;
    }
    st.rowInHand = std::size_t(row);
    batch.add(st.sourceFolder, *st.groupFolder, r.nativeName, std::size_t(row));
    st.rowInHand = std::size_t(-1); // a copy that waits is told later, by its group
}

void OrganizeRun::moved(std::size_t row, const FileSystem::MoveResult &result)
{
    State &st = *m_state;
    st.moved[row] = 1;
    if (result.link)
        st.movedLinks.push_back(row);
    const FileRow &r = m_session.files().row(int(row));
    Group &group = groupOfSettled(row);
    group.received = true;
    // The journal says how the run left each file (its stamp, as read before the move), so
    // that an undo can tell a file changed meanwhile.
    // A link's text at its source, given back by its undo.
    fs::path text;
    if (const auto it = st.linkTexts.find(row); it != st.linkTexts.end()) {
        text = std::move(it->second);
        st.linkTexts.erase(it);
    }
    m_session.journal().addMove(group.journalFolder, r.nativeName, r.fileName, result.stamp,
                                moveProof(result), {}, text);
}

OrganizeRun::Group &OrganizeRun::groupOfSettled(std::size_t row)
{
    State &st = *m_state;
    if (row == st.rowInHand)
        return *st.group;
    return st.groups[groupKey(m_session.files().row(int(row)).group, m_session.dest().nameCase())];
}

// Read here, on the moving thread, where the run's own reads are: a series downloaded twice
// costs the reading of both copies, and no more.
SkipReason OrganizeRun::nameTaken(std::size_t row)
{
    State &st = *m_state;
    const FileRow &r = m_session.files().row(int(row));
    const Group &group = groupOfSettled(row);
    NameClash clash;
    clash.source = m_session.files().sourceNativePath() / r.nativeName;
    clash.folder = group.native;
    clash.name = r.nativeName;
    clash.fileName = r.fileName;
    clash.journalFolder = group.journalFolder;
    // Where names count without case, "IMG_1.JPG" takes the name of "img_1.jpg".
    clash.other = m_session.dest().nameCase() == Qt::CaseInsensitive
                      ? st.foldedNames.find(group.native, r.nativeName)
                      : group.native / r.nativeName;
    switch (clash.other.empty() ? ClashKind::Unknown : compareClash(m_fs, clash)) {
    case ClashKind::Identical:
        st.identical.emplace_back(row, std::move(clash));
        return SkipReason::IdenticalCopy;
    case ClashKind::Different:
        st.different.emplace_back(row, std::move(clash));
        return SkipReason::DifferentFile;
    case ClashKind::Unknown:
        break;
    }
    return SkipReason::NameTaken;
}

void OrganizeRun::endMoves()
{
    State &st = *m_state;
    for (auto [from, to] : {std::pair{&st.identical, &m_report.identical},
                            std::pair{&st.different, &m_report.different}}) {
        std::stable_sort(from->begin(), from->end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &c : *from)
            to->push_back(std::move(c.second));
        from->clear();
    }
    repointLinks();
    removeUnusedFolders();
    m_session.journal().finishRun();
    m_session.history().endJournal(!m_report.identical.empty() || !m_report.different.empty());
    // Groups the disk stores under one name ("Holiday " and "Holiday") filled one folder.
    std::set<fs::path::string_type> receiving;
    for (const Group &group : std::as_const(m_state->groups)) {
        if (group.received)
            receiving.insert(group.native.native());
    }
    m_report.folders = int(receiving.size());
}

// A moved link that led to a file of the same run (a sibling in the source folder) leads
// nowhere once that file has moved too: it is pointed at the file's new place.
void OrganizeRun::repointLinks()
{
    State &st = *m_state;
    if (st.movedLinks.empty())
        return;
    const std::vector<FileRow> &rows = m_session.files().rows();
    const Qt::CaseSensitivity cs = m_session.dest().nameCase();
    auto targetOf = [&](std::size_t r) {
        return st.groups.constFind(groupKey(rows[r].group, cs))->native / rows[r].nativeName;
    };
    fs::path realSource;
    if (m_fs.realPath(m_session.files().sourceNativePath(), realSource) != 0)
        return;
    LinkRepair links(m_fs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (st.moved[i])
            links.fileMoved(realSource / rows[i].nativeName, targetOf(i));
    }
    for (const std::size_t i : st.movedLinks)
        links.addLink(targetOf(i), realSource, i);
    for (const std::size_t i : links.repair())
        m_report.lostLinks.append(rows[i].fileName);
}

// A folder the run made for a group whose files had all gone (or were all refused) would be
// left empty: it goes again, and the journal no longer counts it as the run's.
void OrganizeRun::removeUnusedFolders()
{
    RunJournal &journal = m_session.journal();
    for (Group &group : m_state->groups) {
        if (group.created && !group.received && m_fs.removeFolder(group.native) == 0) {
            group.created = false;
            journal.forgetFolder(group.journalFolder);
        }
    }
}
