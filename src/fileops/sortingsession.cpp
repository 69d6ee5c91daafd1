// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "sortingsession.h"

#include "deletion.h"
#include "fileidentity.h"
#include "journalfile.h"
#include "keepbothrun.h"
#include "messagesink.h"
#include "nameclash.h"
#include "nativepath.h"
#include "organizer.h"
#include "shell.h"
#include "undorun.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

SortingSession::SortingSession(MessageSink &messages, FileSystem &fs,
                               std::filesystem::path stateFolder)
    : m_messages(messages), m_destination(fs), m_stateFolder(std::move(stateFolder)), m_fs(fs)
{
    if (!m_stateFolder.empty())
        loadNewestUndoable();
}

SortingSession::~SortingSession()
{
    dropEmptyJournal();
}

bool SortingSession::source(const QString &folder, const std::filesystem::path &native)
{
    m_files.setSource(folder, native);
    m_File2.setPath(native);
    const bool read = m_File2.refresh();
    if (!read)
        m_messages.showMessage(
            QStringLiteral("Cannot read the folder %1: %2").arg(folder, m_File2.errorString()),
            oopsTitle());
    loadFileList();
    return read;
}

bool SortingSession::destination(const QString &parent, const std::filesystem::path &native)
{
    m_destination.setSorted(false);
    const bool usable = m_destination.SetDestination(parent, native, m_messages);
    m_destination.sortByName();
    m_files.MatchSinglesToFolders(m_destination.folderNames());
    return usable;
}

std::unique_ptr<MoveRun> SortingSession::organizeRun(FileSystem &fs, OrganizeObserver *observer)
{
    return std::make_unique<OrganizeRun>(*this, fs, observer);
}

std::unique_ptr<MoveRun> SortingSession::undoRun(FileSystem &fs, OrganizeObserver *observer)
{
    return std::make_unique<UndoRun>(*this, fs, observer);
}

OrganizeReport SortingSession::organize(FileSystem &fs, OrganizeObserver *observer)
{
    return runOnThisThread(*organizeRun(fs, observer), observer);
}

OrganizeReport SortingSession::undo(FileSystem &fs, OrganizeObserver *observer)
{
    return runOnThisThread(*undoRun(fs, observer), observer);
}

std::unique_ptr<MoveRun> SortingSession::keepBothRun(FileSystem &fs, const OrganizeReport &report,
                                                     OrganizeObserver *observer)
{
    return std::make_unique<KeepBothRun>(*this, fs, observer, report.different, report.identical);
}

OrganizeReport SortingSession::keepBoth(const OrganizeReport &report, FileSystem &fs,
                                        OrganizeObserver *observer)
{
    return runOnThisThread(*keepBothRun(fs, report, observer), observer);
}

int SortingSession::trashIdenticalCopies(Shell &shell, const std::vector<NameClash> &identical)
{
    PathList list;
    QStringList changed;
    std::vector<const NameClash *> handed;
    for (const NameClash &c : identical) {
        // Asked again at the last moment: a file changed since the run is no copy any more;
        // one gone meanwhile needs nothing.
        FileIdentity id;
        if (stillIdentical(m_fs, c)) {
            appendToPathList(list, c.source.parent_path(), c.source.filename());
            handed.push_back(&c);
        } else if (identityOf(c.source, id) != ENOENT) {
            changed << c.fileName;
        }
    }
    if (!list.empty())
        ShellDelete(shell, {list},
                    ShellFileOperation::FOF_ALLOWUNDO | ShellFileOperation::FOF_NOCONFIRMATION);
    int trashed = 0;
    for (const NameClash *c : handed) {
        FileIdentity id;
        trashed += identityOf(c->source, id) == ENOENT ? 1 : 0;
    }
    if (!changed.isEmpty())
        m_messages.showMessage(QStringLiteral("These files stayed where they are: they or their "
                                              "copies changed after the run.\n%1")
                                   .arg(shortNameList(changed)),
                               oopsTitle());
    reloadFileList();
    return trashed;
}

SortingSession::Changed SortingSession::deleteSelectedItems(Shell &shell,
                                                            const std::vector<int> &selectedRows,
                                                            const QString &file1Path)
{
    Changed changed;
    changed.browser = DeleteSelectedItems(*this, shell, selectedRows, file1Path);
    changed.files = true;
    changed.destination =
        !m_files.SourcePath().isEmpty() && relistDestinationHolding(m_files.SourcePath());
    return changed;
}

SortingSession::Changed
SortingSession::deleteFromFileBrowser(Shell &shell, const QString &file1Path,
                                      const std::filesystem::path &file1Native,
                                      const std::vector<std::filesystem::path> &selectedNames)
{
    Changed changed;
    changed.files = ::deleteFromFileBrowser(*this, shell, file1Path, file1Native, selectedNames);
    changed.browser = true;
    changed.destination = relistDestinationHolding(file1Path);
    return changed;
}

void SortingSession::reloadFileList()
{
    m_File2.setPath(m_files.sourceNativePath());
    m_File2.refresh();
    loadFileList();
}

void SortingSession::loadFileList()
{
    m_files.LoadFileList(m_File2.names(), m_File2.natives(), m_File2.path(),
                         m_destination.folderNames());
}

std::filesystem::path SortingSession::folderOf(int row) const
{
    const QString &path = m_files.row(row).path;
    const std::filesystem::path source = browserForm(m_files.sourceNativePath());
    if (!source.empty() && displayName(source) == path)
        return source;
    return nativePath(path);
}

bool SortingSession::relistDestinationHolding(const QString &folder)
{
    const QString &root = m_destination.DestRoot();
    if (root.isEmpty() || !m_destination.usable() ||
        !withTrailingSeparator(folder).startsWith(root))
        return false;
    // Files went from a group folder: its count is read again, with every other.
    m_destination.clear();
    m_destination.ListDestinationFolders(m_messages);
    return true;
}

bool SortingSession::startJournal(const fs::path &source)
{
    if (m_stateFolder.empty())
        return m_journal.start(source);
    // The last run's journal, kept for its account's offers, is of no use any more.
    dropEmptyJournal();
    auto file = std::make_unique<JournalFile>();
    QString error;
    if (!file->create(m_fs, m_stateFolder, &error)) {
        m_journal.clear();
        m_messages.showMessage(
            QStringLiteral("Can not write the record of this run in %1\n%2\nNothing was moved.")
                .arg(displayName(m_stateFolder), error),
            oopsTitle());
        return false;
    }
    if (!m_journal.start(source, std::move(file))) {
        m_messages.showMessage(m_journal.error() + QStringLiteral("\nNothing was moved."),
                               oopsTitle());
        m_journal.clear();
        return false;
    }
    m_startedHere = m_journal.filePath();
    // Runs older than the last few are forgotten; the new one counts once it has moved a file.
    forgetRunsBeyond(KeptRuns + 1);
    return true;
}

void SortingSession::endJournal(bool offersMoves)
{
    if (m_stateFolder.empty() || m_journal.filePath().empty())
        return;
    if (!m_journal.isEmpty())
        forgetRunsBeyond(KeptRuns);
    else if (!offersMoves && dropEmptyJournal())
        loadNewestUndoable();
}

// A run that moved nothing has nothing to take back, and pushes no run that has out of the
// kept ones: its journal goes, closed first (Windows removes no open file).
bool SortingSession::dropEmptyJournal()
{
    if (m_stateFolder.empty() || m_journal.filePath().empty() || !m_journal.isEmpty() ||
        m_journal.filePath() != m_startedHere)
        return false;
    const fs::path file = m_journal.filePath();
    m_journal.clear();
    std::error_code ec;
    fs::remove(file, ec);
    m_startedHere.clear();
    return true;
}

void SortingSession::forgetRunsBeyond(std::size_t kept)
{
    const std::vector<fs::path> files = journalFiles();
    for (std::size_t i = kept; i < files.size(); ++i) {
        std::error_code ec;
        fs::remove(files[i], ec);
        fs::remove(JournalFile::lockOf(files[i]), ec);
    }
}

std::vector<RunJournal::Summary> SortingSession::pastRuns() const
{
    std::vector<RunJournal::Summary> runs;
    if (m_stateFolder.empty())
        return runs;
    // A journal of a million moves takes a second to read: the list of runs, shown afresh
    // after every run and undo, reads only those that changed.
    std::map<fs::path, ReadSummary> read;
    for (const fs::path &file : journalFiles()) {
        std::error_code sizeError, timeError;
        ReadSummary now{fs::file_size(file, sizeError), fs::last_write_time(file, timeError), {}};
        auto known = m_summaries.find(file);
        if (!sizeError && !timeError && known != m_summaries.end() &&
            known->second.length == now.length && known->second.changed == now.changed)
            now.summary = std::move(known->second.summary);
        else
            now.summary = RunJournal::summaryOf(file);
        if (!now.summary.source.empty())
            runs.push_back(now.summary);
        read[file] = std::move(now);
    }
    m_summaries = std::move(read);
    return runs;
}

void SortingSession::journalSettled()
{
    if (m_journal.isEmpty() && !m_stateFolder.empty())
        loadNewestUndoable();
}

std::vector<UnfinishedRun> SortingSession::unfinishedRuns() const
{
    std::vector<UnfinishedRun> runs;
    if (m_stateFolder.empty())
        return runs;
    for (const fs::path &file : journalFiles()) {
        // A run of this session's own is not one a crash stopped, however far it got.
        if (file == m_startedHere)
            continue;
        if (std::optional<UnfinishedRun> run =
                UnfinishedRun::of(m_fs, file, file == m_journal.filePath()))
            runs.push_back(std::move(*run));
    }
    return runs;
}

void SortingSession::settleUnfinished(const UnfinishedRun &run, UnfinishedRun::Choice choice)
{
    // The journal held for an undo may be this one: it is read again afterwards.
    m_journal.clear();
    QString error;
    if (!run.settle(m_fs, choice, &error))
        m_messages.showMessage(QStringLiteral("Can not write the record of the run in %1\n%2")
                                   .arg(displayName(run.journalFile()), error),
                               oopsTitle());
    if (choice == UnfinishedRun::Choice::Undo) {
        m_journal = RunJournal::load(m_fs, run.journalFile());
        if (!m_journal.isEmpty())
            return;
    }
    loadNewestUndoable();
}

std::vector<fs::path> SortingSession::journalFiles() const
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(m_stateFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        if (p.extension() == ".journal" && it->is_regular_file(ec))
            files.push_back(p);
    }
    // Their names begin with the time they were made.
    std::sort(files.begin(), files.end(), std::greater<>());
    return files;
}

void SortingSession::loadNewestUndoable()
{
    m_journal.clear();
    for (const fs::path &file : journalFiles()) {
        RunJournal journal = RunJournal::load(m_fs, file);
        if (!journal.isEmpty()) {
            m_journal = std::move(journal);
            return;
        }
    }
}
