// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "backgroundwork.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <vector>

class TestBackgroundWork : public QObject
{
    Q_OBJECT

private slots:
    void resultsComeBackOnTheReceiversThread();
    void onlyTheLatestIsDelivered();
    void noResultForAReceiverThatIsGone();
    void runToEndKeepsEventsGoingAndPassesErrorsOn();
    void runToEndTellsALoopOpenedMeanwhile();
};

void TestBackgroundWork::resultsComeBackOnTheReceiversThread()
{
    BackgroundWork work(QStringLiteral("test"), 2);
    QObject receiver;
    std::vector<int> got;
    QThread *workerThread = nullptr;
    bool deliveredHere = true;
    for (int i = 0; i < 5; ++i)
        work.run(
            &receiver,
            [i, &workerThread] {
                workerThread = QThread::currentThread();
                return i * i;
            },
            [&](int r) {
                deliveredHere = deliveredHere && QThread::currentThread() == receiver.thread();
                got.push_back(r);
            });
    QTRY_COMPARE(got.size(), std::size_t(5));
    QVERIFY(deliveredHere);
    QVERIFY(workerThread && workerThread != QThread::currentThread());
    std::sort(got.begin(), got.end());
    QCOMPARE(got, (std::vector<int>{0, 1, 4, 9, 16}));
}

void TestBackgroundWork::onlyTheLatestIsDelivered()
{
    BackgroundWork work(QStringLiteral("test"), 1);
    QObject receiver;
    QSemaphore hold, started;
    std::vector<int> got, dropped;
    std::atomic<int> ran{0};
    // The first job holds the pool's one thread, so the second is passed over before its
    // turn and the first's result arrives after the third was started.
    const quint64 first = work.latest(
        &receiver,
        [&] {
            started.release();
            hold.acquire();
            ++ran;
            return 1;
        },
        [&](int r) { got.push_back(r); }, [&](int r) { dropped.push_back(r); });
    started.acquire();
    work.latest(
        &receiver,
        [&] {
            ++ran;
            return 2;
        },
        [&](int r) { got.push_back(r); });
    const quint64 third = work.latest(
        &receiver,
        [&] {
            ++ran;
            return 3;
        },
        [&](int r) { got.push_back(r); });
    QVERIFY(work.isStale(first));
    QVERIFY(!work.isStale(third));
    hold.release();
    QTRY_COMPARE(got, std::vector<int>{3});
    // The first ran to its end after the third was started: its result is handed back as
    // dropped, not delivered.
    QTRY_COMPARE(dropped, std::vector<int>{1});
    QTest::qWait(50);
    QCOMPARE(got, std::vector<int>{3});
    QCOMPARE(ran.load(), 2); // the second never ran

    work.latest(
        &receiver, [] { return 4; }, [&](int r) { got.push_back(r); });
    work.dropLatest();
    QTest::qWait(50);
    QCOMPARE(got, std::vector<int>{3});
}

void TestBackgroundWork::noResultForAReceiverThatIsGone()
{
    BackgroundWork work(QStringLiteral("test"), 1);
    QSemaphore hold;
    bool delivered = false;
    auto *receiver = new QObject;
    work.run(
        receiver,
        [&] {
            hold.acquire();
            return 7;
        },
        [&](int) { delivered = true; });
    delete receiver;
    hold.release();
    work.stop();
    QTest::qWait(50);
    QVERIFY(!delivered);
}

void TestBackgroundWork::runToEndKeepsEventsGoingAndPassesErrorsOn()
{
    BackgroundWork work(QStringLiteral("test"), 1);
    std::atomic<bool> release{false};
    int ticks = 0;
    bool timerFired = false;
    QTimer::singleShot(20, [&] {
        timerFired = true; // the window's own events are handled while the work goes on
        release = true;
    });
    work.runToEnd(
        [&] {
            while (!release.load())
                QThread::msleep(2);
        },
        5, [&] { ++ticks; });
    QVERIFY(timerFired);
    QVERIFY(ticks > 0);

    bool caught = false;
    try {
        work.runToEnd([] { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error &e) {
        caught = QByteArray(e.what()) == "disk gone";
    }
    QVERIFY(caught);
}

void TestBackgroundWork::runToEndTellsALoopOpenedMeanwhile()
{
    // A question opened during the work runs its own loop above runToEnd's: the end of the
    // work must reach it there (to close it), not only once the question is answered.
    BackgroundWork work(QStringLiteral("test"), 1);
    std::atomic<bool> release{false};
    QEventLoop question;
    bool endedInQuestion = false;
    bool questionClosedByEnd = false;
    QTimer::singleShot(10, [&] {
        QTimer::singleShot(20, [&] { release = true; });
        // Left standing, the question gives up after a while so that the test ends.
        QTimer::singleShot(3000, &question, [&] { question.exit(1); });
        questionClosedByEnd = question.exec() == 0;
    });
    work.runToEnd(
        [&] {
            while (!release.load())
                QThread::msleep(2);
        },
        0, {},
        [&] {
            endedInQuestion = question.isRunning();
            question.exit(0);
        });
    QVERIFY(endedInQuestion);
    QVERIFY(questionClosedByEnd);
}

QTEST_MAIN(TestBackgroundWork)
#include "tst_backgroundwork.moc"
