// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/listpane.h"

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "layout.h"
#include "lists/destlistmodel.h"
#include "lists/filelistmodel.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <unordered_set>

namespace {

// Inactive views show no selection: the highlight takes the background's colours.
void hideInactiveSelection(QWidget *view)
{
    QPalette pal = view->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Inactive, QPalette::Text));
    view->setPalette(pal);
}

QTreeView *makeListView(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->header()->setSectionsMovable(false);
    view->header()->setSectionsClickable(true);
    view->header()->setSortIndicatorShown(true);
    view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    hideInactiveSelection(view);
    return view;
}

void selectOnlyRow(QTreeView *view, int row)
{
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

void showSortState(QHeaderView *header, const SortState &state)
{
    if (state.sorted)
        header->setSortIndicator(state.column,
                                 state.direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

} // namespace

ListPane::ListPane(QWidget *canvas, const FileList &files, const Destination &destination,
                   QObject *parent)
    : QObject(parent), m_files(files), m_destination(destination)
{
    m_fileModel = new FileListModel(m_files, this);
    m_lsvMain = makeListView(canvas, "lsvMain", m_fileModel);
    m_lsvMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lsvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every column can be widened at its header's edge; the last takes the rest of the width.
    m_lsvMain->header()->setStretchLastSection(true);
    connect(m_lsvMain->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit fileColumnClicked(section + 1); });

    // Created before the destination list so that the list lies above it: only the strip
    // between the two lists shows.
    m_imgWidth = new QWidget(canvas);
    m_imgWidth->setObjectName(QStringLiteral("imgWidth"));
    m_imgWidth->setCursor(Qt::SizeHorCursor);
    m_imgWidth->setMouseTracking(true);

    m_destModel = new DestListModel(m_destination, this);
    m_trvOutDir = makeListView(canvas, "trvOutDir", m_destModel);
    m_trvOutDir->setToolTip(QStringLiteral("destination paths"));
    m_trvOutDir->setSelectionMode(QAbstractItemView::SingleSelection);
    m_trvOutDir->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::SelectedClicked);
    // The count column takes what the name column leaves, and never less than its numbers
    // need: the name column gives way.
    m_trvOutDir->header()->setStretchLastSection(true);
    m_trvOutDir->header()->resizeSection(0, Twips::toPixels(1440));
    m_trvOutDir->header()->resizeSection(1, Twips::toPixels(240));
    connect(m_trvOutDir->header(), &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) {
                if (section != 1)
                    return;
                // Only a list that got narrower takes width from the name column; a name
                // column the user widened keeps its width. The size is the signal's: the
                // header still reports the old one while it tells of the change.
                const int width = m_trvOutDir->viewport()->width();
                const bool narrowed = width < m_countsViewportWidth;
                m_countsViewportWidth = width;
                if (narrowed)
                    keepCountsWhole(newSize);
            });
    connect(m_trvOutDir->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit destColumnClicked(section + 1); });
}

void ListPane::applyGeometry(const WindowGeometry &g)
{
    placeLists(g);
    m_imgWidth->setGeometry(g.imgWidth.toPixels());
}

void ListPane::placeLists(const WindowGeometry &g)
{
    m_lsvMain->setGeometry(g.lsvMain.toPixels());
    m_trvOutDir->setGeometry(g.trvOutDir.toPixels());
}

void ListPane::setFileColumnWidths(const ColumnWidths &c)
{
    QHeaderView *h = m_lsvMain->header();
    h->resizeSection(0, Twips::toPixels(c.fileName));
    h->resizeSection(1, Twips::toPixels(c.path));
    h->resizeSection(2, Twips::toPixels(c.destinationPath));
}

std::vector<int> ListPane::selectedFileRows() const
{
    std::vector<int> rows;
    const QItemSelection sel = m_lsvMain->selectionModel()->selection();
    for (const QItemSelectionRange &range : sel) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ListPane::selectedFileRow() const
{
    const QItemSelectionModel *sel = m_lsvMain->selectionModel();
    const QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row()))
        return current.row();
    const std::vector<int> rows = selectedFileRows();
    return rows.empty() ? -1 : rows.front();
}

int ListPane::selectedDestRow() const
{
    const QItemSelectionModel *sel = m_trvOutDir->selectionModel();
    const QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row()))
        return current.row();
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListPane::fileListRebuilt(const FileEnumerator &File2)
{
    m_fileModel->reload();
    if (m_files.count() > 0) {
        // After a fill the current row is the first one the enumerator listed.
        int row = 0;
        if (m_files.sortState().sorted && File2.count() > 0) {
            const std::filesystem::path &first = File2.nativeName(0);
            for (int i = 0; i < m_files.count(); ++i) {
                if (m_files.row(i).nativeName == first) {
                    row = i;
                    break;
                }
            }
        }
        selectOnlyRow(m_lsvMain, row);
    }
    // A new list starts at its top left, wherever its current row is.
    m_lsvMain->scrollToTop();
    m_lsvMain->horizontalScrollBar()->setValue(0);
    updateSortIndicators();
}

void ListPane::fileGroupsChanged()
{
    m_fileModel->groupsChanged();
}

void ListPane::destinationListRebuilt()
{
    m_destModel->reload();
    if (m_destination.count() > 0)
        selectOnlyRow(m_trvOutDir, 0);
    m_trvOutDir->scrollToTop();
    m_trvOutDir->horizontalScrollBar()->setValue(0);
    measureCounts();
    updateSortIndicators();
}

void ListPane::destinationRowsShown()
{
    m_destModel->reload();
    measureCounts();
    m_trvOutDir->viewport()->repaint();
}

void ListPane::measureCounts()
{
    QHeaderView *h = m_trvOutDir->header();
    // QTreeView keeps its override protected; the view's own measure of the cells is wanted.
    const QAbstractItemView *view = m_trvOutDir;
    m_countWidth = std::max(h->sectionSizeHint(1), view->sizeHintForColumn(1));
    m_countsViewportWidth = m_trvOutDir->viewport()->width();
    // A name column that cuts the names shown (day folders, "2019-05-01", at the start-up
    // width) widens to the widest of them, as far as the counts leave room; one wide enough
    // keeps its width. The view measures the rows in sight only.
    const int names = view->sizeHintForColumn(0);
    const int room = m_countsViewportWidth - m_countWidth;
    if (names > h->sectionSize(0) && room > h->sectionSize(0))
        h->resizeSection(0, std::min(names, room));
    keepCountsWhole(h->sectionSize(1));
}

void ListPane::keepCountsWhole(int countColumnWidth)
{
    QHeaderView *h = m_trvOutDir->header();
    const int shortBy = m_countWidth - countColumnWidth;
    if (shortBy <= 0)
        return;
    const int nameWidth = std::max(h->minimumSectionSize(), h->sectionSize(0) - shortBy);
    if (nameWidth < h->sectionSize(0))
        h->resizeSection(0, nameWidth);
}

void ListPane::sortFileList(const std::function<void()> &sort)
{
    std::unordered_set<std::filesystem::path::string_type> selected;
    for (int r : selectedFileRows())
        selected.insert(m_files.row(r).nativeName.native());
    const int currentRow = m_lsvMain->currentIndex().row();
    const std::filesystem::path current =
        currentRow >= 0 ? m_files.row(currentRow).nativeName : std::filesystem::path();

    sort();
    m_fileModel->reload();

    QItemSelection sel;
    int first = -1;
    int newCurrent = -1;
    for (int r = 0; r <= m_files.count(); ++r) {
        const bool in = r < m_files.count() && selected.count(m_files.row(r).nativeName.native());
        if (r < m_files.count() && currentRow >= 0 && m_files.row(r).nativeName == current)
            newCurrent = r;
        if (in && first < 0)
            first = r;
        if (!in && first >= 0) {
            sel.select(m_fileModel->index(first, 0), m_fileModel->index(r - 1, 2));
            first = -1;
        }
    }
    QItemSelectionModel *model = m_lsvMain->selectionModel();
    if (newCurrent >= 0)
        model->setCurrentIndex(m_fileModel->index(newCurrent, 0), QItemSelectionModel::NoUpdate);
    model->select(sel, QItemSelectionModel::ClearAndSelect);
    updateSortIndicators();
}

void ListPane::sortDestinationList(const std::function<void()> &sort)
{
    const int i = selectedDestRow();
    const std::filesystem::path current =
        i >= 0 ? m_destination.rows()[size_t(i)].nativeName : std::filesystem::path();
    sort();
    m_destModel->reload();
    measureCounts();
    for (int r = 0; i >= 0 && r < m_destination.count(); ++r) {
        if (m_destination.rows()[size_t(r)].nativeName == current) {
            selectOnlyRow(m_trvOutDir, r);
            break;
        }
    }
    updateSortIndicators();
}

void ListPane::updateSortIndicators()
{
    showSortState(m_lsvMain->header(), m_files.sortState());
    showSortState(m_trvOutDir->header(), m_destination.sortState());
}
