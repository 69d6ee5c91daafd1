// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "linkrepair.h"

#include "filesystem.h"
#include "movebatch.h"

#include <cerrno>

namespace fs = std::filesystem;

LinkRepair::LinkRepair(FileSystem &fsys) : m_fs(fsys) {}

void LinkRepair::fileMoved(const fs::path &was, const fs::path &now)
{
    m_moved.emplace(was, now);
}

void LinkRepair::addLink(const fs::path &now, const fs::path &writtenFor, std::size_t tag,
                         const fs::path &formerText)
{
    m_linkAt.emplace(now, m_links.size());
    m_links.push_back({now, writtenFor, tag, formerText});
}

std::vector<std::size_t> LinkRepair::repair()
{
    std::vector<std::size_t> lost;
    for (Link &link : m_links) {
        repair(link);
        if (link.lost)
            lost.push_back(link.tag);
    }
    return lost;
}

void LinkRepair::repair(Link &link)
{
    if (link.state != State::Open)
        return;
    link.state = State::Busy;
    fs::path leadsTo, text, folder;
    const bool leads = m_fs.realPath(link.now, leadsTo) == 0;
    // A link that leads somewhere is only given back its former text when that leads to the
    // same file (a copy across file systems, or the run's repair, wrote another way there).
    if (leads && !link.formerText.empty() && m_fs.linkText(link.now, text) == 0 &&
        text.native() != link.formerText.native() &&
        m_fs.realPath(link.now.parent_path() / link.formerText, folder) == 0 && folder == leadsTo)
        link.lost = MoveBatch::pointLinkAt(m_fs, link.now, leadsTo, link.formerText) != 0;
    // Else only a link that leads nowhere is touched; an absolute one was never the run's to
    // mend.
    if (leads || m_fs.linkText(link.now, text) != 0 || text.is_absolute()) {
        link.state = State::Done;
        return;
    }
    // Its former text, where it leads somewhere again (its file back), is the one it gets.
    if (!link.formerText.empty()) {
        const fs::path formerFile = (link.now.parent_path() / link.formerText).lexically_normal();
        if (const auto next = m_linkAt.find(formerFile); next != m_linkAt.end())
            repair(m_links[next->second]);
        if (m_fs.realPath(formerFile, folder) == 0 &&
            MoveBatch::pointLinkAt(m_fs, link.now, formerFile, link.formerText) == 0) {
            link.state = State::Done;
            return;
        }
    }
    // Its text was written for the folder it is in, or, when its file had moved before it
    // and it was moved as it was, still for the folder it came from.
    std::vector<fs::path> from;
    if (m_fs.realPath(link.now.parent_path(), folder) == 0)
        from.push_back(folder);
    if (!link.writtenFor.empty() && m_fs.realPath(link.writtenFor, folder) == 0)
        from.push_back(folder);
    for (const fs::path &f : from) {
        const fs::path named = wayOf(f, text);
        const auto moved = named.empty() ? m_moved.end() : m_moved.find(named);
        if (moved == m_moved.end() || moved->second == link.now)
            continue;
        // A link to a link can only be checked once the one it leads to leads somewhere.
        if (const auto next = m_linkAt.find(moved->second); next != m_linkAt.end())
            repair(m_links[next->second]);
        // A loop of links led nowhere before the run either.
        const int err = MoveBatch::pointLinkAt(m_fs, link.now, moved->second, link.formerText);
        link.lost = err != 0 && err != ELOOP;
        break;
    }
    link.state = State::Done;
}

fs::path LinkRepair::wayOf(const fs::path &folder, const fs::path &text) const
{
    const fs::path name = text.filename();
    if (name.empty() || name == "." || name == "..")
        return {};
    // Folders stay where they are in a run, so the disk still tells where "sub/.." leads.
    fs::path real;
    if (m_fs.realPath(folder / text.parent_path(), real) != 0)
        return {};
    return real / name;
}
