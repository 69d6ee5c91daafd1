// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QWidget>

class QLabel;
struct WindowGeometry;

// The three panels of the status bar stbMain, side by side at the widths the layout gives.
class StatusPanels : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanels(QWidget *parent = nullptr);

    // Panels 1 to 3.
    QLabel *panel(int index) const;
    void applyGeometry(const WindowGeometry &g);

private:
    QLabel *m_panels[3] = {};
};

// A note for the status bar that fits its width: the path in it (at %1 of pattern) shortened
// in its middle as far as needed.
QString fittedNote(const QWidget *bar, const QString &pattern, const QString &path);
