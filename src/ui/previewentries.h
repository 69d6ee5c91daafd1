#pragma once

#include "picturepreview.h"

#include <filesystem>

class BrowserPane;
class FileEnumerator;
class FileList;
class ListPane;

// The folder the file of a file list row lies in, native: the source folder as it was listed
// when the row's path column names it, else the path column's own text.
std::filesystem::path fileRowFolder(const FileList &files, int row);

// The files the quick preview shows for the rows of the file list and of the file browser.
PicturePreview::Entry fileListEntry(const FileList &files, int row);
PicturePreview::Entry fileBrowserEntry(const FileEnumerator &browser, int row);

// The quick preview of window, for Space on the file list and on the file browser.
PicturePreview *attachQuickPreview(QWidget *window, const ListPane &lists, const FileList &files,
                                   const BrowserPane &browsers);
