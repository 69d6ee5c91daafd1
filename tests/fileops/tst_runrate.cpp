// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "runrate.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

using Samples = std::vector<std::pair<std::int64_t, std::uint64_t>>; // msecs, bytes done
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

constexpr std::uint64_t MB = 1'000'000;

// One sample every quarter second, as the window takes them, at a rate in bytes per second
// that may change at a given time.
Samples steady(double seconds, double rate, double changeAt = -1, double later = 0,
               std::int64_t startMs = 0)
{
    Samples out;
    double bytes = 0;
    for (std::int64_t ms = startMs; ms <= startMs + std::int64_t(seconds * 1000); ms += 250) {
        out.emplace_back(ms, std::uint64_t(bytes));
        const double t = double(ms - startMs) / 1000;
        bytes += (changeAt >= 0 && t >= changeAt ? later : rate) / 4;
    }
    return out;
}

} // namespace

class TestRunRate : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void pace_data();
    void pace();
    void checkLeftOutOfThePace();
    void timeLeftCountsTheCheck_data();
    void timeLeftCountsTheCheck();
};

void TestRunRate::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Bytes: decimal units, one decimal below ten, none above; a number that rounds up to
    // the next unit is shown in it.
    QTest::newRow("no bytes") << RunRate::bytesText(0) << "0 bytes";
    QTest::newRow("one byte") << RunRate::bytesText(1) << "1 byte";
    QTest::newRow("bytes") << RunRate::bytesText(999) << "999 bytes";
    QTest::newRow("kilobytes") << RunRate::bytesText(1000) << "1.0 KB";
    QTest::newRow("tens of megabytes") << RunRate::bytesText(12'400'000) << "12 MB";
    QTest::newRow("9.96 GB rounds to ten") << RunRate::bytesText(9'960'000'000) << "10 GB";
    QTest::newRow("999.97 MB is a gigabyte") << RunRate::bytesText(999'970'000) << "1.0 GB";
    QTest::newRow("terabytes") << RunRate::bytesText(2'500'000'000'000) << "2.5 TB";
    // Done of all: in the unit of all, with its decimals.
    QTest::newRow("of, gigabytes")
        << RunRate::bytesOfText(4'120'000'000, 9'800'000'000) << "4.1 of 9.8 GB";
    QTest::newRow("of, small done")
        << RunRate::bytesOfText(300'000'000, 9'800'000'000) << "0.3 of 9.8 GB";
    QTest::newRow("of, tens") << RunRate::bytesOfText(4'120'000'000, 25'000'000'000)
                              << "4 of 25 GB";
    QTest::newRow("of, nothing yet") << RunRate::bytesOfText(0, 812'000) << "0 of 812 KB";
    QTest::newRow("of, bytes") << RunRate::bytesOfText(12, 700) << "12 of 700 bytes";
    QTest::newRow("of, all done") << RunRate::bytesOfText(9'800'000'000, 9'800'000'000)
                                  << "9.8 of 9.8 GB";
    QTest::newRow("rate") << RunRate::rateText(12.3e6) << "12 MB/s";
    QTest::newRow("slow rate") << RunRate::rateText(850'000) << "850 KB/s";
    QTest::newRow("fast rate") << RunRate::rateText(1.24e9) << "1.2 GB/s";
    // Time left: coarse, as a user reads it.
    QTest::newRow("seconds") << RunRate::timeLeftText(4) << "a few seconds left";
    QTest::newRow("by fives") << RunRate::timeLeftText(23) << "about 25 s left";
    QTest::newRow("almost a minute") << RunRate::timeLeftText(57) << "about 1 min left";
    QTest::newRow("minutes") << RunRate::timeLeftText(185) << "about 3 min left";
    QTest::newRow("59.6 minutes") << RunRate::timeLeftText(3575) << "about 1 h left";
    QTest::newRow("hours and minutes")
        << RunRate::timeLeftText(2 * 3600 + 10 * 60) << "about 2 h 10 min left";
    QTest::newRow("many hours") << RunRate::timeLeftText(13.6 * 3600) << "about 14 h left";
}

void TestRunRate::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestRunRate::pace_data()
{
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<bool>("told");
    QTest::addColumn<double>("rate");   // bytes per second, when told
    QTest::addColumn<double>("within"); // as a part of rate

    QTest::newRow("too early") << steady(2.5, 10 * MB) << false << 0.0 << 0.0;
    QTest::newRow("steady") << steady(10, 10 * MB) << true << 10.0 * MB << 0.01;
    // The time before the first bytes (the journal, the folders) is not counted.
    Samples late = steady(10, 10 * MB, -1, 0, 60'000);
    late.insert(late.begin(), {{0, 0}, {30'000, 0}});
    QTest::newRow("a slow start is not the pace") << late << true << 10.0 * MB << 0.01;
    // A burst into the disk's cache at first is forgotten within a few smoothing spans.
    QTest::newRow("the cache fills, then the disk's pace")
        << steady(30, 200 * MB, 2, 20 * MB) << true << 20.0 * MB << 0.05;
    // One slow second does not swing the rate by much.
    Samples hiccup = steady(20, 10 * MB);
    for (auto &[ms, bytes] : hiccup) {
        if (ms > 19'000)
            bytes = hiccup[76].second; // nothing for the last second
    }
    QTest::newRow("a stall of a second") << hiccup << true << 8.2 * MB << 0.02;
    QTest::newRow("nothing at all") << steady(10, 0) << false << 0.0 << 0.0;
}

void TestRunRate::pace()
{
    QFETCH(Samples, samples);
    QFETCH(bool, told);
    QFETCH(double, rate);
    QFETCH(double, within);
    RunRate r;
    for (const auto &[ms, bytes] : samples)
        r.sample(ms, bytes);
    QCOMPARE(r.rate().has_value(), told);
    QCOMPARE(r.secondsLeft(100 * MB).has_value(), told);
    if (!told)
        return;
    QVERIFY2(std::abs(*r.rate() - rate) <= rate * within,
             qPrintable(QStringLiteral("rate %1").arg(*r.rate())));
    QVERIFY(std::abs(*r.secondsLeft(100 * MB) - 100 * MB / *r.rate()) < 1e-6);
}

void TestRunRate::checkLeftOutOfThePace()
{
    // Ten seconds of copies, a minute of checking them, then copies again: the minute in
    // which no byte was copied is no slowness of the disk.
    RunRate r;
    for (const auto &[ms, bytes] : steady(10, 10 * MB))
        r.sample(ms, bytes);
    for (std::int64_t ms = 10'250; ms <= 70'000; ms += 250)
        r.skip(ms, 100 * MB);
    r.sample(70'250, 100 * MB + 10 * MB / 4);
    QVERIFY(r.rate().has_value());
    QVERIFY2(std::abs(*r.rate() - 10.0 * MB) < 0.01 * 10 * MB,
             qPrintable(QStringLiteral("rate %1").arg(*r.rate())));
}

void TestRunRate::timeLeftCountsTheCheck_data()
{
    using Rate = std::optional<double>;
    QTest::addColumn<Rate>("copyRate");
    QTest::addColumn<Rate>("readRate");
    QTest::addColumn<double>("toCopy"); // MB
    QTest::addColumn<double>("toRead"); // MB
    QTest::addColumn<Rate>("seconds");  // none: not told
    const Rate none;
    // 600 MB to copy at 10 MB/s and 1000 MB (the 400 copied, and those 600) to read back.
    QTest::newRow("the check's pace not known: taken as the copies'")
        << Rate(10 * MB) << none << 600.0 << 1000.0 << Rate(160);
    QTest::newRow("both paces known")
        << Rate(10 * MB) << Rate(50 * MB) << 600.0 << 1000.0 << Rate(80);
    // The last copy is written: what is left is the check alone, and no jump to nothing.
    QTest::newRow("copies done, check to come")
        << Rate(10 * MB) << none << 0.0 << 1000.0 << Rate(100);
    QTest::newRow("in the check, its pace known")
        << Rate(10 * MB) << Rate(50 * MB) << 0.0 << 500.0 << Rate(10);
    QTest::newRow("in the check of a run too short for a copy pace")
        << none << Rate(50 * MB) << 0.0 << 500.0 << Rate(10);
    QTest::newRow("copies to make and no pace yet")
        << none << Rate(50 * MB) << 10.0 << 500.0 << none;
    QTest::newRow("nothing known") << none << none << 10.0 << 10.0 << none;
    QTest::newRow("all done") << none << none << 0.0 << 0.0 << Rate(0);
}

void TestRunRate::timeLeftCountsTheCheck()
{
    using Rate = std::optional<double>;
    QFETCH(Rate, copyRate);
    QFETCH(Rate, readRate);
    QFETCH(double, toCopy);
    QFETCH(double, toRead);
    QFETCH(Rate, seconds);
    const Rate left = RunRate::secondsLeft(copyRate, readRate, std::uint64_t(toCopy * MB),
                                           std::uint64_t(toRead * MB));
    QCOMPARE(left.has_value(), seconds.has_value());
    if (seconds)
        QVERIFY2(std::abs(*left - *seconds) < 1e-6, qPrintable(QString::number(*left)));
}

QTEST_GUILESS_MAIN(TestRunRate)
#include "tst_runrate.moc"
