#include "runjournal.h"

void RunJournal::start(const std::filesystem::path &sourceFolder)
{
    m_source = sourceFolder;
    m_folders.clear();
    m_moves.clear();
}

std::uint32_t RunJournal::addFolder(const std::filesystem::path &folder, bool created, bool root)
{
    m_folders.push_back({folder, created, root});
    return std::uint32_t(m_folders.size() - 1);
}

void RunJournal::addMove(std::uint32_t folder, const std::filesystem::path &name,
                         const QString &fileName)
{
    m_moves.push_back({folder, name, fileName});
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
        if (folderGone[f])
            m_folders[f].created = false;
    }
    if (m_moves.empty()) {
        m_folders.clear();
        m_source.clear();
    }
}
