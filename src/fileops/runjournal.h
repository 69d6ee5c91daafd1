#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

// What the last run moved, so that it can be taken back: every moved file by its source and
// its target, and the folders the run made. Held in memory only.
class RunJournal
{
public:
    struct Move
    {
        std::uint32_t folder = 0;   // index into folders()
        std::filesystem::path name; // the file's name, the same at both ends
        QString fileName;           // as shown
    };
    struct Folder
    {
        std::filesystem::path path;
        bool created = false; // made by the run, so taken away again when it is left empty
        bool root = false;    // the destination's root, not a group folder
    };

    // Forgets everything and starts the journal of a run from one source folder.
    void start(const std::filesystem::path &sourceFolder);
    void clear() { start({}); }
    // Nothing a run could take back.
    bool isEmpty() const { return m_moves.empty(); }

    std::uint32_t addFolder(const std::filesystem::path &folder, bool created, bool root = false);
    // The run removed a folder it had made again (nothing went into it).
    void forgetFolder(std::uint32_t folder) { m_folders[folder].created = false; }
    void addMove(std::uint32_t folder, const std::filesystem::path &name, const QString &fileName);

    const std::filesystem::path &sourceFolder() const { return m_source; }
    const std::vector<Folder> &folders() const { return m_folders; }
    const std::vector<Move> &moves() const { return m_moves; }
    std::filesystem::path sourceOf(const Move &m) const { return m_source / m.name; }
    std::filesystem::path targetOf(const Move &m) const
    {
        return m_folders[m.folder].path / m.name;
    }

    // Keeps only the moves whose flag is set (the others were taken back or settled), and
    // the folders they or a created folder still need.
    void keepOnly(const std::vector<bool> &keep, const std::vector<bool> &folderGone);

private:
    std::filesystem::path m_source;
    std::vector<Folder> m_folders;
    std::vector<Move> m_moves;
};
