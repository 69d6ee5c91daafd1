#pragma once

#include <QElapsedTimer>
#include <QObject>

class QProgressBar;
class QWidget;

// What the window shows while an organize run works: the progress bar prbMove, docked along
// the canvas's bottom edge, visible from the run's first report to its end. The run's own
// state lives with the run.
class RunProgress : public QObject
{
    Q_OBJECT
public:
    explicit RunProgress(QWidget *canvas, QObject *parent = nullptr);

    QProgressBar *prbMove() const { return m_prbMove; }

    // A run begins: its first report is painted at once.
    void start();
    void progress(int value, int maximum);
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dock();

    QWidget *m_canvas = nullptr;
    QProgressBar *m_prbMove = nullptr;
    QElapsedTimer m_progressPaint;
};
