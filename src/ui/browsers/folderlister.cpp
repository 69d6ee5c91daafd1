// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "browsers/folderlister.h"

#include "fileenumerator.h"

#include <QTimer>

#include <algorithm>

// Puts folder names in order and reads sub-folders off the receiver's thread. A request takes a
// ticket, waits for the event loop, is read and sorted on the pool, then reaches the callback
// under that ticket. Names that differ only in case fall to the exact compare, so only identical
// names tie: "Docs" goes before "docs".
bool lessFolderName(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

FolderLister::FolderLister(QObject *receiver, Listed listed)
    : m_receiver(receiver), m_listed(std::move(listed))
{}

quint64 FolderLister::list(const std::filesystem::path &folder)
{
    const quint64 ticket = m_nextTicket++;
    auto read = [folder] {
        auto listing = std::make_shared<SubfolderListing>();
        FolderListing read = listSubfolders(folder);
        listing->failed = !read.error.isEmpty();
        listing->entries.reserve(read.natives.size());
        // Both lists run in parallel: index i is the same folder in each.
        for (size_t i = 0; i < read.natives.size(); ++i)
            listing->entries.push_back({read.names[qsizetype(i)], std::move(read.natives[i])});
        std::sort(listing->entries.begin(), listing->entries.end(),
                  [](const SubfolderListing::Entry &a, const SubfolderListing::Entry &b) {
                      return lessFolderName(a.name, b.name);
                  });
        return listing;
    };
    // Fires from the event loop, after the ticket is returned, so the caller can record it before
    // the listing arrives.
    QTimer::singleShot(0, m_receiver, [this, ticket, read = std::move(read)] {
        m_work.run(m_receiver, read, [this, ticket](std::shared_ptr<SubfolderListing> listing) {
            m_listed(ticket, *listing);
        });
    });
    return ticket;
}
