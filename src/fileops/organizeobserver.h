// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

class FileEnumerator;

// What the window shows while a run works.
class OrganizeObserver
{
public:
    virtual ~OrganizeObserver() = default;
    // The destination list now holds the run's group rows.
    virtual void groupRowsReady() {}
    // At the start of every row: value counts from 1 to maximum. The bar becomes visible.
    virtual void progress(int value, int maximum) { (void)value, (void)maximum; }
    // The file browser should re-read its folder (moved files vanish from it); source is the
    // source folder as just read, to be taken as it is by a browser that lists that folder.
    virtual void refreshFileBrowser(const FileEnumerator &source) { (void)source; }
    // The run is over; the bar is hidden.
    virtual void finished() {}
};
