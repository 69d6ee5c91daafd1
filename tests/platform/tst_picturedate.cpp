// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "picturedate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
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
    void agreesWithExiftool();
    void containers_data();
    void containers();
    void cameraFiles_data();
    void cameraFiles();
    void xmpPackets_data();
    void xmpPackets();
    void rawWithItsOwnMagicNumber();
    void missingFile();
    void truncatedRecords();
    void damagedRecords();

private:
    QString copy(const QString &name);
    QByteArray bytesOf(const QString &name);
    // Files of the formats that are not made at build time, built from bytes.
    struct Crafted
    {
        const char *name;
        QByteArray bytes;
        QDate date;
        PictureDate::Source source;
    };
    std::vector<Crafted> crafted();
    // Each dated file with the days it holds.
    struct Sample
    {
        const char *name;
        QByteArray bytes;
        QList<QDate> days;
    };
    std::vector<Sample> samples();
    PictureDate readBytes(const QByteArray &bytes, const QString &name = QStringLiteral("file"));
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

// The day a movie header's 2024-05-01 20:00 UTC falls on here: 2024-05-02 in UTC+9, where
// the tests run on Linux.
QDate utcEvening()
{
    return QDateTime(QDate(2024, 5, 1), QTime(20, 0), QTimeZone::utc()).toLocalTime().date();
}

QByteArray bytes(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), qsizetype(list.size()));
}
QByteArray le16(unsigned v)
{
    return bytes({char(v), char(v >> 8)});
}
QByteArray le32(quint32 v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}
QByteArray be32(quint32 v)
{
    return bytes({char(v >> 24), char(v >> 16), char(v >> 8), char(v)});
}
QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray c = QByteArray(id, 4) + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        c += '\0';
    return c;
}

// A TIFF record whose first IFD holds one ASCII tag: a date.
QByteArray tiffWith(unsigned tag, const char *date)
{
    QByteArray text(date);
    text.append('\0');
    return "II*" + QByteArray(1, 0) + le32(8) + le16(1) + le16(tag) + le16(2) +
           le32(quint32(text.size())) + le32(26) + le32(0) + text;
}

// Canon CRW: a heap (ImageProps) inside the root heap, its capture time in seconds since 1970.
QByteArray crwWith(QDate day)
{
    const quint32 secs = quint32(QDateTime(day, QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
    const QByteArray inner =
        le32(secs) + le32(0) + le32(0) + le16(1) + le16(0x180e) + le32(12) + le32(0) + le32(12);
    const QByteArray root = inner + le16(1) + le16(0x300a) + le32(quint32(inner.size())) + le32(0) +
                            le32(quint32(inner.size()));
    return "II" + le32(26) + "HEAPCCDR" + le16(1) + le16(2) + QByteArray(8, 0) + root;
}

// An AVCHD stream: the camera's date in an SEI split over two packets of one stream, an
// escape (00 00 03) in an entry before it; packetSize 192 for M2TS.
QByteArray mtsWith(int packetSize)
{
    const QByteArray uuid = QByteArray::fromHex("17ee8c60f84d11d98cd60800200c9a66");
    const QByteArray mdpm = "MDPM" + QByteArray::fromHex("03"
                                                         "1300000303"
                                                         "00"
                                                         "1800200911"
                                                         "1924101112");
    QByteArray stream = QByteArray(150, char(0x11)) + uuid + mdpm + QByteArray(300, char(0xff));
    QByteArray out;
    const auto packet = [&](unsigned pid, const QByteArray &payload) {
        if (packetSize == 192)
            out += QByteArray(4, 0);
        out += bytes({char(0x47), char(0x40 | (pid >> 8)), char(pid & 0xff), char(0x10)});
        out += payload.leftJustified(184, char(0xff), true);
    };
    packet(0, QByteArray(184, 0));
    for (int at = 0; at < stream.size(); at += 184) {
        packet(0x1011, stream.mid(at, 184));
        packet(0x1100, QByteArray(184, char(0x22))); // audio between the video's packets
    }
    return out;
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

PictureDate tst_PictureDate::readBytes(const QByteArray &bytes, const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    f.close();
    setFileDay(path);
    return readPictureDate(native(path));
}

void tst_PictureDate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(FRONDEL_TEST_PICTURES "/original.jpg")),
             "the build writes the pictures with exiftool");
#ifndef Q_OS_WIN
    QCOMPARE(utcEvening(), QDate(2024, 5, 2)); // the zone was taken
#endif
}

void tst_PictureDate::dates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("source");

    using P = PictureDate;
    // Every file's file date is 2011-11-11: where the file has a date, it wins.
    QTest::newRow("original before digitized and modified")
        << "original.jpg" << QDate(2024, 5, 1) << int(P::Exif);
    QTest::newRow("digitized before modified")
        << "digitized.jpg" << QDate(2023, 2, 3) << int(P::Exif);
    QTest::newRow("only the modify date") << "modified.jpg" << QDate(2022, 12, 31) << int(P::Exif);
    QTest::newRow("midnight is the new day") << "midnight.jpg" << QDate(2024, 5, 2) << int(P::Exif);
    QTest::newRow("offset tag: the day where it was taken")
        << "offset.jpg" << QDate(2024, 5, 1) << int(P::Exif);
    QTest::newRow("zero original date skipped")
        << "zerodate.jpg" << QDate(2021, 7, 8) << int(P::Exif);
    QTest::newRow("record past the first read")
        << "longrecord.jpg" << QDate(2020, 1, 2) << int(P::Exif);
    QTest::newRow("raw-like TIFF, Intel order")
        << "raw-ii.tif" << QDate(2019, 8, 7) << int(P::Exif);
    QTest::newRow("raw-like TIFF, Motorola order")
        << "raw-mm.tif" << QDate(2018, 3, 4) << int(P::Exif);
    QTest::newRow("JPEG with XMP only, its own offset's day")
        << "xmp.jpg" << QDate(2017, 4, 5) << int(P::Xmp);
    QTest::newRow("JPEG with IPTC only") << "iptc.jpg" << QDate(2016, 3, 2) << int(P::Iptc);
    QTest::newRow("EXIF before XMP and IPTC") << "all.jpg" << QDate(2015, 1, 2) << int(P::Exif);
    QTest::newRow("PNG eXIf") << "exif.png" << QDate(2015, 6, 7) << int(P::Exif);
    QTest::newRow("PNG XMP") << "xmp.png" << QDate(2014, 1, 2) << int(P::Xmp);
    QTest::newRow("WebP EXIF") << "exif.webp" << QDate(2013, 6, 7) << int(P::Exif);
    QTest::newRow("HEIC EXIF item") << "exif.heic" << QDate(2012, 6, 7) << int(P::Exif);
    QTest::newRow("AVIF EXIF item") << "exif.avif" << QDate(2011, 6, 7) << int(P::Exif);
    QTest::newRow("HEIC XMP item") << "xmp.heic" << QDate(2009, 4, 5) << int(P::Xmp);
    QTest::newRow("MP4 movie header, UTC") << "utc.mp4" << utcEvening() << int(P::QuickTime);
    QTest::newRow("3GP movie header, UTC") << "utc.3gp" << utcEvening() << int(P::QuickTime);
    QTest::newRow("Apple's date wins over the movie header")
        << "apple.mov" << QDate(2023, 6, 7) << int(P::QuickTimeLocal);
    QTest::newRow("AVI INFO date") << "info.avi" << QDate(2010, 2, 3) << int(P::Riff);
    QTest::newRow("XMP sidecar") << "sidecar.xmp" << QDate(2009, 9, 9) << int(P::Xmp);
    QTest::newRow("no EXIF: file date") << "noexif.jpg" << FileDay << int(P::FileTime);
    QTest::newRow("EXIF without dates: file date") << "nodate.jpg" << FileDay << int(P::FileTime);
    QTest::newRow("HEIC without EXIF: file date") << "plain.heic" << FileDay << int(P::FileTime);
    QTest::newRow("PNG without dates: file date") << "plain.png" << FileDay << int(P::FileTime);
    QTest::newRow("MP4 with a zero time: file date") << "nodate.mp4" << FileDay << int(P::FileTime);
    QTest::newRow("not a picture: file date") << "notes.txt" << FileDay << int(P::FileTime);
}

void tst_PictureDate::dates()
{
    QFETCH(QString, name);
    QFETCH(QDate, expected);
    QFETCH(int, source);
    const QString path = copy(name);
    QVERIFY(!path.isEmpty());
    const PictureDate d = readPictureDate(native(path));
    QCOMPARE(d.date, expected);
    QCOMPARE(int(d.source), source);
}

void tst_PictureDate::agreesWithExiftool()
{
    // exiftool's DateTimeOriginal of each picture and creation date of each movie, written at
    // build time in UTC+9: a real date is ours too, a zero or missing one gives the file date.
    QFile list(QStringLiteral(FRONDEL_TEST_PICTURES "/exiftool-days.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    int compared = 0;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() < 2)
            continue;
        const QString name = QString::fromLatin1(words[0]);
#ifdef Q_OS_WIN
        if (name.endsWith(u".mp4") || name.endsWith(u".3gp"))
            continue; // the local day of a UTC time: Wine's zone is not the one exiftool had
#endif
        const QDate theirs = QDate::fromString(QString::fromLatin1(words[1]), Qt::ISODate);
        const PictureDate ours = readPictureDate(native(copy(name)));
        if (theirs.isValid() && theirs.year() >= 1970) {
            QCOMPARE(ours.date, theirs);
            QVERIFY2(ours.taken(), qPrintable(name));
        } else if (!name.endsWith(u".jpg")) { // a zero original date leaves a JPEG its others
            QCOMPARE(ours.date, FileDay);
        }
        ++compared;
    }
    QVERIFY(compared >= 12);
}

std::vector<tst_PictureDate::Crafted> tst_PictureDate::crafted()
{
    using P = PictureDate;
    const QByteArray jpeg = bytesOf(QStringLiteral("original.jpg")),
                     tiffMm = bytesOf(QStringLiteral("raw-mm.tif")),
                     tiffIi = bytesOf(QStringLiteral("raw-ii.tif"));
    std::vector<Crafted> out;

    // Fujifilm RAF: the JPEG with the EXIF record 148 bytes in, where the header points.
    QByteArray raf = QByteArray("FUJIFILMCCD-RAW 0201FF393501").leftJustified(84, '\0');
    raf += be32(148) + be32(quint32(jpeg.size()));
    raf = raf.leftJustified(148, '\0') + jpeg + QByteArray(4000, 0x55);
    out.push_back({"RAF", raf, QDate(2024, 5, 1), P::Exif});

    // Minolta MRW: blocks, one of them the TIFF record.
    const QByteArray blocks = QByteArray("\0PRD", 4) + be32(8) + QByteArray(8, 1) +
                              QByteArray("\0TTW", 4) + be32(quint32(tiffMm.size())) + tiffMm;
    out.push_back(
        {"MRW", QByteArray("\0MRM", 4) + be32(quint32(blocks.size())) + blocks + QByteArray(500, 7),
         QDate(2018, 3, 4), P::Exif});

    out.push_back({"CRW", crwWith(QDate(2008, 7, 6)), QDate(2008, 7, 6), P::Exif});
    // Every entry of a heap naming the heap itself: read as it stands, 500 to the fifth power.
    QByteArray loop = le16(500);
    for (int i = 0; i < 500; ++i)
        loop += le16(0x300a) + le32(2 + 500 * 10 + 4) + le32(0);
    out.push_back(
        {"CRW whose heaps hold themselves",
         "II" + le32(26) + "HEAPCCDR" + le16(1) + le16(2) + QByteArray(8, 0) + loop + le32(0),
         FileDay, P::FileTime});

    // Canon CR3: the EXIF IFD (CMT2) before IFD0's modify date (CMT1).
    const QByteArray cmt1 = box("CMT1", tiffWith(0x0132, "2007:01:01 10:00:00"));
    const QByteArray cmt2 = box("CMT2", tiffWith(0x9003, "2007:05:06 07:08:09"));
    const QByteArray canon = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
    const QByteArray ftypCrx = box("ftyp", QByteArray("crx ") + be32(1) + "crx isom");
    out.push_back({"CR3",
                   ftypCrx +
                       box("moov", box("uuid", canon + box("CNCV", "CanonCR3") + cmt1 + cmt2)) +
                       box("mdat", QByteArray(300, 9)),
                   QDate(2007, 5, 6), P::Exif});
    out.push_back({"CR3, IFD0 only", ftypCrx + box("moov", box("uuid", canon + cmt1)),
                   QDate(2007, 1, 1), P::Exif});

    // JPEG XL's container: an Exif box, its TIFF record behind a four-byte offset.
    out.push_back({"JPEG XL",
                   QByteArray("\0\0\0\x0cJXL \r\n\x87\n", 12) +
                       box("ftyp", "jxl " + be32(0) + "jxl ") + box("jxlc", QByteArray(64, 3)) +
                       box("Exif", be32(0) + tiffIi),
                   QDate(2019, 8, 7), P::Exif});

    // AVI's IDIT in the header list, in both forms cameras write.
    const auto avi = [](const char *idit) {
        const QByteArray hdrl = "hdrl" + chunk("avih", QByteArray(56, 0)) + chunk("IDIT", idit);
        const QByteArray body =
            "AVI " + chunk("LIST", hdrl) + chunk("LIST", "movi" + QByteArray(200, 0));
        return "RIFF" + le32(quint32(body.size())) + body;
    };
    out.push_back(
        {"AVI IDIT, words", avi("THU OCT 26 16:46:04 2006\n"), QDate(2006, 10, 26), P::Riff});
    out.push_back({"AVI IDIT, numbers", avi("2005:08:17 11:42:43"), QDate(2005, 8, 17), P::Riff});
    out.push_back({"MTS", mtsWith(188), QDate(2009, 11, 24), P::Avchd});
    out.push_back({"M2TS", mtsWith(192), QDate(2009, 11, 24), P::Avchd});
    out.push_back({"MTS without MDPM", mtsWith(188).replace("MDPM", "MDPX"), FileDay, P::FileTime});
    return out;
}

void tst_PictureDate::containers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("source");
    for (const Crafted &c : crafted())
        QTest::newRow(c.name) << c.bytes << c.date << int(c.source);
}

void tst_PictureDate::containers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDate, expected);
    QFETCH(int, source);
    const PictureDate d = readBytes(bytes);
    QCOMPARE(d.date, expected);
    QCOMPARE(int(d.source), source);
}

void tst_PictureDate::cameraFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("source");

    // Each day as exiftool gives it for the file (tests/data/README).
    using P = PictureDate;
    const struct
    {
        const char *name;
        QDate day;
        P::Source source;
    } files[] = {
        {"CanonRaw.cr2", {2005, 8, 3}, P::Exif},
        {"CanonRaw.cr3", {2018, 2, 21}, P::Exif},
        {"CanonRaw.crw", {2003, 11, 10}, P::Exif},
        {"Casio.jpg", {2000, 3, 31}, P::Exif},
        {"DNG.dng", {2005, 8, 3}, P::Exif},
        {"FujiFilm.raf", {2007, 5, 22}, P::Exif},
        {"IPTC.jpg", {2004, 2, 26}, P::Iptc},
        {"KyoceraRaw.raw", {2005, 7, 16}, P::Exif},
        {"M2TS.mts", {2008, 12, 31}, P::Avchd},
        {"Minolta.mrw", {2004, 11, 18}, P::Exif},
        {"Nikon.nef", {2004, 6, 9}, P::Exif},
        {"Panasonic.rw2", {2008, 8, 6}, P::Exif},
        {"Pentax.avi", {2009, 10, 27}, P::Riff},
        {"PhaseOne.iiq", {2013, 6, 19}, P::Exif},
        // 14:03:54 UTC: the same day from UTC-14 to UTC+9
        {"QuickTime.mov", {2005, 8, 11}, P::QuickTime},
        {"RIFF.avi", {2003, 3, 10}, P::Riff},
        {"SigmaDP2.x3f", {2009, 11, 28}, P::Exif},
        {"XMP.jpg", {2001, 5, 19}, P::Exif},
        {"XMP.xmp", {2005, 6, 9}, P::Xmp},
    };
    for (const auto &f : files)
        QTest::newRow(f.name) << QString::fromLatin1(f.name) << f.day << int(f.source);
}

void tst_PictureDate::cameraFiles()
{
    QFETCH(QString, name);
    QFETCH(QDate, expected);
    QFETCH(int, source);
    QFile from(QStringLiteral(FRONDEL_TEST_CAMERA "/") + name);
    QVERIFY(from.open(QIODevice::ReadOnly));
    const PictureDate d = readBytes(from.readAll(), name);
    QCOMPARE(d.date, expected);
    QCOMPARE(int(d.source), source);
}

void tst_PictureDate::xmpPackets_data()
{
    QTest::addColumn<QByteArray>("xmp");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("attribute")
        << QByteArray("<rdf:Description xmp:CreateDate=\"2012-03-04T05:06:07+01:00\"/>")
        << QDate(2012, 3, 4);
    QTest::newRow("element, original before created")
        << QByteArray("<xmp:CreateDate>2001-01-01</xmp:CreateDate>"
                      "<exif:DateTimeOriginal>2002-02-02T02:02</exif:DateTimeOriginal>")
        << QDate(2002, 2, 2);
    QTest::newRow("photoshop's date before xmp's")
        << QByteArray("xmp:CreateDate='2001-01-01' photoshop:DateCreated='2003-03-03'")
        << QDate(2003, 3, 3);
    QTest::newRow("a year only is no day")
        << QByteArray("<xmp:CreateDate>2004</xmp:CreateDate>") << QDate();
    QTest::newRow("an impossible day") << QByteArray("xmp:CreateDate=\"2004-02-30\"") << QDate();
    QTest::newRow("the value cut short") << QByteArray("xmp:CreateDate=\"2004-02-") << QDate();
}

void tst_PictureDate::xmpPackets()
{
    QFETCH(QByteArray, xmp);
    QFETCH(QDate, expected);
    QCOMPARE(xmpDate(xmp.constData(), size_t(xmp.size())), expected);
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
    QVERIFY(!d.taken());
}

std::vector<tst_PictureDate::Sample> tst_PictureDate::samples()
{
    const QDate appleHeader =
        QDateTime(QDate(2022, 2, 2), QTime(12, 0), QTimeZone::utc()).toLocalTime().date();
    std::vector<Sample> out = {
        // The later tags stand in for a cut original.
        {"original.jpg", {}, {QDate(2024, 5, 1), QDate(2024, 5, 3), QDate(2024, 5, 4)}},
        {"longrecord.jpg", {}, {QDate(2020, 1, 2)}},
        {"all.jpg", {}, {QDate(2015, 1, 2), QDate(2017, 4, 5), QDate(2016, 3, 2)}},
        {"iptc.jpg", {}, {QDate(2016, 3, 2)}},
        {"raw-ii.tif", {}, {QDate(2019, 8, 7)}},
        {"raw-mm.tif", {}, {QDate(2018, 3, 4)}},
        {"exif.png", {}, {QDate(2015, 6, 7)}},
        {"xmp.png", {}, {QDate(2014, 1, 2)}},
        {"exif.webp", {}, {QDate(2013, 6, 7)}},
        {"exif.heic", {}, {QDate(2012, 6, 7)}},
        {"exif.avif", {}, {QDate(2011, 6, 7)}},
        {"xmp.heic", {}, {QDate(2009, 4, 5)}},
        {"utc.mp4", {}, {utcEvening()}},
        {"apple.mov", {}, {QDate(2023, 6, 7), appleHeader}},
        {"info.avi", {}, {QDate(2010, 2, 3)}},
    };
    for (Sample &s : out)
        s.bytes = bytesOf(QString::fromLatin1(s.name));
    // Camera files, their dates as exiftool reads them.
    const struct
    {
        const char *name;
        QList<QDate> days;
    } camera[] = {{"CanonRaw.cr3", {QDate(2018, 2, 21)}},  {"CanonRaw.crw", {QDate(2003, 11, 10)}},
                  {"FujiFilm.raf", {QDate(2007, 5, 22)}},  {"Minolta.mrw", {QDate(2004, 11, 18)}},
                  {"M2TS.mts", {QDate(2008, 12, 31)}},     {"Pentax.avi", {QDate(2009, 10, 27)}},
                  {"QuickTime.mov", {QDate(2005, 8, 11)}}, {"IPTC.jpg", {QDate(2004, 2, 26)}}};
    for (const auto &c : camera) {
        QFile f(QStringLiteral(FRONDEL_TEST_CAMERA "/") + QLatin1String(c.name));
        out.push_back({c.name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), c.days});
    }
    const QList<QDate> original = out[0].days;
    for (const Crafted &c : crafted())
        if (c.date != FileDay) // RAF holds original.jpg
            out.push_back(
                {c.name, c.bytes, qstrcmp(c.name, "RAF") == 0 ? original : QList{c.date}});
    return out;
}

void tst_PictureDate::truncatedRecords()
{
    // Cut anywhere, a file gives one of its days or its file day, nothing else.
    for (const Sample &sample : samples()) {
        const QByteArray &whole = sample.bytes;
        QVERIFY2(!whole.isEmpty(), sample.name);
        const int step = std::max<int>(1, int(whole.size()) / 400);
        for (int n = 0; n < whole.size(); n += step) {
            const PictureDate d = readBytes(whole.left(n), QStringLiteral("cut"));
            QVERIFY2(d.taken() ? sample.days.contains(d.date) : d.date == FileDay,
                     qPrintable(QStringLiteral("%1 cut at %2: %3")
                                    .arg(QLatin1String(sample.name))
                                    .arg(n)
                                    .arg(d.date.toString(Qt::ISODate))));
        }
    }
}

void tst_PictureDate::damagedRecords()
{
    // Thousands of damaged copies of every format, the same ones every run: bytes flipped,
    // fields set to extremes, files cut short. None may crash, hang or give an invalid day; a
    // damaged file without a readable date gives the file date.
    std::mt19937 random(26);
    const std::vector<Sample> sources = samples();
    int fileDates = 0;
    const int files = int(sources.size()) * 300;
    for (int i = 0; i < files; ++i) {
        const Sample &sample = sources[size_t(i) % sources.size()];
        QByteArray b = sample.bytes;
        // A big JPEG keeps its records in the first few hundred bytes, the others all over.
        const int span = b.size() > 16384 ? 700 : int(b.size());
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const int at = int(random() % unsigned(std::min<int>(span, int(b.size()))));
            switch (random() % 4) {
            case 0:
                b[at] = char(random());
                break;
            case 1:
                b[at] = char(b[at] ^ (1 << (random() % 8)));
                break;
            case 2: // a count, size or offset at its extreme
                for (int k = 0; k < 4 && at + k < b.size(); ++k)
                    b[at + k] = (random() % 2) ? char(0xff) : char(0);
                break;
            default:
                b.truncate(at + 1);
                break;
            }
        }
        const PictureDate d = readBytes(b, QStringLiteral("damaged"));
        QVERIFY2(d.date.isValid(),
                 qPrintable(QStringLiteral("%1 #%2").arg(QLatin1String(sample.name)).arg(i)));
        if (!d.taken()) {
            QCOMPARE(d.date, FileDay);
            ++fileDates;
        }
    }
    // Both outcomes occur: the damage reached the dates in some files and not in others.
    QVERIFY(fileDates > 0 && fileDates < files);
}

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    // East of UTC, so that a movie's UTC evening is the next local day.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
#endif
    QCoreApplication app(argc, argv);
    tst_PictureDate test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_picturedate.moc"
