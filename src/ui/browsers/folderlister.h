// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "backgroundwork.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// The folder tree's order of names: case-insensitive, ties by exact code order.
bool lessFolderName(const QString &a, const QString &b);

// One reading of a folder's sub-folders, in the tree's order.
struct SubfolderListing
{
    struct Entry
    {
        QString name;
        std::filesystem::path native;
    };
    std::vector<Entry> entries;
    bool failed = false; // the folder could not be read
};

// Reads folders' sub-folders for the folder tree on a pool of its own, sorted there too, so a
// folder of a million pictures does not hold up the window while it is read for its few
// sub-folders. Every reading asked for is delivered, on the receiver's thread, with the
// ticket list() gave; the receiver tells by the ticket whether it still wants it.
class FolderLister
{
public:
    using Listed = std::function<void(quint64 ticket, SubfolderListing &listing)>;
    FolderLister(QObject *receiver, Listed listed);

    // Starts once the window's call that asked is done: pointed at a folder, the browsers ask
    // for it twice within one call, and the file browser's read, announced by then, then gives
    // this one the sub-folders instead of a second pass over the folder.
    quint64 list(const std::filesystem::path &folder);

private:
    QObject *m_receiver = nullptr;
    Listed m_listed;
    quint64 m_nextTicket = 1;
    BackgroundWork m_work{QStringLiteral("folder tree"), 2};
};
