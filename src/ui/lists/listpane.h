// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QObject>

#include <functional>
#include <vector>

class DestListModel;
class Destination;
class FileEnumerator;
class FileList;
class FileListModel;
class QTreeView;
class QWidget;
struct ColumnWidths;
struct WindowGeometry;

// The file list lsvMain and the destination list trvOutDir with the splitter imgWidth between
// them. The lists only show the window's file list and destination; after every change there
// the window tells the pane what changed.
//
// A click on a column header is raised as fileColumnClicked() or destColumnClicked() with the
// column counted from 1. The controls live on the window's canvas, where the window lays them
// out.
class ListPane : public QObject
{
    Q_OBJECT
public:
    ListPane(QWidget *canvas, const FileList &files, const Destination &destination,
             QObject *parent = nullptr);

    QTreeView *lsvMain() const { return m_lsvMain; }
    QWidget *imgWidth() const { return m_imgWidth; }
    QTreeView *trvOutDir() const { return m_trvOutDir; }
    void applyGeometry(const WindowGeometry &g);
    // The two lists only, as a splitter drag moves them.
    void placeLists(const WindowGeometry &g);
    void setFileColumnWidths(const ColumnWidths &c);

    // The file list's selected rows in ascending order; each list's selected item: the current
    // row when it is selected, else the first selected row, else -1.
    std::vector<int> selectedFileRows() const;
    int selectedFileRow() const;
    int selectedDestRow() const;

    // The file list was filled or emptied: the first row File2 listed becomes current.
    void fileListRebuilt(const FileEnumerator &File2);
    // The rows' groups changed in place.
    void fileGroupsChanged();
    // The destination list was filled: its first row becomes current.
    void destinationListRebuilt();
    // A run listed its group rows: they show at once, since the run does not yield.
    void destinationRowsShown();
    // sort reorders the list; the selection follows its rows into the new order.
    void sortFileList(const std::function<void()> &sort);
    void sortDestinationList(const std::function<void()> &sort);

signals:
    void fileColumnClicked(int ColumnHeader);
    void destColumnClicked(int ColumnHeader);

private:
    void updateSortIndicators();
    // The count column's width for its widest number and its header, and keeping it so.
    void measureCounts();
    // Narrows the name column as far as the count column, countColumnWidth wide, falls short.
    void keepCountsWhole(int countColumnWidth);

    const FileList &m_files;
    const Destination &m_destination;
    QTreeView *m_lsvMain = nullptr;
    FileListModel *m_fileModel = nullptr;
    QWidget *m_imgWidth = nullptr;
    QTreeView *m_trvOutDir = nullptr;
    DestListModel *m_destModel = nullptr;
    int m_countWidth = 0;
    int m_countsViewportWidth = 0; // the destination list's width at the last look
};
