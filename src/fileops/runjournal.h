#pragma once

#include "filesystem.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class JournalFile;

// What a run moved, so that it can be taken back: every moved file by its source and its
// target with its size and modification time, and the folders the run made. Held in memory,
// and written as it goes into a journal file when the run is given one: appended, made durable
// at each sync() (once per batch of moves), and read back by load() after a restart, with the
// moves an undo took back already left out.
class RunJournal
{
public:
    struct Move
    {
        std::uint32_t folder = 0;   // index into folders()
        std::filesystem::path name; // the file's name at its source
        QString fileName;           // as shown
        FileSystem::Stamp stamp;    // the file as the run left it; size -1 when not known
        std::uint32_t record = 0;   // its number among the run's moves, as written
        // Its name in the group folder when it differs ("name (2).jpg"); empty: name.
        std::filesystem::path targetName;

        const std::filesystem::path &nameThere() const
        {
            return targetName.empty() ? name : targetName;
        }
    };
    struct Folder
    {
        std::filesystem::path path;
        bool created = false; // made by the run, so taken away again when it is left empty
        bool root = false;    // the destination's root, not a group folder
    };

    RunJournal();
    ~RunJournal();
    RunJournal(RunJournal &&) noexcept;
    RunJournal &operator=(RunJournal &&) noexcept;

    // Forgets everything and starts the journal of a run from one source folder, written into
    // file when one is given. False (with error()) when the start cannot be written: nothing
    // should move then.
    bool start(const std::filesystem::path &sourceFolder, std::unique_ptr<JournalFile> file);
    bool start(const std::filesystem::path &sourceFolder);
    void clear() { start({}); }
    // Nothing a run could take back.
    bool isEmpty() const { return m_moves.empty(); }
    bool onDisk() const { return m_file != nullptr; }
    const std::filesystem::path &filePath() const;

    std::uint32_t addFolder(const std::filesystem::path &folder, bool created, bool root = false);
    // The run removed a folder it had made again (nothing went into it).
    void forgetFolder(std::uint32_t folder);
    // targetName: the file's name in the folder when the move gave it another one.
    void addMove(std::uint32_t folder, const std::filesystem::path &name, const QString &fileName,
                 const FileSystem::Stamp &stamp = {}, const std::filesystem::path &targetName = {});
    // An undo settled a move (taken back, or left where it is with a reason).
    void settled(const Move &move);
    // The moves of the run are over.
    void finishRun();
    // Makes everything written so far durable; false (with error()) when it cannot.
    bool sync();
    const QString &error() const { return m_error; }

    const std::filesystem::path &sourceFolder() const { return m_source; }
    const std::vector<Folder> &folders() const { return m_folders; }
    const std::vector<Move> &moves() const { return m_moves; }
    std::filesystem::path sourceOf(const Move &m) const { return m_source / m.name; }
    std::filesystem::path targetOf(const Move &m) const
    {
        return m_folders[m.folder].path / m.nameThere();
    }

    // Keeps only the moves whose flag is set (the others were taken back or settled), and
    // the folders they or a created folder still need. A journal on disk that is left with
    // nothing is marked undone.
    void keepOnly(const std::vector<bool> &keep, const std::vector<bool> &folderGone);

    // The journal of a file as the run and its undos left it, appended to from then on; read
    // up to its last whole record. Empty when it holds nothing left to take back.
    static RunJournal load(FileSystem &fs, const std::filesystem::path &file);

    // What a journal file tells of its run, for a list of the runs; read only.
    struct Summary
    {
        QDateTime started;
        std::filesystem::path source;
        std::filesystem::path destination; // the root the group folders were made in
        int moved = 0;                     // files the run moved
        int left = 0;                      // of them, not yet taken back
    };
    static Summary summaryOf(const std::filesystem::path &file);

private:
    // Reads a journal file into journal (its moves not yet taken back), and what it tells of
    // its run; false when it is no journal.
    static bool parse(const std::filesystem::path &file, RunJournal &journal, Summary &summary,
                      qint64 &wholeLength);

    void write(char type, const QByteArray &payload);

    std::filesystem::path m_source;
    std::vector<Folder> m_folders;
    std::vector<Move> m_moves;
    std::uint32_t m_recorded = 0; // moves written, taken back or not
    std::unique_ptr<JournalFile> m_file;
    QString m_error;
};
