// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "backgroundwork.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace {

std::atomic<int> g_leftRunning{0};

} // namespace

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

bool BackgroundWork::runToEndOrLeave(std::function<void()> work, int intervalMs,
                                     const std::function<void()> &tick,
                                     const std::function<void()> &ended,
                                     const std::function<bool()> &leave)
{
    // What the thread and this side share; the last of the two to let go frees it.
    struct Shared
    {
        std::function<void()> work;
        std::exception_ptr error;
        std::atomic<bool> done{false};
        std::atomic<bool> left{false};
    };
    auto shared = std::make_shared<Shared>();
    shared->work = std::move(work);
    std::thread([shared] {
        try {
            shared->work();
        } catch (...) {
            shared->error = std::current_exception();
        }
        // Whatever the work held goes here, on its own thread, once it is over.
        shared->work = {};
        shared->done.store(true);
        // Counted off once: here or by the side that left, whichever sees both flags.
        if (shared->left.exchange(false))
            g_leftRunning.fetch_sub(1);
    }).detach();

    // The thread is never joined, so its end is seen by polling: every tick, also inside a
    // loop opened meanwhile above this one (a question's).
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(std::max(intervalMs, 1));
    bool endedTold = false;
    bool leaving = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (shared->done.load()) {
            if (!endedTold && ended)
                ended();
            endedTold = true;
            loop.quit();
            return;
        }
        if (tick)
            tick();
        if (leave && leave()) {
            leaving = true;
            loop.quit();
        }
    });
    timer.start();
    while (!shared->done.load() && !leaving)
        loop.exec();
    timer.stop();
    if (!shared->done.load()) {
        g_leftRunning.fetch_add(1);
        shared->left.store(true);
        // It may have ended between the two: then it is counted off here.
        if (shared->done.load() && shared->left.exchange(false))
            g_leftRunning.fetch_sub(1);
        return false;
    }
    if (!endedTold && ended)
        ended();
    if (shared->error)
        std::rethrow_exception(shared->error);
    return true;
}

int BackgroundWork::leftRunning()
{
    return g_leftRunning.load();
}

void BackgroundWork::stop()
{
    dropLatest();
    m_pool.clear();
    m_pool.waitForDone();
}
