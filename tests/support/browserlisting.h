// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// The file browser reads its folder on a thread of its own: a test waits for the rows.

#include "browsers/filebrowsermodel.h"

#include <QSignalSpy>

namespace testing {

// True once the browser shows the rows of the last listing it was asked for.
inline bool waitForListing(const QAbstractItemModel *model, int timeoutMs = 10000)
{
    const auto *browser = qobject_cast<const FileBrowserModel *>(model);
    if (!browser)
        return false;
    QSignalSpy listed(browser, &FileBrowserModel::listed);
    while (browser->listing()) {
        if (!listed.wait(timeoutMs))
            return false;
    }
    return true;
}

} // namespace testing
