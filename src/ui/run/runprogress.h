// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "run/striptext.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class RunMonitor;

// What the window shows while a run works: a strip docked along the canvas's bottom edge
// with the progress bar prbMove, the count ("1,234 of 50,000", or as StripText says), the file
// in hand and a Cancel button; visible from the run's first row to its end. The run's own state
// lives with the run.
class RunProgress : public QObject
{
    Q_OBJECT
public:
    explicit RunProgress(QWidget *canvas, QObject *parent = nullptr);

    QProgressBar *prbMove() const { return m_prbMove; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QWidget *strip() const { return m_strip; }
    QLabel *countLabel() const { return m_count; }
    QLabel *fileLabel() const { return m_file; }

    // A run begins: its first report is painted at once.
    void start();
    // A row begins, on this thread (a run that does not yield): painted at most every 40 ms.
    void progress(int value, int maximum);
    void finished();

    // Runs work (the moves of a run) on a thread of its own and shows monitor's row and
    // fileName(row from 0) until the work is done; then returns, rethrowing what work threw.
    // The window's events go on meanwhile: keeping input away is the caller's business.
    void runInBackground(RunMonitor &monitor, const std::function<void()> &work,
                         const std::function<QString(int row)> &fileName);
    // The Cancel button's and Esc's: the run stops after the file in hand.
    void requestCancel();

signals:
    // The work of runInBackground() is done; raised on this thread, before it returns.
    void workDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dock();
    void showStrip();
    void showPosition();

    QWidget *m_canvas = nullptr;
    QWidget *m_strip = nullptr;
    QProgressBar *m_prbMove = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_file = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QElapsedTimer m_progressPaint;
    RunMonitor *m_monitor = nullptr;
    std::function<QString(int)> m_fileName;
    // What showPosition() showed last: while the run reads the lists back, nothing moves.
    struct Shown
    {
        int value = -1;
        int total = -1;
        bool cancelling = false;
        QString count;
        bool operator==(const Shown &) const = default;
    };
    Shown m_shown;
    StripText m_text;
};
