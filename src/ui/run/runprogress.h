// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "striptext.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class RunMonitor;

// What the window shows while a run works: a strip docked along the canvas's bottom edge
// with the progress bar prbMove, the count ("1,234 of 50,000", or as StripText says), the file in
// hand and a Cancel button; visible from the run's first row to its end. It only shows a position:
// the run, its thread and its state live with whoever runs it.
class RunProgress : public QWidget
{
    Q_OBJECT
public:
    explicit RunProgress(QWidget *canvas);

    // How often a run working elsewhere is shown: often enough to look live, far below the
    // cost of the moves.
    static constexpr int ShowEveryMs = 25;

    QProgressBar *prbMove() const { return m_prbMove; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QLabel *countLabel() const { return m_count; }
    QLabel *fileLabel() const { return m_file; }

    // A run begins: its first report is painted at once.
    void start();
    // A row begins, on this thread (a run that does not yield): painted at most every 40 ms.
    void progress(int value, int maximum);
    // Shows the strip with Cancel and the position of a run working elsewhere: monitor's row
    // and fileName(row from 0); "Cancelling after ..." once a cancel was asked for.
    void showPosition(const RunMonitor &monitor, const std::function<QString(int row)> &fileName);
    void finished();
    // The strip without Cancel while a command waits for something short to end: a busy bar
    // and what is awaited; finished() takes it away.
    void showWaiting(const QString &what);

signals:
    // Cancel was clicked: the run should stop after the file in hand.
    void cancelClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dock();
    void showStrip(bool cancellable);

    QWidget *m_canvas = nullptr;
    QProgressBar *m_prbMove = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_file = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QElapsedTimer m_progressPaint;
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
