// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "runreport.h"

#include <QObject>

#include <vector>

class QAbstractButton;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;
class QToolButton;
class QWidget;

// The account of the last run, shown after it in a strip along the canvas's bottom edge until
// the user closes it or the next run begins: how many files went into how many folders, how
// many were skipped and why, how many failed. "Details" opens the list of every skipped and
// failed file above the strip; "Undo" takes the run back; "Runs" lists the remembered runs.
// When files were left because their names were taken, it offers what to do with them:
// "Move the N identical copies to the trash" and "Keep both" (ClashOffers acts on them).
// Nothing here is modal.
class RunAccount : public QObject
{
    Q_OBJECT
public:
    explicit RunAccount(QWidget *canvas, QObject *parent = nullptr);

    QWidget *strip() const { return m_strip; }
    QLabel *summary() const { return m_summary; }
    QToolButton *cmdDetails() const { return m_cmdDetails; }
    QPushButton *cmdUndo() const { return m_cmdUndo; }
    QPushButton *cmdTrashCopies() const { return m_cmdTrashCopies; }
    QPushButton *cmdKeepBoth() const { return m_cmdKeepBoth; }
    // The report shown last.
    const OrganizeReport &report() const { return m_report; }
    QToolButton *cmdRuns() const { return m_cmdRuns; }
    QListView *details() const { return m_details; }
    // The lines of the details list.
    QStringList detailLines() const;

    // Puts the strip's buttons into the focus order after previous.
    void takeFocusAfter(QWidget *previous);

    // Shows the account of a run; canUndo enables "Undo". A refused run shows nothing.
    void showReport(const OrganizeReport &report, bool canUndo);
    void dismiss();

signals:
    void undoClicked();
    void trashCopiesClicked();
    void keepBothClicked();
    // "Runs": the list of the remembered runs.
    void runsClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dock();
    // In the order they take the focus.
    std::vector<QAbstractButton *> buttons() const;

    QWidget *m_canvas = nullptr;
    QWidget *m_strip = nullptr;
    QLabel *m_summary = nullptr;
    QToolButton *m_cmdDetails = nullptr;
    QPushButton *m_cmdUndo = nullptr;
    QWidget *m_offers = nullptr;
    QPushButton *m_cmdTrashCopies = nullptr;
    QPushButton *m_cmdKeepBoth = nullptr;
    QToolButton *m_cmdRuns = nullptr;
    QToolButton *m_cmdClose = nullptr;
    QListView *m_details = nullptr;
    QStringListModel *m_lines = nullptr;
    OrganizeReport m_report;
};
