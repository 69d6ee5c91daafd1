// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "destination.h"
#include "fileenumerator.h"
#include "filerow.h"

#include <functional>
#include <vector>

class OrganizeObserver;
class SortingSession;

// Rebuilds both lists from the disk as it is at a run's end, the destination first, so that
// what is left in the source folder is matched against the folders that exist.
//
// In two steps, so that the reading need not hold up the window: read() takes the
// destination's folders with their counts and the source folder's files from the disk and
// makes the file rows from them, changing neither list, so it may run on the thread of the
// moves once they are over, while the lists are only shown; apply() hands the result to the
// lists, on the thread that owns them, and reads first when read() did not run. What the
// lists held before is freed on a thread of the global pool.
class ListRebuild
{
public:
    // checkpoint, when given, is called after each disk's listing, before the session is
    // read again (it may throw to stop the reading).
    void read(const SortingSession &session, const std::function<void()> &checkpoint = {});
    // observer, when given, is told to refresh the file browser with the source as read.
    void apply(SortingSession &session, OrganizeObserver *observer = nullptr);

private:
    bool m_read = false;
    FolderRows m_folders;
    FileEnumerator m_source;
    std::vector<FileRow> m_rows;
};
