#include "organizer.h"

#include "destination.h"
#include "filelist.h"
#include "filesystem.h"
#include "messagesink.h"
#include "movebatch.h"
#include "nativepath.h"
#include "runjournal.h"
#include "runmonitor.h"
#include "windowsnames.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder a group's files go to, decided once per group for the whole run.
struct GroupFolder
{
    fs::path native;      // the group folder, or the root itself for the empty group
    QString error;        // why no file can go there; empty when it is ready
    bool created = false; // this run made it
};
using GroupTable = QHash<QString, GroupFolder>;

// The table's key for a group: on a disk that ignores case, groups that differ in case only
// are one folder.
QString groupKey(const QString &group, Qt::CaseSensitivity cs)
{
    return cs == Qt::CaseSensitive ? group : group.toCaseFolded();
}

// How many lines of failures the closing message holds, and how many files of one shared
// reason it names.
constexpr int NamedFailures = 5;
constexpr int NamedPerReason = 3;

QString refusalText()
{
    return QStringLiteral("No Out put directory") + QChar(13) +
           QStringLiteral("or No file in list");
}

} // namespace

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

namespace {

GroupFolder prepareGroupFolder(FileSystem &fsys, const fs::path &root, const QString &group,
                               bool windowsNames)
{
    GroupFolder folder;
    // Files of an empty group go straight into the root; no folder is made for them.
    if (group.isEmpty()) {
        folder.native = root;
        MoveBatch::removeStaleTemporaries(fsys, root);
        return folder;
    }
    if (!isGroupFolderName(group)) {
        folder.error = QStringLiteral("\"%1\" is not a folder name").arg(group);
        return folder;
    }
    // Such a disk would take the name, but Windows could not open the folder later.
    if (windowsNames && windowsNameProblem(group) != WindowsNameProblem::None) {
        folder.error = windowsNameRefusal(group);
        return folder;
    }
    folder.native = root / nativePath(group);
    // Most groups of a run get a new folder: made first, looked at only when something is
    // there already (the listing's folder, or one another program made meanwhile).
    QString error;
    folder.created = fsys.createFolder(folder.native, &error);
    if (folder.created)
        return folder;
    // A link to a folder takes the files, as the listing shows it as a group folder.
    switch (folderKind(fsys, folder.native)) {
    case FileSystem::EntryKind::Folder:
        // Copies a killed run left half made are of no use to anyone.
        MoveBatch::removeStaleTemporaries(fsys, folder.native);
        break;
    case FileSystem::EntryKind::None:
        folder.error = QStringLiteral("folder \"%1\" can not be created: %2").arg(group, error);
        break;
    default:
        folder.error =
            QStringLiteral("folder \"%1\" can not be created: a file of that name is in the way")
                .arg(group);
        break;
    }
    return folder;
}

// Where a relative link's text leads from a real folder, read without the disk: only a plain
// way (ups, then names, no ".." after a name), else empty.
fs::path plainWay(const fs::path &folder, const fs::path &text)
{
    fs::path named = folder;
    bool down = false;
    for (const fs::path &part : text) {
        if (part == "..") {
            if (down)
                return {};
            named = named.parent_path();
        } else if (part != "." && !part.empty()) {
            down = true;
            named /= part;
        }
    }
    return named;
}

// A moved link that led to a file of the same run (a sibling in the source folder) leads
// nowhere once that file has moved too: it is pointed at the file's new place.
template <typename TargetOf>
void repointLinks(FileSystem &fsys, const fs::path &source, const std::vector<FileRow> &rows,
                  const std::vector<char> &moved, const std::vector<std::size_t> &links,
                  TargetOf targetOf)
{
    std::error_code ec;
    const fs::path realSource = fs::canonical(source, ec);
    if (ec)
        return;
    std::map<fs::path, std::size_t> movedFrom; // where a moved file was, by its row
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (moved[i])
            movedFrom.emplace(realSource / rows[i].nativeName, i);
    }
    for (const std::size_t i : links) {
        const fs::path link = targetOf(i);
        if (fs::exists(link, ec))
            continue; // still leads somewhere
        const fs::path text = fs::read_symlink(link, ec);
        if (ec || text.is_absolute())
            continue;
        // Its text was written for the group folder, or, when the file had already moved
        // and the link dangled at its own move, it is still the text for the source folder.
        const fs::path folder = fs::canonical(link.parent_path(), ec);
        if (ec)
            continue;
        for (const fs::path &from : {folder, realSource}) {
            const fs::path named = plainWay(from, text);
            const auto it = named.empty() ? movedFrom.end() : movedFrom.find(named);
            if (it != movedFrom.end() && it->second != i) {
                MoveBatch::pointLinkAt(fsys, link, targetOf(it->second));
                break;
            }
        }
    }
}

// Failures by row: a copy's outcome is known only when its batch commits, after rows that
// failed at once, yet the message names them in list order.
using Failures = std::vector<std::pair<int, QString>>;

void addFailure(Failures &failures, int row, const QString &reason)
{
    failures.emplace_back(row, reason);
}

// The refusal, or one destination row per run of equal groups in list order. Rows of the
// empty group get none: their files stay where they are.
bool appendGroupRows(OrganizeContext &ctx)
{
    Destination &dest = ctx.destination;
    const std::vector<FileRow> &rows = ctx.files.rows();
    if (dest.DestRoot().isEmpty() || !dest.usable() || rows.empty()) {
        ctx.messages.showMessage(refusalText(), oopsTitle());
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
        if (ctx.files.isLeftOut(row))
            continue;
        if (previous && row.group.compare(*previous, cs) == 0)
            continue;
        previous = &row.group;
        if (!row.group.isEmpty())
            dest.appendGroupRow(row.group);
    }
    dest.setSortState(sort);
    return true;
}

bool createGroupFolders(OrganizeContext &ctx, GroupTable &table)
{
    if (!appendGroupRows(ctx))
        return false;
    const fs::path &root = ctx.destination.destRootNative();
    for (const FileRow &row : ctx.files.rows()) {
        // A group seen in an earlier run of rows already has its folder.
        const QString key = groupKey(row.group, ctx.destination.nameCase());
        if (!row.group.isEmpty() && !table.contains(key))
            table.insert(key, prepareGroupFolder(ctx.fs, root, row.group,
                                                 ctx.destination.usesWindowsNames()));
    }
    return true;
}

} // namespace

std::vector<FailureGroup> failureGroups(const OrganizeReport &report)
{
    std::vector<FailureGroup> groups;
    QHash<QString, std::size_t> byReason;
    for (qsizetype i = 0; i < report.failures.size(); ++i) {
        // A report made by hand may carry the lines alone: each is then a reason of its own.
        const QString reason = report.failureReasons.value(i, report.failures[i]);
        auto it = byReason.constFind(reason);
        if (it == byReason.constEnd()) {
            it = byReason.insert(reason, groups.size());
            groups.push_back({reason, {}, {}});
        }
        FailureGroup &g = groups[*it];
        const QString &line = report.failures[i];
        g.lines.append(line);
        g.names.append(
            line.endsWith(QStringLiteral(": ") + reason) ? line.chopped(reason.size() + 2) : line);
    }
    return groups;
}

QString failureText(const OrganizeReport &report)
{
    const QString moved = report.kind == OrganizeReport::Kind::Undo ? QStringLiteral("moved back")
                                                                    : QStringLiteral("moved");
    QString text = report.failed == 1
                       ? QStringLiteral("1 file could not be %1:").arg(moved)
                       : QStringLiteral("%1 files could not be %2:").arg(report.failed).arg(moved);
    // One line per reason that several files share, naming a few of them; one line for each
    // other file; and only so many lines.
    int lines = 0;
    qsizetype untold = 0;
    for (const FailureGroup &g : failureGroups(report)) {
        const qsizetype n = g.lines.size();
        if (lines == NamedFailures) {
            untold += n;
            continue;
        }
        ++lines;
        if (n == 1) {
            text += u'\n' + g.lines.front();
            continue;
        }
        QString shown = g.names.mid(0, NamedPerReason).join(QStringLiteral(", "));
        if (n > NamedPerReason)
            shown += QStringLiteral(" and %1 more").arg(n - NamedPerReason);
        text += QStringLiteral("\n%1 files: %2 (%3)").arg(n).arg(g.reason, shown);
    }
    if (untold > 0)
        text += QStringLiteral("\nand %1 more").arg(untold);
    return text;
}

bool CreateGroupFolders(OrganizeContext &ctx, OrganizeReport &report)
{
    GroupTable table;
    const bool ready = createGroupFolders(ctx, table);
    report.refused = !ready;
    return ready;
}

int OrganizeReport::skippedFor(SkipReason reason) const
{
    return int(std::count_if(skips.begin(), skips.end(),
                             [reason](const SkippedFile &s) { return s.reason == reason; }));
}

struct OrganizeRun::State
{
    OrganizeContext &ctx;
    RunJournal *journal = nullptr;
    OrganizeReport report;
    bool ready = false;
};

OrganizeRun::OrganizeRun(OrganizeContext &ctx, RunJournal *journal)
    : m_state(std::make_unique<State>(State{ctx, journal, {}, false}))
{}

OrganizeRun::~OrganizeRun() = default;

bool OrganizeRun::prepare()
{
    State &st = *m_state;
    st.ready = appendGroupRows(st.ctx);
    st.report.refused = !st.ready;
    st.report.total = st.ready ? st.ctx.files.count() : 0;
    if (st.ready && st.ctx.observer)
        st.ctx.observer->groupRowsReady();
    return st.ready;
}

int OrganizeRun::count() const
{
    return m_state->ctx.files.count();
}

const QString &OrganizeRun::fileName(int row) const
{
    return m_state->ctx.files.row(row).fileName;
}

void OrganizeRun::moveFiles(RunMonitor &monitor,
                            const std::function<void(int value, int maximum)> &rowStarted)
{
    State &st = *m_state;
    if (!st.ready)
        return;
    OrganizeContext &ctx = st.ctx;
    OrganizeReport &report = st.report;
    RunJournal *journal = st.journal;
    const std::vector<FileRow> &rows = ctx.files.rows();
    const int n = int(rows.size());
    const fs::path &source = ctx.files.sourceNativePath();
    const fs::path &root = ctx.destination.destRootNative();
    const Qt::CaseSensitivity cs = ctx.destination.nameCase();
    const bool windowsNames = ctx.destination.usesWindowsNames();
    monitor.setTotal(n);
    if (journal)
        journal->start(source);
    // Reached or not, a file left out stays: a cancel does not make it "not reached".
    report.leftOut = ctx.files.leftOutCount();

    // Each group's folder is made when its first row comes up, so a cancelled run leaves no
    // folders it never used.
    GroupTable table;
    struct Use
    {
        std::uint32_t journalFolder = 0;
        bool received = false;
    };
    QHash<QString, Use> uses;
    RunOutcomes outcomes;
    std::vector<char> moved(size_t(n), 0);
    std::vector<std::size_t> movedLinks;
    Failures &failures = outcomes.failures;
    auto &skips = outcomes.skips;
    // The row in hand and its group's use: a move on one file system is final at once.
    Use *groupUse = nullptr;
    std::size_t rowInHand = std::size_t(-1);
    // Every row is counted here exactly once, when its move is final.
    MoveBatch batch(ctx.fs, [&](std::size_t i, const FileSystem::MoveResult &result) {
        const FileRow &row = rows[i];
        switch (result.status) {
        case FileSystem::MoveStatus::Moved: {
            ++report.moved;
            moved[i] = 1;
            if (result.link)
                movedLinks.push_back(i);
            Use &use = i == rowInHand ? *groupUse : uses[groupKey(row.group, cs)];
            use.received = true;
            if (journal)
                journal->addMove(use.journalFolder, row.nativeName, row.fileName);
            break;
        }
        case FileSystem::MoveStatus::SourceMissing:
            skips.emplace_back(int(i), SkipReason::SourceGone);
            break;
        case FileSystem::MoveStatus::TargetExists:
            skips.emplace_back(int(i), SkipReason::NameTaken);
            break;
        case FileSystem::MoveStatus::Failed:
            addFailure(failures, int(i), result.error);
            break;
        }
    });
    // Every check and rename is taken relative to the source folder and the group folder,
    // both held open; a folder that cannot be held is taken by its path, as before.
    const HeldFolder sourceFolder(source.empty() ? fs::path() : source);
    RecentFolders groupFolders;
    const HeldFolder *groupFolder = nullptr;
    const QString *lastGroup = nullptr;
    const GroupFolder *folder = nullptr;
    int i = 0;
    for (; i < n; ++i) {
        if (monitor.cancelRequested())
            break;
        monitor.setPosition(i + 1);
        if (rowStarted)
            rowStarted(i + 1, n);
        const FileRow &row = rows[size_t(i)];
        if (ctx.files.isLeftOut(row))
            continue; // counted below
        if (row.group.isEmpty()) {
            skips.emplace_back(i, SkipReason::NoGroupName);
            continue;
        }
        // Rows of one group mostly come together: look the folder up only when it changes.
        if (!lastGroup || row.group != *lastGroup) {
            const QString key = groupKey(row.group, cs);
            auto it = table.constFind(key);
            if (it == table.constEnd()) {
                it = table.insert(key, prepareGroupFolder(ctx.fs, root, row.group, windowsNames));
                Use use;
                if (journal)
                    use.journalFolder = journal->addFolder(it->native, it->created);
                uses.insert(key, use);
            }
            folder = &*it;
            lastGroup = &row.group;
            groupFolder = folder->error.isEmpty() ? &groupFolders.get(folder->native) : nullptr;
            groupUse = &uses[key];
        }
        if (!folder->error.isEmpty()) {
            addFailure(failures, i, folder->error);
            continue;
        }
        if (windowsNames && windowsNameProblem(row.fileName) != WindowsNameProblem::None) {
            addFailure(failures, i, windowsNameRefusal(row.fileName));
            continue;
        }
        // Without a source folder the bare name would be taken from the working folder.
        if (source.empty()) {
            addFailure(failures, i, QStringLiteral("no source folder"));
            continue;
        }
        try {
            rowInHand = size_t(i);
            batch.add(sourceFolder, *groupFolder, row.nativeName, size_t(i));
            rowInHand = std::size_t(-1); // a copy that waits is told later, by its group
        } catch (const RunCancelled &) {
            // The copy in hand is removed again; its file stays untouched at its source.
            break;
        }
    }
    // The copies of the rows before the one in hand are finished either way.
    batch.commit();
    report.cancelled = i < n;
    if (!movedLinks.empty()) {
        auto targetOf = [&](std::size_t r) {
            const FileRow &row = rows[r];
            return table.constFind(groupKey(row.group, cs))->native / row.nativeName;
        };
        repointLinks(ctx.fs, source, rows, moved, movedLinks, targetOf);
    }

    std::move(outcomes).addTo(
        report, [&rows](int r) -> const QString & { return rows[size_t(r)].fileName; });
    for (const Use &use : std::as_const(uses))
        report.folders += use.received ? 1 : 0;
    report.notReached = n - report.moved - report.skipped - report.failed - report.leftOut;
}

void OrganizeRun::readLists()
{
    m_lists.read(m_state->ctx);
}

OrganizeReport OrganizeRun::finish()
{
    State &st = *m_state;
    m_lists.apply(st.ctx);
    if (st.ctx.observer)
        st.ctx.observer->finished();
    if (st.report.failed > 0)
        st.ctx.messages.showMessage(failureText(st.report), oopsTitle());
    return std::move(st.report);
}

OrganizeReport OrganizeFiles(OrganizeContext &ctx, RunJournal *journal)
{
    OrganizeRun run(ctx, journal);
    return runOnThisThread(run, ctx.observer);
}

void RunOutcomes::addTo(OrganizeReport &report,
                        const std::function<const QString &(int)> &nameOf) &&
{
    // A copy's outcome is known only when its batch commits, after rows that were settled at
    // once; the account names them in list order.
    auto byRow = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::stable_sort(failures.begin(), failures.end(), byRow);
    report.failed = int(failures.size());
    for (auto &f : failures) {
        report.failures.append(nameOf(f.first) + QStringLiteral(": ") + f.second);
        report.failureReasons.append(std::move(f.second));
    }
    std::stable_sort(skips.begin(), skips.end(), byRow);
    report.skipped = int(skips.size());
    for (const auto &s : skips)
        report.skips.push_back({nameOf(s.first), s.second});
}
