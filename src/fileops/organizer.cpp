#include "organizer.h"

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "filesystem.h"
#include "messagesink.h"
#include "movebatch.h"
#include "nativepath.h"
#include "windowsnames.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder a group's files go to, decided once per group for the whole run.
struct GroupFolder
{
    fs::path native; // the group folder, or the root itself for the empty group
    QString error;   // why no file can go there; empty when it is ready
};
using GroupTable = QHash<QString, GroupFolder>;

// The table's key for a group: on a disk that ignores case, groups that differ in case only
// are one folder.
QString groupKey(const QString &group, Qt::CaseSensitivity cs)
{
    return cs == Qt::CaseSensitive ? group : group.toCaseFolded();
}

// How many failed files the closing message names.
constexpr int NamedFailures = 5;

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
    FileSystem::EntryKind kind = fsys.entryKind(folder.native);
    if ((kind == FileSystem::EntryKind::File || kind == FileSystem::EntryKind::Other) &&
        fsys.entryKind(folder.native / fs::path()) == FileSystem::EntryKind::Folder)
        kind = FileSystem::EntryKind::Folder; // a link to a folder takes the files
    switch (kind) {
    case FileSystem::EntryKind::Folder:
        break;
    case FileSystem::EntryKind::None: {
        QString error;
        if (!fsys.createFolder(folder.native, &error))
            folder.error = QStringLiteral("folder \"%1\" can not be created: %2").arg(group, error);
        break;
    }
    default:
        folder.error =
            QStringLiteral("folder \"%1\" can not be created: a file of that name is in the way")
                .arg(group);
        break;
    }
    return folder;
}

// Failures by row: a copy's outcome is known only when its batch commits, after rows that
// failed at once, yet the message names them in list order.
using Failures = std::vector<std::pair<int, QString>>;

void addFailure(Failures &failures, int row, const QString &fileName, const QString &reason)
{
    failures.emplace_back(row, fileName + QStringLiteral(": ") + reason);
}

bool createGroupFolders(OrganizeContext &ctx, GroupTable &table)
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
    const fs::path &root = dest.destRootNative();
    const Qt::CaseSensitivity cs = dest.nameCase();
    const QString *previous = nullptr;
    for (const FileRow &row : rows) {
        if (previous && row.group.compare(*previous, cs) == 0)
            continue;
        previous = &row.group;
        dest.appendGroupRow(row.group);
        // A group seen in an earlier run of rows already has its folder.
        const QString key = groupKey(row.group, cs);
        if (!table.contains(key))
            table.insert(key, prepareGroupFolder(ctx.fs, root, row.group, dest.usesWindowsNames()));
    }
    dest.setSortState(sort);
    return true;
}

QString failureMessage(const OrganizeReport &report)
{
    QString text = report.failed == 1
                       ? QStringLiteral("1 file could not be moved:")
                       : QStringLiteral("%1 files could not be moved:").arg(report.failed);
    const qsizetype named = std::min<qsizetype>(report.failures.size(), NamedFailures);
    for (qsizetype i = 0; i < named; ++i)
        text += u'\n' + report.failures[i];
    if (report.failures.size() > named)
        text += QStringLiteral("\nand %1 more").arg(report.failures.size() - named);
    return text;
}

} // namespace

bool CreateGroupFolders(OrganizeContext &ctx, OrganizeReport &report)
{
    GroupTable table;
    const bool ready = createGroupFolders(ctx, table);
    report.refused = !ready;
    return ready;
}

OrganizeReport OrganizeFiles(OrganizeContext &ctx)
{
    OrganizeReport report;
    OrganizeObserver *observer = ctx.observer;
    FileList &files = ctx.files;
    Destination &dest = ctx.destination;

    GroupTable table;
    report.refused = !createGroupFolders(ctx, table);
    if (!report.refused) {
        if (observer)
            observer->groupRowsReady();

        const std::vector<FileRow> &rows = files.rows();
        const int n = int(rows.size());
        const fs::path &source = files.sourceNativePath();
        Failures failures;
        // Every row is counted here exactly once, when its move is final.
        MoveBatch batch(ctx.fs, [&](std::size_t i, const FileSystem::MoveResult &result) {
            switch (result.status) {
            case FileSystem::MoveStatus::Moved:
                ++report.moved;
                break;
            case FileSystem::MoveStatus::SourceMissing:
            case FileSystem::MoveStatus::TargetExists:
                ++report.skipped;
                break;
            case FileSystem::MoveStatus::Failed:
                addFailure(failures, int(i), rows[i].fileName, result.error);
                break;
            }
        });
        const QString *lastGroup = nullptr;
        const GroupFolder *folder = nullptr;
        for (int i = 0; i < n; ++i) {
            if (observer)
                observer->progress(i + 1, n);
            const FileRow &row = rows[size_t(i)];
            // Rows of one group mostly come together: look the folder up only when it changes.
            if (!lastGroup || row.group != *lastGroup) {
                folder = &*table.constFind(groupKey(row.group, dest.nameCase()));
                lastGroup = &row.group;
            }
            if (!folder->error.isEmpty()) {
                addFailure(failures, i, row.fileName, folder->error);
                continue;
            }
            if (dest.usesWindowsNames() &&
                windowsNameProblem(row.fileName) != WindowsNameProblem::None) {
                addFailure(failures, i, row.fileName, windowsNameRefusal(row.fileName));
                continue;
            }
            // Without a source folder the bare name would be taken from the working folder.
            if (source.empty()) {
                addFailure(failures, i, row.fileName, QStringLiteral("no source folder"));
                continue;
            }
            batch.add(source / row.nativeName, folder->native / row.nativeName, size_t(i));
        }
        batch.commit();

        std::stable_sort(failures.begin(), failures.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        report.failed = int(failures.size());
        for (auto &f : failures)
            report.failures.append(std::move(f.second));
    }

    // Both lists are rebuilt from the disk as it now is, the destination first, so what is
    // left in the source folder is matched against the folders that exist after the run.
    dest.clear();
    dest.setSorted(false);
    dest.ListDestinationFolders(ctx.messages);
    SortState sort = dest.sortState();
    sort.column = 0;
    sort.sorted = true;
    dest.setSortState(sort);
    if (observer)
        observer->refreshFileBrowser();
    ctx.File2.setPath(files.sourceNativePath());
    ctx.File2.refresh();
    files.LoadFileList(ctx.File2.names(), ctx.File2.natives(), ctx.File2.path(), dest.folderNames());
    if (observer)
        observer->finished();

    if (report.failed > 0)
        ctx.messages.showMessage(failureMessage(report), oopsTitle());
    return report;
}
