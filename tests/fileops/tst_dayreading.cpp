// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "dayreading.h"
#include "filerow.h"
#include "runmonitor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Files of one name share a day: the strongest that one of them holds.
class tst_DayReading : public QObject
{
    Q_OBJECT

private slots:
    void pairs_data();
    void pairs();
    void sidecarThroughTheReading();
};

namespace {

using S = FileDay::Source;

// A file as it stands before sharing: its own date and the source that date came from.
struct Given
{
    const char *name;
    S source;
    QDate date;
};

// What the file at the same index of the given list must hold afterwards. fromPair is true only
// where the day was taken over from another file; the file that lent it keeps false.
struct Wanted
{
    QDate date;
    S source;
    bool fromPair;
};

} // namespace

// addColumn and QFETCH carry these lists as meta types. The macro specializes a Qt template, so it
// stands outside the namespace and ahead of the first use.
Q_DECLARE_METATYPE(QList<Given>)
Q_DECLARE_METATYPE(QList<Wanted>)

void tst_DayReading::pairs_data()
{
    QTest::addColumn<QList<Given>>("given");
    QTest::addColumn<QList<Wanted>>("wanted");

    // copyDay is the earliest of the three and other the latest, so a rule that picked by the
    // calendar instead of by source would fail in one row or another.
    const QDate copyDay(2011, 11, 11), taken(2024, 5, 1), other(2024, 5, 2);
    QTest::newRow("raw without a date takes the JPEG's")
        << QList<Given>{{"IMG_1.CR2", S::FileTime, copyDay}, {"IMG_1.JPG", S::Taken, taken}}
        << QList<Wanted>{{taken, S::Taken, true}, {taken, S::Taken, false}};
    // The movie has a date of its own, 2 May, and still gives it up for 1 May: a weaker date is
    // replaced, not just a missing one.
    QTest::newRow("live photo: the picture's EXIF before the movie's UTC day")
        << QList<Given>{{"IMG_2.MOV", S::QuickTime, other}, {"IMG_2.HEIC", S::Taken, taken}}
        << QList<Wanted>{{taken, S::Taken, true}, {taken, S::Taken, false}};
    // The source travels with the date, so the picture ends as QuickTimeLocal and not as Taken.
    QTest::newRow("a dateless picture takes the movie's")
        << QList<Given>{{"IMG_3.HEIC", S::FileTime, copyDay},
                        {"IMG_3.MOV", S::QuickTimeLocal, other}}
        << QList<Wanted>{{other, S::QuickTimeLocal, true}, {other, S::QuickTimeLocal, false}};
    // DSC_4.NEF.xmp keeps the raw file's extension and DSC_4.XMP replaces it; both must count as
    // the name DSC_4.
    QTest::newRow("both sidecar forms, the raw dateless")
        << QList<Given>{{"DSC_4.NEF", S::FileTime, copyDay},
                        {"DSC_4.NEF.xmp", S::Sidecar, taken},
                        {"DSC_4.XMP", S::Sidecar, taken}}
        << QList<Wanted>{
               {taken, S::Sidecar, true}, {taken, S::Sidecar, false}, {taken, S::Sidecar, false}};
    QTest::newRow("letter case aside")
        << QList<Given>{{"img_5.cr2", S::FileTime, copyDay}, {"IMG_5.JPG", S::Xmp, taken}}
        << QList<Wanted>{{taken, S::Xmp, true}, {taken, S::Xmp, false}};
    // With equal strength neither the first nor the earlier date wins; both files keep what they
    // had.
    QTest::newRow("two dates of one strength stay their own")
        << QList<Given>{{"IMG_6.JPG", S::Taken, taken}, {"IMG_6.TIF", S::Taken, other}}
        << QList<Wanted>{{taken, S::Taken, false}, {other, S::Taken, false}};
    // IMG_7 has no extension and does not get the day of IMG_7.JPG, though the stem is the same.
    QTest::newRow("other names, or none, are no pair")
        << QList<Given>{{"IMG_7.JPG", S::Taken, taken},
                        {"IMG_8.CR2", S::FileTime, copyDay},
                        {"IMG_7", S::FileTime, copyDay},
                        {".JPG", S::FileTime, copyDay}}
        << QList<Wanted>{{taken, S::Taken, false},
                         {copyDay, S::FileTime, false},
                         {copyDay, S::FileTime, false},
                         {copyDay, S::FileTime, false}};
    // A file time is never lent: 11 November 2011 and 2 May 2024 both stay where they were.
    QTest::newRow("no day at all stays the file's")
        << QList<Given>{{"A.JPG", S::FileTime, copyDay}, {"A.CR2", S::FileTime, other}}
        << QList<Wanted>{{copyDay, S::FileTime, false}, {other, S::FileTime, false}};
}

void tst_DayReading::pairs()
{
    QFETCH(QList<Given>, given);
    QFETCH(QList<Wanted>, wanted);
    // Only fileName is filled in below, so the pairing has to work from names alone, without a
    // file on disk.
    std::vector<FileRow> rows(size_t(given.size()));
    std::vector<FileDay> days;
    for (qsizetype i = 0; i < given.size(); ++i) {
        rows[size_t(i)].fileName = QString::fromLatin1(given[i].name);
        days.emplace_back(given[i].date, given[i].source);
    }
    // Changes days in place; days[i] belongs to rows[i] before and after.
    shareDaysInPairs(rows, days);
    for (qsizetype i = 0; i < given.size(); ++i) {
        const FileDay d = days[size_t(i)];
        // One check for all three values, so that a failure prints the file with its day, source
        // and pair flag together. Wanted needs an entry for each given file, as both are read by
        // the same index.
        QVERIFY2(d.date() == wanted[i].date && d.source() == wanted[i].source &&
                     d.fromPair() == wanted[i].fromPair,
                 qPrintable(QStringLiteral("%1: %2 source %3 pair %4")
                                .arg(QLatin1String(given[i].name), d.text())
                                .arg(int(d.source()))
                                .arg(d.fromPair())));
    }
}

void tst_DayReading::sidecarThroughTheReading()
{
    // A raw file of no known kind, its sidecar beside it, and a file of another name: read
    // from the folder, the raw file gets the sidecar's day, the other its file date.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDate fileDay(2011, 11, 11);
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The bytes must be out before the time is set; a write after it would move the
        // modification time to now.
        f.flush();
        QVERIFY(f.setFileTime(QDateTime(fileDay, QTime(12, 0)), QFileDevice::FileModificationTime));
    };
    // 4004 bytes that hold no date, so this file has only its file time until the sidecar lends
    // its day.
    write("IMG_9.X3F", QByteArray("FOVb") + QByteArray(4000, 'x'));
    write("IMG_9.X3F.xmp", "<?xpacket begin=''?><x:xmpmeta><rdf:Description "
                           "exif:DateTimeOriginal=\"2003-04-05T06:07:08\"/></x:xmpmeta>");
    write("IMG_10.X3F", QByteArray("FOVb") + QByteArray(4000, 'y'));
    std::vector<FileRow> rows(3);
    const char *names[] = {"IMG_9.X3F", "IMG_9.X3F.xmp", "IMG_10.X3F"};
    for (size_t i = 0; i < 3; ++i) {
        rows[i].fileName = QString::fromLatin1(names[i]);
        rows[i].nativeName = std::filesystem::path(names[i]);
    }
    RunMonitor monitor;
    const std::vector<FileDay> days =
        readDays(std::filesystem::path(QDir::toNativeSeparators(dir.path()).toStdWString()), rows,
                 monitor, 2);
    QCOMPARE(days.size(), size_t(3));
    // The sidecar's text says 5 April 2003, while its own file time is 2011 as for the others: the
    // day was read from the content.
    QCOMPARE(days[0].date(), QDate(2003, 4, 5));
    QCOMPARE(days[0].source(), S::Sidecar);
    QVERIFY(days[0].fromPair());
    QCOMPARE(days[1].source(), S::Sidecar);
    QCOMPARE(days[2].date(), fileDay);
    QCOMPARE(days[2].source(), S::FileTime);
}

QTEST_GUILESS_MAIN(tst_DayReading)
#include "tst_dayreading.moc"
