// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

class QWidget;

// What a screen reader says of the window's controls that show no text of their own (the
// lists, the browsers, the run's strip and account, the preview): one table, by object name,
// given to each window's controls once they are made. The commands take their names from
// their texts.
namespace AccessibleNames {

// Names and describes root and every control below it that the table knows.
void apply(QWidget *root);

} // namespace AccessibleNames
