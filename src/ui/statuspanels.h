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

// The status bar's note that a file or folder could not be opened, and why (the shell's
// reason; "no program to open it was found" when it gives none), fitted to the bar's width:
// the path shortened in its middle as far as needed.
QString openFailedNote(const QWidget *bar, const QString &path, const QString &why);
