// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Work off the window's thread, done one way in the whole window: a job runs on a thread of
// this object's pool (QtConcurrent::run), and its result comes back to a function on the
// receiver's thread through a QFutureWatcher that the receiver owns. A result whose receiver is
// gone is never delivered, and nothing of the receiver is touched off its thread unless the
// job itself was written to.
//
// Three kinds of job:
//  - run(): every result is delivered (the folder tree's listings, each for its own row);
//  - latest(): only the newest job of this object counts, an older one is skipped before it
//    starts, and its result is dropped if it ends after a newer one was started (the file
//    browser's listing, the preview's picture);
//  - latestInSteps(): as latest(), a job that hands over a quick result before its last one
//    (the preview's thumbnail, then its picture);
//  - post(): nothing comes back (large lists freed away from the window).
// runToEnd() is the one place where a command waits for its work inside its own event: a
// nested event loop keeps the window painting and its Cancel answering until the work ends.
class BackgroundWork
{
public:
    // name: the pool's threads are named after it (seen in a debugger and in `top -H`).
    explicit BackgroundWork(const QString &name, int threads = 1);
    // Jobs that have not started are dropped; those that run are waited for.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    template <class Work, class Done> void run(QObject *receiver, Work work, Done done)
    {
        using Result = std::invoke_result_t<Work>;
        auto *watcher = new QFutureWatcher<Result>(receiver);
        QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                         [watcher, done = std::move(done)]() mutable {
                             watcher->deleteLater();
                             if constexpr (std::is_void_v<Result>)
                                 done();
                             else
                                 done(watcher->future().takeResult());
                         });
        watcher->setFuture(QtConcurrent::run(&m_pool, std::move(work)));
    }

    // As run(), for the newest job only. Returns the job's ticket: isStale(ticket) tells a long
    // job that a newer one has been started, so that it can stop early.
    template <class Work, class Done> quint64 latest(QObject *receiver, Work work, Done done)
    {
        return latest(receiver, std::move(work), std::move(done), [](auto &&) {});
    }
    // The same, a result that came after a newer job was started going to dropped (on the
    // receiver's thread), so that a large one can be freed elsewhere.
    template <class Work, class Done, class Dropped>
    quint64 latest(QObject *receiver, Work work, Done done, Dropped dropped)
    {
        using Result = std::invoke_result_t<Work>;
        static_assert(!std::is_void_v<Result>, "latest() jobs deliver a result");
        const quint64 ticket = m_latest->fetch_add(1) + 1;
        std::shared_ptr<std::atomic<quint64>> newest = m_latest;
        run(
            receiver,
            [ticket, newest, work = std::move(work)]() mutable -> std::optional<Result> {
                if (newest->load() != ticket)
                    return std::nullopt; // passed over before its turn
                return work();
            },
            [ticket, newest, done = std::move(done),
             dropped = std::move(dropped)](std::optional<Result> result) mutable {
                if (!result)
                    return;
                if (newest->load() == ticket)
                    done(std::move(*result));
                else
                    dropped(std::move(*result));
            });
        return ticket;
    }
    // As latest(), for a job that hands over more than one result, each better than the one
    // before (a picture's thumbnail, then the picture): work(promise) calls
    // promise.addResult() for each, and done() gets each on the receiver's thread, in turn,
    // until a newer job is started; from then on none of them is delivered.
    template <class Result, class Work, class Done>
    quint64 latestInSteps(QObject *receiver, Work work, Done done)
    {
        const quint64 ticket = m_latest->fetch_add(1) + 1;
        std::shared_ptr<std::atomic<quint64>> newest = m_latest;
        auto *watcher = new QFutureWatcher<Result>(receiver);
        QObject::connect(watcher, &QFutureWatcherBase::resultReadyAt, receiver,
                         [watcher, ticket, newest, done = std::move(done)](int index) mutable {
                             if (newest->load() == ticket)
                                 done(watcher->future().resultAt(index));
                         });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
        watcher->setFuture(QtConcurrent::run(
            &m_pool, [ticket, newest, work = std::move(work)](QPromise<Result> &promise) mutable {
                if (newest->load() == ticket) // not passed over before its turn
                    work(promise);
            }));
        return ticket;
    }
    // Whatever was started with latest() or latestInSteps() is no longer wanted.
    void dropLatest() { m_latest->fetch_add(1); }
    bool isStale(quint64 ticket) const { return m_latest->load() != ticket; }

    void post(std::function<void()> work);

    // Runs work on the pool and returns when it has ended, the window's events going on
    // meanwhile; every intervalMs (if given) tick() is called on this thread. ended() (if
    // given) is called on this thread as soon as the work has ended, even while a loop opened
    // meanwhile above this one (a question's) still runs and keeps this call from returning.
    // An exception thrown by work is thrown here.
    void runToEnd(const std::function<void()> &work, int intervalMs = 0,
                  const std::function<void()> &tick = {}, const std::function<void()> &ended = {});

    // As runToEnd(), for work that may be held up in a call that never returns (a disk that
    // stopped answering): it runs on a thread of its own that nobody ever waits for, and the
    // call returns early, false, as soon as leave() (asked at every tick) says so; true when
    // the work ended. Left, the work goes on with what it holds and ends whenever its call
    // returns: it must own, or share, everything it touches (work is kept until it ends), and
    // an exception it throws then is dropped.
    bool runToEndOrLeave(std::function<void()> work, int intervalMs,
                         const std::function<void()> &tick, const std::function<void()> &ended,
                         const std::function<bool()> &leave);
    // The works that were left and have not ended yet, in the whole program: whoever quits it
    // must not wait for them (their threads may be stuck in the kernel for good).
    static int leftRunning();

    // Drops the jobs that have not started and waits for those that run.
    void stop();

private:
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
};
