// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "runhistory.h"

#include "journalfile.h"
#include "messagesink.h"
#include "nativepath.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

RunHistory::RunHistory(MessageSink &messages, FileSystem &fs, std::filesystem::path stateFolder,
                       Reading reading)
    : m_messages(messages), m_fs(fs), m_stateFolder(std::move(stateFolder))
{
    if (m_stateFolder.empty())
        return;
    if (reading == Reading::AtOnce)
        loadNewestUndoable();
    else
        m_awaitsReading = true;
}

RunHistory::Kept RunHistory::read(FileSystem &fs, const std::filesystem::path &stateFolder)
{
    Kept kept;
    if (stateFolder.empty())
        return kept;
    const std::vector<fs::path> files = journalFilesIn(stateFolder);
    // In the order the history itself reads them: the journal held open first, so that its
    // lock is not taken for another program's.
    kept.journal = newestUndoable(fs, files);
    kept.unfinished = unfinishedAmong(fs, files, {}, kept.journal.filePath());
    return kept;
}

std::vector<UnfinishedRun> RunHistory::adopt(Kept &&kept)
{
    m_awaitsReading = false;
    m_journal = std::move(kept.journal);
    return std::move(kept.unfinished);
}

RunHistory::~RunHistory()
{
    dropEmptyJournal();
}

bool RunHistory::startJournal(const fs::path &source)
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

void RunHistory::endJournal(bool offersMoves)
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
bool RunHistory::dropEmptyJournal()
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

void RunHistory::forgetRunsBeyond(std::size_t kept)
{
    const std::vector<fs::path> files = journalFiles();
    for (std::size_t i = kept; i < files.size(); ++i)
        forget(files[i]);
}

std::vector<RunJournal::Summary> RunHistory::pastRuns() const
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
        if (!now.summary.source.empty()) {
            runs.push_back(now.summary);
            // Asked afresh each time: the other program may have ended since.
            const RunJournal::Summary &s = now.summary;
            runs.back().elsewhere = (!s.finished || s.undoInterrupted) &&
                                    file != m_journal.filePath() && file != m_startedHere &&
                                    JournalFile::inUse(file);
        }
        read[file] = std::move(now);
    }
    m_summaries = std::move(read);
    return runs;
}

bool RunHistory::catchUp()
{
    if (m_journal.changedElsewhere()) {
        const fs::path file = m_journal.filePath();
        m_journal.clear();
        m_journal = RunJournal::load(m_fs, file);
        if (m_journal.isEmpty()) {
            m_messages.showMessage(QStringLiteral("This run was undone in another window."),
                                   oopsTitle());
            loadNewestUndoable();
            return false;
        }
    }
    followNewerRuns();
    return !m_journal.isEmpty();
}

void RunHistory::followNewerRuns()
{
    if (m_stateFolder.empty())
        return;
    // Newest first, down to the one held here.
    for (const fs::path &file : journalFiles()) {
        if (file == m_journal.filePath())
            return;
        const RunJournal::Summary run = RunJournal::summaryOf(file);
        // One still moving, or one a crash stopped (the offer's), is not taken here.
        if (run.left == 0 || !run.finished || run.undoInterrupted)
            continue;
        m_journal = RunJournal::load(m_fs, file);
        if (!m_journal.isEmpty())
            return;
    }
}

RunJournal RunHistory::abandonJournal()
{
    RunJournal taken = std::move(m_journal);
    m_journal = RunJournal();
    return taken;
}

void RunHistory::journalSettled()
{
    if (m_journal.isEmpty() && !m_stateFolder.empty())
        loadNewestUndoable();
}

std::vector<UnfinishedRun> RunHistory::unfinishedRuns() const
{
    if (m_stateFolder.empty())
        return {};
    return unfinishedAmong(m_fs, journalFiles(), m_startedHere, m_journal.filePath());
}

std::vector<UnfinishedRun> RunHistory::unfinishedAmong(FileSystem &fs,
                                                       const std::vector<fs::path> &files,
                                                       const fs::path &startedHere,
                                                       const fs::path &held)
{
    std::vector<UnfinishedRun> runs;
    for (const fs::path &file : files) {
        // A run of this session's own is not one a crash stopped, however far it got.
        if (file == startedHere)
            continue;
        if (std::optional<UnfinishedRun> run = UnfinishedRun::of(fs, file, file == held))
            runs.push_back(std::move(*run));
    }
    return runs;
}

OrganizeReport RunHistory::settleUnfinished(const UnfinishedRun &run, UnfinishedRun::Choice choice,
                                            const Worker &worker, bool *heldForUndo)
{
    // The journal held for an undo may be this one: it is read again afterwards.
    m_journal.clear();
    QString error;
    bool written = true;
    bool held = false;
    OrganizeReport putBack;
    const auto work = [&] {
        RunJournal settled;
        written = run.settle(m_fs, choice, &error, &settled, &putBack);
        // What the files are now is known in memory only: the next undo takes that back.
        if (!written && !settled.isEmpty()) {
            m_journal = std::move(settled);
            held = true;
            return;
        }
        const bool nothingLeft =
            written && run.kind() == UnfinishedRun::Kind::Run && leftNothing(settled);
        // Closed before it is read again or removed: its lock goes to the one held next.
        settled.clear();
        if (nothingLeft) {
            forget(run.journalFile());
        } else if (choice == UnfinishedRun::Choice::Undo) {
            m_journal = RunJournal::load(m_fs, run.journalFile());
            held = !m_journal.isEmpty();
            if (held)
                return;
        }
        loadNewestUndoable();
    };
    if (worker)
        worker(work);
    else
        work();
    if (!written)
        m_messages.showMessage(
            QStringLiteral("Can not write the record of the run in %1\n%2\nThe files were put "
                           "right as far as that could be done without it; the run will be "
                           "offered again at the next start.")
                .arg(displayName(run.journalFile()), error),
            oopsTitle());
    if (heldForUndo)
        *heldForUndo = held;
    return putBack;
}

bool RunHistory::leftNothing(const RunJournal &settled)
{
    if (!settled.isEmpty())
        return false;
    const std::vector<RunJournal::Folder> &folders = settled.folders();
    return std::none_of(folders.begin(), folders.end(),
                        [](const RunJournal::Folder &f) { return f.created; });
}

void RunHistory::forget(const fs::path &journal)
{
    std::error_code ec;
    fs::remove(journal, ec);
    fs::remove(JournalFile::lockOf(journal), ec);
}

std::vector<fs::path> RunHistory::journalFiles() const
{
    return journalFilesIn(m_stateFolder);
}

std::vector<fs::path> RunHistory::journalFilesIn(const fs::path &folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        if (p.extension() == ".journal" && it->is_regular_file(ec))
            files.push_back(p);
    }
    // Their names begin with the time they were made.
    std::sort(files.begin(), files.end(), std::greater<>());
    return files;
}

void RunHistory::loadNewestUndoable()
{
    m_journal.clear();
    m_journal = newestUndoable(m_fs, journalFiles());
}

RunJournal RunHistory::newestUndoable(FileSystem &fs, const std::vector<fs::path> &files)
{
    for (const fs::path &file : files) {
        RunJournal journal = RunJournal::load(fs, file);
        if (!journal.isEmpty())
            return journal;
    }
    return {};
}
