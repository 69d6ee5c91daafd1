#include "sortingsession.h"

#include "deletion.h"
#include "journalfile.h"
#include "messagesink.h"
#include "nativepath.h"
#include "organizer.h"
#include "undorun.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

SortingSession::SortingSession(MessageSink &messages, FileSystem &fs,
                               std::filesystem::path stateFolder)
    : m_messages(messages), m_destination(fs), m_stateFolder(std::move(stateFolder)), m_fs(fs)
{
    if (!m_stateFolder.empty())
        loadNewestUndoable();
}

SortingSession::~SortingSession() = default;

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
    // Runs older than the last few are forgotten.
    const std::vector<fs::path> files = journalFiles();
    for (std::size_t i = KeptRuns; i < files.size(); ++i) {
        std::error_code ec;
        fs::remove(files[i], ec);
    }
    return true;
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
