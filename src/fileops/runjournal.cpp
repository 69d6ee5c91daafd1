#include "runjournal.h"

#include "journalfile.h"
#include "nativepath.h"

#include <QDateTime>

#include <set>

namespace fs = std::filesystem;

namespace {

// The record types of a journal file.
constexpr char Start = 'S';
constexpr char FolderMade = 'F';
constexpr char FolderGone = 'f';
constexpr char Moved = 'M';
constexpr char Settled = 'T';
constexpr char Finished = 'E';
constexpr char Undone = 'D';

// The tags of a Moved record's optional fields.
constexpr std::uint8_t TargetName = 'N';

} // namespace

RunJournal::RunJournal() = default;
RunJournal::~RunJournal() = default;
RunJournal::RunJournal(RunJournal &&) noexcept = default;
RunJournal &RunJournal::operator=(RunJournal &&) noexcept = default;

bool RunJournal::start(const fs::path &sourceFolder, std::unique_ptr<JournalFile> file)
{
    m_source = sourceFolder;
    m_folders.clear();
    m_moves.clear();
    m_recorded = 0;
    m_error.clear();
    m_file = std::move(file);
    if (!m_file)
        return true;
    write(Start,
          JournalFile::Writer().i64(QDateTime::currentMSecsSinceEpoch()).path(sourceFolder).data());
    return sync();
}

bool RunJournal::start(const fs::path &sourceFolder)
{
    return start(sourceFolder, nullptr);
}

const fs::path &RunJournal::filePath() const
{
    static const fs::path none;
    return m_file ? m_file->path() : none;
}

void RunJournal::write(char type, const QByteArray &payload)
{
    if (m_file)
        m_file->append(type, payload);
}

std::uint32_t RunJournal::addFolder(const fs::path &folder, bool created, bool root)
{
    m_folders.push_back({folder, created, root});
    if (m_file)
        write(FolderMade, JournalFile::Writer()
                              .u8(std::uint8_t((created ? 1 : 0) | (root ? 2 : 0)))
                              .path(folder)
                              .data());
    return std::uint32_t(m_folders.size() - 1);
}

void RunJournal::forgetFolder(std::uint32_t folder)
{
    m_folders[folder].created = false;
    if (m_file)
        write(FolderGone, JournalFile::Writer().u32(folder).data());
}

void RunJournal::addMove(std::uint32_t folder, const fs::path &name, const QString &fileName,
                         const FileSystem::Stamp &stamp, const fs::path &targetName)
{
    const fs::path renamed = targetName == name ? fs::path() : targetName;
    m_moves.push_back({folder, name, fileName, stamp, m_recorded++, renamed});
    if (!m_file)
        return;
    JournalFile::Writer record;
    record.u32(folder).path(name).bytes(fileName.toUtf8()).i64(stamp.size).i64(stamp.modified);
    // Only a move under another name has the field, so the journals of older versions read.
    if (!renamed.empty())
        record.u8(TargetName).path(renamed);
    write(Moved, record.data());
}

void RunJournal::settled(const Move &move)
{
    if (m_file)
        write(Settled, JournalFile::Writer().u32(move.record).data());
}

void RunJournal::finishRun()
{
    if (m_file)
        write(Finished, JournalFile::Writer().u32(m_recorded).data());
}

bool RunJournal::sync()
{
    if (!m_file || !m_error.isEmpty())
        return m_error.isEmpty();
    QString error;
    if (m_file->sync(&error))
        return true;
    m_error = QStringLiteral("Can not write the record of this run to %1\n%2")
                  .arg(displayName(m_file->path()), error);
    return false;
}

void RunJournal::keepOnly(const std::vector<bool> &keep, const std::vector<bool> &folderGone)
{
    std::vector<Move> kept;
    for (std::size_t i = 0; i < m_moves.size(); ++i) {
        if (i < keep.size() && keep[i])
            kept.push_back(std::move(m_moves[i]));
    }
    m_moves = std::move(kept);
    // Folder indices stay valid: a folder that is gone is only no longer made by the run.
    for (std::size_t f = 0; f < m_folders.size() && f < folderGone.size(); ++f) {
        if (folderGone[f] && m_folders[f].created)
            forgetFolder(std::uint32_t(f));
    }
    if (m_moves.empty()) {
        write(Undone, {});
        sync();
        m_file.reset();
        m_folders.clear();
        m_source.clear();
        return;
    }
    sync();
}

bool RunJournal::parse(const fs::path &file, RunJournal &journal, Summary &summary,
                       qint64 &wholeLength)
{
    const JournalFile::Contents contents = JournalFile::read(file);
    if (!contents.valid)
        return false;
    wholeLength = contents.wholeLength;
    std::set<std::uint32_t> settled;
    bool undone = false;
    for (const JournalFile::Record &record : contents.records) {
        JournalFile::Reader in(record.payload);
        switch (record.type) {
        case Start:
            summary.started = QDateTime::fromMSecsSinceEpoch(in.i64());
            journal.m_source = in.path();
            break;
        case FolderMade: {
            const std::uint8_t flags = in.u8();
            const fs::path path = in.path();
            if (!in.ok())
                break;
            journal.m_folders.push_back({path, (flags & 1) != 0, (flags & 2) != 0});
            if (summary.destination.empty())
                summary.destination = (flags & 2) != 0 ? path : path.parent_path();
            break;
        }
        case FolderGone: {
            const std::uint32_t f = in.u32();
            if (in.ok() && f < journal.m_folders.size())
                journal.m_folders[f].created = false;
            break;
        }
        case Moved: {
            Move m;
            m.folder = in.u32();
            m.name = in.path();
            m.fileName = QString::fromUtf8(in.bytes());
            m.stamp.size = in.i64();
            m.stamp.modified = in.i64();
            // Optional fields follow, each after its tag.
            while (in.ok() && !in.atEnd()) {
                if (in.u8() != TargetName)
                    break;
                m.targetName = in.path();
            }
            m.record = journal.m_recorded++;
            if (in.ok() && m.folder < journal.m_folders.size())
                journal.m_moves.push_back(std::move(m));
            break;
        }
        case Settled:
            settled.insert(in.u32());
            break;
        case Undone:
            undone = true;
            break;
        default:
            break;
        }
    }
    summary.source = journal.m_source;
    summary.moved = int(journal.m_moves.size());
    if (undone || journal.m_source.empty())
        journal.m_moves.clear();
    std::erase_if(journal.m_moves, [&](const Move &m) { return settled.count(m.record) != 0; });
    summary.left = int(journal.m_moves.size());
    return true;
}

RunJournal RunJournal::load(FileSystem &fsys, const fs::path &file)
{
    RunJournal journal;
    Summary summary;
    qint64 wholeLength = 0;
    if (!parse(file, journal, summary, wholeLength) || journal.m_moves.empty()) {
        journal.m_moves.clear();
        return journal;
    }
    auto out = std::make_unique<JournalFile>();
    QString error;
    if (out->reopen(fsys, file, wholeLength, &error))
        journal.m_file = std::move(out);
    else
        journal.m_error = error;
    return journal;
}

RunJournal::Summary RunJournal::summaryOf(const fs::path &file)
{
    RunJournal journal;
    Summary summary;
    qint64 wholeLength = 0;
    parse(file, journal, summary, wholeLength);
    return summary;
}
