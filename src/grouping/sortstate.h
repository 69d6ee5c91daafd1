// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <algorithm>
#include <vector>

// The column sort of a list: a sorted flag, the sort column (0 = the row's own text) and the
// direction (0 ascending, 1 descending).
struct SortState
{
    bool sorted = false;
    int column = 0;
    int direction = 0;

    // A click on a column header: sorting on, the direction toggled, the column taken from the
    // header index (which counts from 1).
    void columnClick(int headerIndex)
    {
        sorted = true;
        direction = direction == 1 ? 0 : 1;
        column = headerIndex - 1;
    }
};

// Orders two texts the way the lists sort: case-insensitively, ties broken by exact code order
// so the result is deterministic.
inline int compareListText(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

// Stable sort of rows by compare(a, b, column) (negative, zero or positive); does nothing
// unless sorted.
template <typename Row, typename Compare>
void applySortBy(std::vector<Row> &rows, const SortState &state, Compare compare)
{
    if (!state.sorted)
        return;
    const int column = state.column;
    const bool descending = state.direction == 1;
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        const int c = compare(a, b, column);
        return descending ? c > 0 : c < 0;
    });
}

// Stable sort of rows by the text that textOf(row, column) gives; does nothing unless sorted.
template <typename Row, typename TextOf>
void applySort(std::vector<Row> &rows, const SortState &state, TextOf textOf)
{
    applySortBy(rows, state, [&](const Row &a, const Row &b, int column) {
        return compareListText(textOf(a, column), textOf(b, column));
    });
}
