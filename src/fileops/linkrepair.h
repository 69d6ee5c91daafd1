// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>

class FileSystem;

// Points relative symbolic links at the new places of files that moved in the same run (an
// organize run or its undo): a link whose file moved too leads nowhere once both moved, since
// its text was written for the place its file was at.
//
// The run tells every file it moved (links included, so that a link to a link is followed)
// and the links that may need it; repair() then gives each link that leads nowhere, but whose
// text names a file of the run, the text that leads to that file's new place. A link to a link
// is repaired after the link it leads to, in whatever order they came.
class LinkRepair
{
public:
    explicit LinkRepair(FileSystem &fsys);

    // A file of the run went from the real path was (its folder's real path and its name) to
    // now.
    void fileMoved(const std::filesystem::path &was, const std::filesystem::path &now);
    // A link at now that may need new text; its text may also have been written for the
    // folder writtenFor (the folder it was in before it moved). tag is the caller's. A text it
    // had before (formerText) is given back when it leads to the file again.
    void addLink(const std::filesystem::path &now, const std::filesystem::path &writtenFor,
                 std::size_t tag, const std::filesystem::path &formerText = {});
    bool hasLinks() const { return !m_links.empty(); }

    // Repairs what it can; the tags of the links that led to a file of the run and lead
    // nowhere now, in the order they were added.
    std::vector<std::size_t> repair();

private:
    enum class State
    {
        Open,
        Busy, // being repaired: a loop of links ends here
        Done,
    };
    struct Link
    {
        std::filesystem::path now;
        std::filesystem::path writtenFor;
        std::size_t tag = 0;
        std::filesystem::path formerText;
        State state = State::Open;
        bool lost = false;
    };
    void repair(Link &link);
    // Where text leads from folder, read from the disk up to its last name; empty when its
    // folders are not there or it ends in no name.
    std::filesystem::path wayOf(const std::filesystem::path &folder,
                                const std::filesystem::path &text) const;

    FileSystem &m_fs;
    std::map<std::filesystem::path, std::filesystem::path> m_moved; // was -> now
    std::map<std::filesystem::path, std::size_t> m_linkAt;          // now -> index in m_links
    std::vector<Link> m_links;
};
