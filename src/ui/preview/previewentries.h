// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "preview/picturepreview.h"

class BrowserPane;
class FileEnumerator;
class ListPane;
class SortingSession;

// The files the quick preview shows for the rows of the file list and of the file browser.
PicturePreview::Entry fileListEntry(const SortingSession &session, int row);
PicturePreview::Entry fileBrowserEntry(const FileEnumerator &browser, int row);

// The quick preview of window, for Space on the file list and on the file browser.
PicturePreview *attachQuickPreview(QWidget *window, const ListPane &lists,
                                   const SortingSession &session, const BrowserPane &browsers);
