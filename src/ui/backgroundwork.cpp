// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "backgroundwork.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>

BackgroundWork::BackgroundWork(const QString &name, int threads)
{
    m_pool.setObjectName(name);
    m_pool.setMaxThreadCount(threads);
}

BackgroundWork::~BackgroundWork()
{
    stop();
}

void BackgroundWork::post(std::function<void()> work)
{
    m_pool.start(std::move(work));
}

void BackgroundWork::runToEnd(const std::function<void()> &work, int intervalMs,
                              const std::function<void()> &tick, const std::function<void()> &ended)
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    if (ended)
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, ended);
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    std::exception_ptr error;
    // QtConcurrent passes on only QException; anything else is caught here and thrown again
    // on this thread.
    watcher.setFuture(QtConcurrent::run(&m_pool, [&work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QTimer timer;
    if (intervalMs > 0 && tick) {
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, tick);
        timer.start();
    }
    // Should something else end the loop first (a quit meant for another one), the work's state
    // on this stack must still outlive the work: go on until it has ended.
    while (!watcher.isFinished())
        loop.exec();
    watcher.waitForFinished();
    timer.stop();
    if (error)
        std::rethrow_exception(error);
}

void BackgroundWork::stop()
{
    dropLatest();
    m_pool.clear();
    m_pool.waitForDone();
}
