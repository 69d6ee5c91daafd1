// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "picturedate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

// The pictures come from exiftool at build time (make-pictures); the tests read copies whose
// file dates they set.
class tst_PictureDate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dates_data();
    void dates();
    void rawWithItsOwnMagicNumber();
    void missingFile();
    void truncatedRecords();
    void damagedRecords();

private:
    QString copy(const QString &name);
    QByteArray bytesOf(const QString &name);
    std::filesystem::path native(const QString &path) const;

    QTemporaryDir m_dir;
};

namespace {

// Every copy's modification time: a day no picture here was taken on.
const QDate FileDay(2011, 11, 11);

void setFileDay(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(FileDay, QTime(12, 0)), QFileDevice::FileModificationTime));
}

} // namespace

std::filesystem::path tst_PictureDate::native(const QString &path) const
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
}

QString tst_PictureDate::copy(const QString &name)
{
    const QString to = m_dir.filePath(name);
    QFile::remove(to);
    if (!QFile::copy(QStringLiteral(FRONDEL_TEST_PICTURES "/") + name, to))
        return {};
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    setFileDay(to);
    return to;
}

QByteArray tst_PictureDate::bytesOf(const QString &name)
{
    QFile f(QStringLiteral(FRONDEL_TEST_PICTURES "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void tst_PictureDate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(FRONDEL_TEST_PICTURES "/original.jpg")),
             "the build writes the pictures with exiftool");
}

void tst_PictureDate::dates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<bool>("taken");

    // Every picture's file date is 2011-11-11: where EXIF has a date, it wins.
    QTest::newRow("original before digitized and modified")
        << "original.jpg" << QDate(2024, 5, 1) << true;
    QTest::newRow("digitized before modified") << "digitized.jpg" << QDate(2023, 2, 3) << true;
    QTest::newRow("only the modify date") << "modified.jpg" << QDate(2022, 12, 31) << true;
    QTest::newRow("midnight is the new day") << "midnight.jpg" << QDate(2024, 5, 2) << true;
    QTest::newRow("offset tag keeps the camera's day") << "offset.jpg" << QDate(2024, 5, 1) << true;
    QTest::newRow("zero original date skipped") << "zerodate.jpg" << QDate(2021, 7, 8) << true;
    QTest::newRow("record past the first read") << "longrecord.jpg" << QDate(2020, 1, 2) << true;
    QTest::newRow("raw-like TIFF, Intel order") << "raw-ii.tif" << QDate(2019, 8, 7) << true;
    QTest::newRow("raw-like TIFF, Motorola order") << "raw-mm.tif" << QDate(2018, 3, 4) << true;
    QTest::newRow("no EXIF: file date") << "noexif.jpg" << FileDay << false;
    QTest::newRow("EXIF without dates: file date") << "nodate.jpg" << FileDay << false;
    QTest::newRow("not a picture: file date") << "notes.txt" << FileDay << false;
}

void tst_PictureDate::dates()
{
    QFETCH(QString, name);
    QFETCH(QDate, expected);
    QFETCH(bool, taken);
    const QString path = copy(name);
    QVERIFY(!path.isEmpty());
    const PictureDate d = readPictureDate(native(path));
    QCOMPARE(d.date, expected);
    QCOMPARE(d.taken, taken);
}

void tst_PictureDate::rawWithItsOwnMagicNumber()
{
    // Olympus writes "IIRO" where TIFF has "II*\0": the same record inside.
    QByteArray raw = bytesOf(QStringLiteral("raw-ii.tif"));
    QVERIFY(raw.startsWith("II*"));
    raw[2] = 'R';
    raw[3] = 'O';
    const auto *p = reinterpret_cast<const unsigned char *>(raw.constData());
    const ExifBlock block = findExifBlock(p, size_t(raw.size()));
    QCOMPARE(block.kind, ExifBlock::Tiff);
    QCOMPARE(exifDate(block.kind, p, size_t(raw.size())), QDate(2019, 8, 7));
}

void tst_PictureDate::missingFile()
{
    const PictureDate d = readPictureDate(native(m_dir.filePath(QStringLiteral("gone.jpg"))));
    QVERIFY(!d.date.isValid());
    QVERIFY(!d.taken);
}

void tst_PictureDate::truncatedRecords()
{
    // Cut anywhere, a file gives one of its EXIF days (the later tags stand in for a cut
    // original) or its file day, nothing else.
    const struct
    {
        const char *name;
        QList<QDate> exif;
    } files[] = {
        {"original.jpg", {QDate(2024, 5, 1), QDate(2024, 5, 3), QDate(2024, 5, 4)}},
        {"raw-ii.tif", {QDate(2019, 8, 7)}},
    };
    for (const auto &[name, exif] : files) {
        const QByteArray whole = bytesOf(QString::fromLatin1(name));
        QVERIFY(!whole.isEmpty());
        const QString path = m_dir.filePath(QStringLiteral("cut"));
        const int step = whole.size() > 2000 ? 37 : 1;
        for (int n = 0; n < whole.size(); n += step) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(whole.left(n));
            f.close();
            setFileDay(path);
            const PictureDate d = readPictureDate(native(path));
            QVERIFY2(d.taken ? exif.contains(d.date) : d.date == FileDay,
                     qPrintable(QStringLiteral("%1 cut at %2: %3")
                                    .arg(name)
                                    .arg(n)
                                    .arg(d.date.toString(Qt::ISODate))));
        }
    }
}

void tst_PictureDate::damagedRecords()
{
    // Thousands of damaged copies, the same ones every run: bytes flipped, fields set to
    // extremes, files cut short. None may crash or give an invalid day; a damaged record
    // without a readable date gives the file date.
    std::mt19937 random(26);
    const QByteArray sources[] = {
        bytesOf(QStringLiteral("original.jpg")), bytesOf(QStringLiteral("longrecord.jpg")),
        bytesOf(QStringLiteral("raw-ii.tif")), bytesOf(QStringLiteral("raw-mm.tif"))};
    const QString path = m_dir.filePath(QStringLiteral("damaged"));
    int fileDates = 0;
    constexpr int Files = 3000;
    for (int i = 0; i < Files; ++i) {
        QByteArray b = sources[i % 4];
        QVERIFY(!b.isEmpty());
        // The record lies in the first few hundred bytes of a JPEG and all over a TIFF.
        const bool tiff = i % 4 >= 2;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const int span = tiff ? int(b.size()) : std::min<int>(int(b.size()), 700);
            const int at = int(random() % unsigned(span));
            switch (random() % 4) {
            case 0:
                b[at] = char(random());
                break;
            case 1:
                b[at] = char(b[at] ^ (1 << (random() % 8)));
                break;
            case 2: // a count or offset at its extreme
                for (int k = 0; k < 4 && at + k < b.size(); ++k)
                    b[at + k] = (random() % 2) ? char(0xff) : char(0);
                break;
            default:
                b.truncate(at + 1);
                break;
            }
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
        f.close();
        setFileDay(path);
        const PictureDate d = readPictureDate(native(path));
        QVERIFY2(d.date.isValid(), qPrintable(QString::number(i)));
        if (!d.taken) {
            QCOMPARE(d.date, FileDay);
            ++fileDates;
        }
    }
    // Both outcomes occur: the damage reached the dates in some files and not in others.
    QVERIFY(fileDates > 0 && fileDates < Files);
}

QTEST_GUILESS_MAIN(tst_PictureDate)
#include "tst_picturedate.moc"
