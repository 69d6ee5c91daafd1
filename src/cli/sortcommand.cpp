// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "commandline.h"
#include "commands.h"

#include "accounttext.h"
#include "dayreading.h"
#include "destination.h"
#include "filelist.h"
#include "moverun.h"
#include "nativepath.h"
#include "organizer.h"
#include "output.h"
#include "rundriver.h"
#include "runmonitor.h"
#include "sortingsession.h"
#include "statefolder.h"
#include "stoppablefilesystem.h"
#include "terminal.h"

#include <QSet>

#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace cli {

namespace {

fs::path absoluteFolder(const QString &folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(nativePath(folder), ec);
    return browserForm((ec ? nativePath(folder) : absolute).lexically_normal());
}

// The days of the rows for the date mode, read as the window reads them; false when Ctrl+C
// stopped the reading.
bool readDays(FileList &files)
{
    if (!files.mode().needsDays() || files.count() == 0 || !files.daysMissing())
        return true;
    RunMonitor monitor;
    std::vector<FileDay> days;
    {
        const CancelOnSignal cancel(monitor);
        days = ::readDays(files.sourceNativePath(), files.rows(), monitor);
    }
    if (days.empty())
        return false;
    files.setDays(days);
    files.regroup();
    return true;
}

void fileLine(Output &out, const FileRow &row, const char *result, const QString &reason = {})
{
    out.begin("file");
    out.field("file", row.fileName);
    out.field("group", row.group);
    out.field("result", result);
    if (!reason.isEmpty())
        out.field("reason", reason);
    out.end();
}

// The plan of a run: each file and its group, and the folders that would be made. Nothing is
// written: the destination is read only when its "Frondel" folder is already there.
int plan(SortingSession &session, const fs::path &parent, Output &out)
{
    const fs::path root = parent / Destination::RootName.toStdString();
    const FileSystem::EntryKind rootKind = folderKind(realFileSystem(), root);
    if (rootKind != FileSystem::EntryKind::None &&
        !session.destination(displayName(parent), parent))
        return NotStarted;
    const FileList &files = session.files();
    const Destination &dest = session.dest();
    QSet<QString> existing;
    const bool folded = dest.usable() && dest.nameCase() == Qt::CaseInsensitive;
    for (const QString &name : dest.folderNames())
        existing.insert(folded ? name.toCaseFolded() : name);

    QStringList newFolders;
    QSet<QString> seen, receiving; // new folders; all the files go into
    QString lastGroup;
    int planned = 0;
    const QString noGroup = skipReasonText(SkipReason::NoGroupName, OrganizeReport::Kind::Organize);
    for (const FileRow &row : files.rows()) {
        if (row.group.isEmpty()) {
            if (out.json())
                fileLine(out, row, "skipped", noGroup);
            else
                out.line(QStringLiteral("%1: %2").arg(row.fileName, noGroup));
            continue;
        }
        ++planned;
        if (out.json())
            fileLine(out, row, "planned");
        else
            out.line(row.fileName + QStringLiteral(" -> ") + row.group);
        // The rows of a group come together as a rule: each group is looked up once so.
        if (row.group == lastGroup)
            continue;
        lastGroup = row.group;
        const QString key = folded ? row.group.toCaseFolded() : row.group;
        receiving.insert(key);
        if (!existing.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            newFolders.append(row.group);
        }
    }
    const QString rootText = displayName(root);
    if (rootKind == FileSystem::EntryKind::None)
        newFolders.prepend(QString());
    for (const QString &folder : newFolders) {
        const QString path = folder.isEmpty() ? rootText : withTrailingSeparator(rootText) + folder;
        if (out.json()) {
            out.begin("folder");
            out.field("folder", path);
            out.end();
        } else {
            out.line(QStringLiteral("new folder: ") + path);
        }
    }
    const int made = int(newFolders.size()) - (rootKind == FileSystem::EntryKind::None ? 1 : 0);
    const int receivers = int(receiving.size());
    // The counts agree with their nouns: "1 file into 1 new folder", "into 3 folders, 2 of
    // them new".
    QString into;
    if (receivers == 1)
        into = made == 1 ? QStringLiteral("1 new folder") : QStringLiteral("1 folder");
    else if (receivers == 0)
        into = QStringLiteral("0 folders");
    else
        into =
            QStringLiteral("%1 folders, %2 of them new").arg(countText(receivers), countText(made));
    const QString summary =
        QStringLiteral("Would move %1 into %2.").arg(counted(planned, u"file", u"files"), into);
    if (out.json()) {
        out.begin("account");
        out.field("kind", QStringLiteral("plan"));
        out.field("total", std::int64_t(files.count()));
        out.field("planned", std::int64_t(planned));
        out.field("folders", std::int64_t(receivers));
        out.field("newFolders", std::int64_t(made));
        out.field("skipped", std::int64_t(files.count() - planned));
        out.field("text", summary);
        out.end();
    } else {
        out.line(summary);
    }
    return Done;
}

} // namespace

int sort(const SortRequest &request, Output &out)
{
    const fs::path source = absoluteFolder(request.source);
    const fs::path parent = absoluteFolder(request.destination);
    // A dry run keeps no journal, so it needs none of the state folder.
    auto owned = std::make_unique<SortingSession>(out, realFileSystem(),
                                                  request.dryRun ? fs::path() : runStateFolder());
    SortingSession &session = *owned;
    FileList &files = session.files();
    files.setCutMode(request.mode->cutMode);
    files.setLength(request.length);
    if (!session.source(displayName(source), source))
        return Usage;
    if (!readDays(files)) {
        out.error(QStringLiteral("stopped while reading the days of the pictures"));
        return Incomplete;
    }
    if (request.dryRun) {
        const int status = plan(session, parent, out);
        // The process ends next, and a plan keeps nothing on disk to close: its million rows
        // are left to the end of the process rather than freed one by one.
        (void)owned.release();
        return status;
    }

    if (!session.destination(displayName(parent), parent))
        return NotStarted;
    if (files.count() == 0) {
        out.error(QStringLiteral("no file to sort in %1").arg(displayName(source)));
        return Done;
    }
    StoppableFileSystem fsys;
    const std::unique_ptr<MoveRun> run = session.organizeRun(fsys);
    if (!run->prepare()) {
        run->finish();
        return NotStarted;
    }
    // The rows as the run walks them: finish() rebuilds the list from the disk.
    std::vector<FileRow> rows;
    if (out.json())
        rows = files.rows();
    std::vector<std::uint64_t> bytesBefore;
    if (stderrIsTerminal()) {
        bytesBefore.reserve(size_t(files.count()) + 1);
        std::uint64_t sum = 0;
        for (const FileRow &row : files.rows()) {
            bytesBefore.push_back(sum);
            std::error_code ec;
            const auto size = fs::file_size(source / row.nativeName, ec);
            sum += ec ? 0 : size;
        }
        bytesBefore.push_back(sum);
    }
    const OrganizeReport report = driveRun(*run, fsys, std::move(bytesBefore));

    // A run left to a disk that stopped answering knows no file's end: its account says so.
    if (out.json() && report.abandoned.isEmpty()) {
        QHash<QString, QString> settled; // the files skipped or failed, with their reason
        for (const SkippedFile &s : report.skips)
            settled.insert(s.fileName, skipReasonText(s.reason, report.kind));
        QSet<QString> failed;
        for (qsizetype i = 0; i < report.failures.size(); ++i) {
            const QString &reason = report.failureReasons.value(i);
            const QString name = report.failures[i].chopped(reason.size() + 2);
            settled.insert(name, reason);
            failed.insert(name);
        }
        for (const FileRow &row : rows) {
            const auto it = settled.constFind(row.fileName);
            if (it != settled.cend()) {
                fileLine(out, row, failed.contains(row.fileName) ? "failed" : "skipped", *it);
                continue;
            }
            // After a cancel, the files not reached are still at their source.
            std::error_code ec;
            const bool there =
                report.notReached > 0 &&
                fs::symlink_status(source / row.nativeName, ec).type() != fs::file_type::not_found;
            fileLine(out, row, there ? "not reached" : "moved");
        }
    }
    printAccount(report, out);
    return exitStatus(report, out);
}

} // namespace cli
