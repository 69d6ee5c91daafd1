// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "backgroundwork.h"
#include "frmlist.h"
#include "preview/picturedecoder.h"
#include "preview/picturepreview.h"
#include "preview/videoheader.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A 40 × 30 GIF, left half green, right half gold (Qt writes no GIFs of its own).
const unsigned char gif40x30[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x28, 0x00, 0x1e, 0x00, 0xf0, 0x00, 0x00, 0x2e, 0x8b,
    0x57, 0xff, 0xd7, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x28, 0x00, 0x1e, 0x00, 0x00, 0x02, 0x4b, 0x84, 0x8f, 0x99, 0xc1, 0xed, 0xff,
    0x94, 0x94, 0xb0, 0xd6, 0x89, 0x8f, 0xdd, 0x2d, 0x67, 0xce, 0x79, 0x18, 0xb8, 0x89, 0x13,
    0x69, 0x99, 0x14, 0x0a, 0xa9, 0x0a, 0xdb, 0xba, 0x08, 0x1c, 0xc9, 0x1a, 0xdd, 0xd9, 0x06,
    0x9e, 0xeb, 0x3c, 0xa3, 0xdb, 0xfd, 0x82, 0x80, 0x5f, 0x80, 0x68, 0x44, 0x0e, 0x83, 0x49,
    0xe6, 0xd2, 0xf7, 0xb4, 0x35, 0xa1, 0x3c, 0x65, 0xd5, 0x79, 0xa5, 0xe2, 0xac, 0x5b, 0x6c,
    0x57, 0x4b, 0xe3, 0x86, 0xbd, 0x63, 0x30, 0xac, 0x00, 0x00, 0x3b};

// A 40 × 20 JPEG, left half black, right half gold, whose EXIF orientation says the camera
// was turned: shown upright it is 20 × 40 with the black half on top.
const unsigned char sideways40x20[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xe1, 0x00, 0x62, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00, 0x4d, 0x4d,
    0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, 0x00, 0x05, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x06, 0x00, 0x00, 0x01, 0x1a, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4a,
    0x01, 0x1b, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52, 0x01, 0x28, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x13, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x06, 0x04, 0x05,
    0x06, 0x05, 0x04, 0x06, 0x06, 0x05, 0x06, 0x07, 0x07, 0x06, 0x08, 0x0a, 0x10, 0x0a, 0x0a, 0x09,
    0x09, 0x0a, 0x14, 0x0e, 0x0f, 0x0c, 0x10, 0x17, 0x14, 0x18, 0x18, 0x17, 0x14, 0x16, 0x16, 0x1a,
    0x1d, 0x25, 0x1f, 0x1a, 0x1b, 0x23, 0x1c, 0x16, 0x16, 0x20, 0x2c, 0x20, 0x23, 0x26, 0x27, 0x29,
    0x2a, 0x29, 0x19, 0x1f, 0x2d, 0x30, 0x2d, 0x28, 0x30, 0x25, 0x28, 0x29, 0x28, 0xff, 0xdb, 0x00,
    0x43, 0x01, 0x07, 0x07, 0x07, 0x0a, 0x08, 0x0a, 0x13, 0x0a, 0x0a, 0x13, 0x28, 0x1a, 0x16, 0x1a,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x14, 0x00, 0x28, 0x03, 0x01, 0x22, 0x00, 0x02,
    0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x09, 0xff, 0xc4, 0x00,
    0x18, 0x10, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x08, 0x46, 0x84, 0xc3, 0xff, 0xc4, 0x00, 0x18, 0x01, 0x01, 0x00, 0x03, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x04, 0x07,
    0x08, 0xff, 0xc4, 0x00, 0x1f, 0x11, 0x00, 0x01, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x33, 0x35, 0x81, 0x82,
    0xb1, 0xb2, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00,
    0x95, 0x00, 0x42, 0x14, 0x3c, 0x46, 0xb5, 0xe4, 0xec, 0xa1, 0xd3, 0xc4, 0x46, 0xb5, 0xe4, 0xec,
    0xa1, 0xd8, 0xec, 0x53, 0x55, 0x6b, 0x8f, 0x28, 0x10, 0x38, 0xc8, 0x56, 0xfb, 0x00, 0x0f, 0x96,
    0x8c, 0xf1, 0x01, 0xd0, 0x41, 0x52, 0x87, 0x88, 0xd6, 0xbc, 0x9d, 0x94, 0x38, 0x31, 0xd8, 0xa6,
    0xaa, 0xd7, 0x1e, 0x50, 0x20, 0x71, 0x90, 0xad, 0xf6, 0x00, 0x1f, 0x2d, 0x1f, 0xff, 0xd9};

// A PNG whose header claims 30000 × 30000 pixels (3.6 GB to hold), with a few bytes of data.
const unsigned char claimsHuge[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0x75, 0x30, 0x08, 0x02, 0x00, 0x00,
    0x00, 0xe9, 0x45, 0x6f, 0xed, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x60, 0xc0, 0x0b, 0x00, 0x00, 0x1f, 0x00, 0x01, 0x80, 0xfd, 0x43, 0xda,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A picture with something in it: a gradient with a dark square in the top left quarter.
QImage drawing(QSize size)
{
    // The image starts out uninitialised: the gradient has to fill the whole of it before the dark
    // corner is painted on top. The corner takes a quarter of each side, so an 80 × 60 drawing is
    // black up to 20 × 15.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    // Both ends are light: QColor's lightness is the mean of the largest and the smallest channel,
    // (235 + 135) / 2 = 185 here and 190 at the other end. The black corner has 0, so the tests
    // tell the two areas apart by bounds between, such as 60 and 150. Keep new colours on the same
    // sides of those bounds.
    g.setColorAt(0, QColor(135, 206, 235));
    g.setColorAt(1, QColor(240, 230, 140));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(0, 0, size.width() / 4, size.height() / 4), Qt::black);
    return image;
}

// Binary mode keeps Windows from turning line feeds into two bytes, which would spoil the picture
// data. The stream closes on return, so the file is complete when a decoder opens it.
void writeBytes(const fs::path &p, const QByteArray &bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

// The image goes through one of Qt's own writers, named by format. JPEG is lossy, which is why the
// tests compare lightness with a bound and not exact colours.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes the picture or the bytes a case names into dir; returns its path.
fs::path writeCase(const fs::path &dir, const QString &name, const QString &content)
{
    // The name's extension plays no part in what is written, so a case can put PNG data under a
    // .jpg name.
    const fs::path p = dir / name.toStdString();
    // The words compared here are exact and case counts: "gif" writes the bytes above, while "GIF"
    // would fall through to the last branch. That branch hands any other word to Qt as the name of
    // an image format and writes an 80 × 60 drawing. The damaged case keeps the first 20 bytes of
    // a real JPEG, so that the content still looks like one and the decoder gets as far as the
    // noise.
    if (content == QLatin1String("gif"))
        writeBytes(p, QByteArray(reinterpret_cast<const char *>(gif40x30), sizeof gif40x30));
    else if (content == QLatin1String("huge"))
        writeBytes(p, QByteArray(reinterpret_cast<const char *>(claimsHuge), sizeof claimsHuge));
    else if (content == QLatin1String("empty"))
        writeBytes(p, {});
    else if (content == QLatin1String("text"))
        writeBytes(p, "These are my holiday notes, not a picture.\n");
    else if (content == QLatin1String("damaged")) // a JPEG's start, then noise
        writeBytes(p, encoded(drawing({64, 48}), "JPEG").left(20) + QByteArray(400, '\x5a'));
    else if (content == QLatin1String("cut short")) // the first part of a JPEG only
        writeBytes(p, encoded(drawing({320, 240}), "JPEG").left(1200));
    else
        writeBytes(p, encoded(drawing({80, 60}), content.toLatin1().constData()));
    return p;
}

// Files written into a folder (name and content as writeCase takes them), a list view over
// their names, and a preview attached to it; the list is shown with row 0 current.
struct Previewed
{
    // The order of these members matters, since they are destroyed from the last to the first: the
    // preview goes before the view it is attached to, the view before its model, and the directory
    // with its files last. The callback given to the preview holds a pointer to this object, so
    // the object has to stay where it was made.
    QTemporaryDir dir;
    QStringListModel model;
    QListView view;
    PicturePreview preview{nullptr};

    // Writes the files first, then fills the model, attaches the preview and makes row 0 current.
    // The preview is not opened here; a test does that itself, by key or by open().
    explicit Previewed(const QList<QPair<QString, QString>> &files)
    {
        QStringList names;
        for (const auto &[name, content] : files) {
            names << name;
            // An entry with empty content is listed but not written. The test then puts its own
            // file under that name before it opens the preview.
            if (!content.isEmpty())
                writeCase(folder(), name, content);
        }
        model.setStringList(names);
        view.setModel(&model);
        // Several rows can be selected in this mode, so the check in arrows() that a single row is
        // selected after a move can really fail.
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Turns a row of the list into the path to decode and the name to show. value() gives an
        // empty string for a row out of range, where at() would assert.
        preview.attach(&view, [this](int row) {
            const QString name = model.stringList().value(row);
            return PicturePreview::Entry{folder() / name.toStdString(), name};
        });
        view.show();
        setCurrent(0);
    }
    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    // Moves the current row and makes it the whole selection, as a plain click does. An open
    // preview takes the new row from this change, which followsTheList() relies on.
    void setCurrent(int row)
    {
        view.selectionModel()->setCurrentIndex(model.index(row),
                                               QItemSelectionModel::ClearAndSelect);
    }
};

// The files made at build time (make-preview-files) and the raw sample of tests/data.
fs::path previewFile(const char *name)
{
    // These files are shared by the tests and are only read in place. A test that needs another
    // name, a cut or damage works on a copy in its own temporary directory.
    return fs::path(FRONDEL_PREVIEW_FILES) / name;
}
fs::path rawSample()
{
    return fs::path(FRONDEL_TEST_DATA) / "raw" / "FujiFilm.raf";
}

// A file that cannot be opened gives the same empty array as an empty file, so callers check the
// size first; otherwise a missing sample would turn into a test of zero bytes.
QByteArray contentOf(const fs::path &p)
{
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the bytes read from it; unbuffered, so every read is the one the reader asked for.
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    // The sum over all reads since construction; it is not reset when the buffer is opened or
    // moved to another position.
    qint64 bytesRead = 0;

protected:
    // QIODevice sends its reads through this function, so counting here catches them whichever
    // read call the header reader uses.
    qint64 readData(char *data, qint64 n) override
    {
        const qint64 got = QBuffer::readData(data, n);
        // A failed read returns -1, which must not lower the sum: reads of 8, 16 and -1 bytes
        // count as 24.
        bytesRead += std::max<qint64>(got, 0);
        return got;
    }
};

} // namespace

// QtTest runs the private slots in the order declared, and one with a partner ending in _data once
// per row of that table. Up to damagedFromASeed() they call decodePicture() or readVideoHeader()
// directly and look at the returned values. From otherFormatsInTheWindow() on they drive a preview
// window through Previewed or the main window, apart from stepsOfAJobMovedAwayFrom(), which works
// on BackgroundWork alone. Window tests have to let the event loop run before a decoded picture
// shows up, hence their QTRY checks and waits.
class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void scaledWhileDecoding();
    void turnedCamera();
    void unreadable_data();
    void unreadable();
    void nameThatIsNotText();
    void heifPictures_data();
    void heifPictures();
    void heifThumbnailFirst_data();
    void heifThumbnailFirst();
    void rawEmbeddedPreview_data();
    void rawEmbeddedPreview();
    void videos_data();
    void videos();
    void videoHeaderReadsLittle();
    void cutShort_data();
    void cutShort();
    void damagedFromASeed();
    void otherFormatsInTheWindow();

    void spaceOpensKeysClose_data();
    void spaceOpensKeysClose();
    void arrows_data();
    void arrows();
    void followsTheList();
    void movedAwayResultIsDropped();
    void thumbnailThenPictureInTheWindow();
    void movedAwayDropsThumbnailAndPicture();
    void stepsOfAJobMovedAwayFrom();
    void notAPictureInTheWindow();
    void ctrlSpaceStaysTheLists();
    void mainWindowLists();
};

// The content column holds a word for writeCase(), while the format column holds what the decoder
// should report, in lower case. The sizes follow from writeCase(): 80 × 60 for a drawing, 40 × 30
// for the fixed GIF.
void TestPreview::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("JPEG") << "a.jpg"
                          << "JPEG" << QByteArray("jpeg") << QSize(80, 60);
    QTest::newRow("PNG") << "a.png"
                         << "PNG" << QByteArray("png") << QSize(80, 60);
    QTest::newRow("GIF") << "a.gif"
                         << "gif" << QByteArray("gif") << QSize(40, 30);
    QTest::newRow("BMP") << "a.bmp"
                         << "BMP" << QByteArray("bmp") << QSize(80, 60);
    QTest::newRow("ICO") << "a.ico"
                         << "ICO" << QByteArray("ico") << QSize(80, 60);
    // Here name and content disagree, and the expected format is that of the content. A decoder
    // that went by the extension would fail this row.
    QTest::newRow("PNG named .jpg") << "b.jpg"
                                    << "PNG" << QByteArray("png") << QSize(80, 60);
}

void TestPreview::formats()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    QTemporaryDir dir;
    const fs::path file = writeCase(fs::path(dir.path().toStdString()), name, content);
    // The box is larger than each picture in the table, so nothing has to be scaled and the
    // decoded size must equal the full size.
    const DecodedPicture p = decodePicture(file, QSize(1000, 1000));
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.format, format);
    QCOMPARE(p.fullSize, size);
    QCOMPARE(p.image.size(), size); // never enlarged
    QCOMPARE(p.bytes, qint64(fs::file_size(file)));
    // The content, not only a size: the top left is the drawing's dark corner (the GIF's
    // green half).
    const QColor corner = p.image.pixelColor(2, 2);
    // The dark corner of an 80 × 60 drawing reaches to 20 × 15, so the point (2, 2) lies well
    // inside it. The gradient would give about 185 there and fail the bound.
    QVERIFY2(corner.lightness() < 140, qPrintable(corner.name()));
}

void TestPreview::scaledWhileDecoding()
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "big.jpg";
    // The picture is larger than both boxes below in both directions, so both calls must scale
    // down.
    writeBytes(file, encoded(drawing({3000, 2000}), "JPEG"));

    // The smaller of the two ratios decides: 600 / 3000 = 0.2 against 600 / 2000 = 0.3, so the
    // result is 600 × 400 and not the whole box.
    const DecodedPicture wide = decodePicture(file, QSize(600, 600));
    QVERIFY2(wide.error.isEmpty(), qPrintable(wide.error));
    QCOMPARE(wide.fullSize, QSize(3000, 2000));
    QCOMPARE(wide.image.size(), QSize(600, 400)); // the whole picture, its shape kept
    // Still the picture: the dark quarter is where it was.
    QVERIFY(wide.image.pixelColor(20, 20).lightness() < 60);
    // The black corner of 750 × 500 has shrunk to 150 × 100, so (20, 20) lies inside it and (500,
    // 300) far outside. Together the two points catch a picture that was cropped instead of
    // scaled.
    QVERIFY(wide.image.pixelColor(500, 300).lightness() > 150);

    // Now the height decides: 150 / 2000 = 0.075 is less than 900 / 3000 = 0.3, and 3000 × 0.075
    // gives a width of 225.
    const DecodedPicture tall = decodePicture(file, QSize(900, 150));
    QCOMPARE(tall.image.size(), QSize(225, 150));
}

void TestPreview::turnedCamera()
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "upright.jpg";
    writeBytes(file,
               QByteArray(reinterpret_cast<const char *>(sideways40x20), sizeof sideways40x20));

    // The stored picture is 40 wide and 20 high. Both the full size and the image must already be
    // turned, since the caption and the layout of the window would otherwise disagree with what is
    // seen.
    const DecodedPicture whole = decodePicture(file, QSize(100, 100));
    QCOMPARE(whole.fullSize, QSize(20, 40));
    QCOMPARE(whole.image.size(), QSize(20, 40));
    // Scaled while decoding, and still upright.
    const DecodedPicture small = decodePicture(file, QSize(10, 10));
    // The full size does not depend on the box. The scaling must be worked out for the upright
    // shape: 10 / 40 = 0.25 gives 5 × 10, while the stored shape would give 10 × 5.
    QCOMPARE(small.fullSize, QSize(20, 40));
    QCOMPARE(small.image.size(), QSize(5, 10));
    // In the 5 × 10 result the black half fills the upper five rows, so row 1 is black and row 8
    // gold. Gold is a saturated colour with a lightness of about 127, which is why the second
    // bound is 100 and not 150 as for the drawings.
    QVERIFY(small.image.pixelColor(2, 1).lightness() < 60);
    QVERIFY(small.image.pixelColor(2, 8).lightness() > 100);
}

void TestPreview::unreadable_data()
{
    // Each row pairs a content word with a fragment of the sentence. Matching a fragment leaves
    // the rest of the wording free to change.
    QTest::addColumn<QString>("content"); // "" for no file at all
    QTest::addColumn<QString>("says");    // part of the sentence shown instead

    // clang-format off
    QTest::newRow("zero bytes") << "empty" << "empty";
    QTest::newRow("text named .jpg") << "text" << "not a picture";
    QTest::newRow("damaged JPEG") << "damaged" << "damaged";
    // With the empty word no file is written at all, unlike "empty", which writes a file of zero
    // bytes. The two must give different sentences.
    QTest::newRow("no such file") << "" << "cannot be read";
    // Only the word "picture" is asked for, so this row checks that a sentence comes in place of
    // an image, not which reason it gives.
    QTest::newRow("claims 30000 x 30000 pixels") << "huge" << "picture";
    QTest::newRow("JPEG cut short") << "cut short" << "the picture is incomplete";
    // clang-format on
}

void TestPreview::unreadable()
{
    QFETCH(QString, content);
    QFETCH(QString, says);

    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    // The name gone.jpg is not created, so the decoder gets a path that leads nowhere inside a
    // folder that exists.
    const fs::path file =
        content.isEmpty() ? folder / "gone.jpg" : writeCase(folder, "x.jpg", content);
    const DecodedPicture p = decodePicture(file, QSize(400, 300));
    // A failure has three signs that go together: no image, a sentence that ends in a full stop,
    // and the size of the file where there is one.
    QVERIFY(p.image.isNull());
    QVERIFY2(p.error.contains(says), qPrintable(p.error));
    QVERIFY(p.error.endsWith(u'.'));
    // A size of -1 means that there is no file, which keeps it apart from the 0 of a file that is
    // there but empty.
    QCOMPARE(p.bytes, content.isEmpty() ? qint64(-1) : qint64(fs::file_size(file)));

    // A JPEG cut short shows what it has or says why it cannot: one or the other.
    const DecodedPicture cut = decodePicture(writeCase(folder, "cut.jpg", "cut short"), {400, 300});
    // The comparison holds when exactly one of the two is present. A picture with a sentence fails
    // as false != false, and neither of them as true != true.
    QVERIFY(cut.image.isNull() != cut.error.isEmpty());
}

void TestPreview::nameThatIsNotText()
{
#ifdef Q_OS_WIN
    QSKIP("names on Windows are always text");
#else
    // A name that is not UTF-8 opens by its bytes.
    QTemporaryDir dir;
    // The lone byte 0xE9 is not valid UTF-8. The path is built from a std::string, so on this
    // platform the byte reaches the file system unchanged; a detour through QString would replace
    // it and name another file.
    const fs::path file = fs::path(dir.path().toStdString()) / std::string("caf\xe9.png");
    writeBytes(file, encoded(drawing({80, 60}), "PNG"));
    const DecodedPicture p = decodePicture(file, QSize(400, 300));
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.fullSize, QSize(80, 60));
    fs::remove(file); // QTemporaryDir cannot remove a name that is not text
#endif
}

void TestPreview::spaceOpensKeysClose_data()
{
    QTest::addColumn<int>("closeKey");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

// Runs once per closing key and follows a whole visit: open from the list, wait for the picture,
// close from the preview, open and close again from the list, and last a Space that is held down.
void TestPreview::spaceOpensKeysClose()
{
    QFETCH(int, closeKey);

    Previewed list({{"one.png", "PNG"}, {"two.jpg", "JPEG"}});
    PicturePreview &preview = list.preview;
    // The second row, so that a preview that started at the first file would show the wrong name
    // and "1 of 2".
    list.setCurrent(1);
    // The spy has to exist before the key is sent, or an early signal would be missed and the wait
    // below would time out.
    QSignalSpy shown(&preview, &PicturePreview::shown);

    QTest::keyClick(&list.view, Qt::Key_Space);
    QVERIFY(preview.isVisible());
    // Decoding is not the window's work: the window shows "Loading" until the picture comes.
    QVERIFY(preview.loading());
    QCOMPARE(shown.count(), 0);
    // Runs the event loop until the signal comes. Without this the result of the decoding could
    // not be delivered to the window.
    QVERIFY(shown.wait());
    QCOMPARE(preview.file(), list.folder() / "two.jpg");
    QVERIFY(preview.message().isEmpty());
    QCOMPARE(preview.shownSize(), QSize(80, 60));
    const QString caption = preview.caption();
    QVERIFY2(caption.contains(QLatin1String("two.jpg")), qPrintable(caption));
    QVERIFY2(caption.contains(QStringLiteral("80 × 60 pixels")), qPrintable(caption));
    QVERIFY2(caption.contains(QLatin1String("JPEG")), qPrintable(caption));
    QVERIFY2(caption.contains(QLatin1String("2 of 2")), qPrintable(caption));
    // Builds the expected text with the same Qt call and the default locale, since the decimal
    // sign differs between languages. The traditional format counts in steps of 1024 and keeps one
    // decimal here, so 2048 bytes read 2.0 kB in English.
    const QString bytes = QLocale().formattedDataSize(
        qint64(fs::file_size(list.folder() / "two.jpg")), 1, QLocale::DataSizeTraditionalFormat);
    QVERIFY2(caption.contains(bytes), qPrintable(caption + " / " + bytes));

    // This key goes to the preview, while the later ones go to the list, because both widgets have
    // to handle Space.
    QTest::keyClick(&preview, Qt::Key(closeKey));
    QVERIFY(!preview.isVisible());
    // The list kept its row; Space there opens the preview again, and closes it again.
    QCOMPARE(list.view.currentIndex().row(), 1);
    QTest::keyClick(&list.view, Qt::Key_Space);
    QVERIFY(preview.isVisible());
    QTest::keyClick(&list.view, Qt::Key_Space);
    QVERIFY(!preview.isVisible());

    // Space held down: the repeats neither close nor open it again.
    QTest::keyClick(&list.view, Qt::Key_Space);
    QVERIFY(preview.isVisible());
    // The last argument marks the event as an auto-repeat, which keyClick() does not do.
    // sendEvent() delivers it at once and does not take ownership, so one event on the stack
    // serves for both widgets.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(&preview, &repeat);
    QVERIFY(preview.isVisible());
    preview.close();
    // This is what a user who keeps Space down causes: the preview has closed, the list has the
    // keyboard again and gets the next repeat. If the list took it as a fresh press, the window
    // would flicker open and shut.
    QApplication::sendEvent(&list.view, &repeat);
    QVERIFY(!preview.isVisible());
}

// Each row gives the starting row, the keys sent one after another and the row expected at the
// end, in a list of three files.
void TestPreview::arrows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");

    QTest::newRow("right is the next") << 0 << QList<int>{Qt::Key_Right} << 1;
    QTest::newRow("down is the next too") << 1 << QList<int>{Qt::Key_Down} << 2;
    QTest::newRow("left is the previous") << 2 << QList<int>{Qt::Key_Left} << 1;
    QTest::newRow("up is the previous too") << 1 << QList<int>{Qt::Key_Up} << 0;
    // Two keys at the edge: both must stop at row 0, neither wrapping to the last file nor closing
    // the preview.
    QTest::newRow("not before the first") << 0 << QList<int>{Qt::Key_Left, Qt::Key_Up} << 0;
    QTest::newRow("not past the last") << 2 << QList<int>{Qt::Key_Right, Qt::Key_Right} << 2;
    // The path is 0, 1, 2 and back to 1, so a step that was lost or counted twice would show in
    // the final row.
    QTest::newRow("there and back")
        << 0 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left} << 1;
    QTest::newRow("end and home") << 1 << QList<int>{Qt::Key_End} << 2;
    QTest::newRow("home") << 2 << QList<int>{Qt::Key_Home} << 0;
}

void TestPreview::arrows()
{
    QFETCH(int, from);
    QFETCH(QList<int>, keys);
    QFETCH(int, row);

    const QStringList names{"a.png", "b.gif", "c.bmp"};
    Previewed list({{"a.png", "PNG"}, {"b.gif", "gif"}, {"c.bmp", "BMP"}});
    PicturePreview &preview = list.preview;
    list.setCurrent(from);
    QVERIFY(preview.open(&list.view));

    // The keys follow each other without waiting for a picture, so a new file is asked for while
    // the one before may still be decoding. What counts is that the last one asked for is shown.
    for (int key : keys)
        QTest::keyClick(&preview, Qt::Key(key));
    QTRY_VERIFY(!preview.loading());
    QVERIFY(preview.isVisible());
    QCOMPARE(preview.file(), list.folder() / names[row].toStdString());
    QVERIFY2(preview.message().isEmpty(), qPrintable(preview.message()));
    QVERIFY(preview.caption().startsWith(names[row]));
    // The list went along: its current row, and only that one selected.
    QCOMPARE(list.view.currentIndex().row(), row);
    // Compares the whole selection: rows passed on the way must not stay selected, though the view
    // would allow it.
    QCOMPARE(list.view.selectionModel()->selectedRows(), QModelIndexList{list.model.index(row)});
}

void TestPreview::followsTheList()
{
    Previewed list({{"a.png", "PNG"}, {"b.png", "PNG"}});
    PicturePreview &preview = list.preview;
    QVERIFY(preview.open(&list.view));
    list.setCurrent(1); // a click in the list while the preview is open
    // The file changes together with the current row, before its picture has been decoded; the
    // wait for the picture comes after this check.
    QCOMPARE(preview.file(), list.folder() / "b.png");
    QTRY_VERIFY(!preview.loading());
    QVERIFY(preview.message().isEmpty());

    // Closed, it follows nothing.
    preview.close();
    list.setCurrent(0);
    // The file name stays that of the last picture shown, although the list has moved on to a.png.
    QCOMPARE(preview.file(), list.folder() / "b.png");
}

void TestPreview::movedAwayResultIsDropped()
{
    Previewed list({{"big.jpg", ""}, {"small.png", "PNG"}});
    PicturePreview &preview = list.preview;
    // Six million pixels take far longer to decode than the 80 × 60 PNG beside it, so the first
    // job is still busy when the user moves on.
    writeBytes(list.folder() / "big.jpg", encoded(drawing({3000, 2000}), "JPEG"));

    QList<fs::path> shownFiles;
    // Notes which file is current at each signal. A late result of the big picture would add a
    // second entry to the list, whatever the window showed by then.
    connect(&preview, &PicturePreview::shown, &preview, [&] { shownFiles.append(preview.file()); });
    QVERIFY(preview.open(&list.view));
    QTest::keyClick(&preview, Qt::Key_Right); // before the big one could come
    QTRY_COMPARE(shownFiles.size(), 1);
    QTest::qWait(300); // time for the big one to come, were it not dropped
    QCOMPARE(shownFiles, QList<fs::path>{list.folder() / "small.png"});
    QCOMPARE(preview.shownSize(), QSize(80, 60));
}

void TestPreview::thumbnailThenPictureInTheWindow()
{
    Previewed list(QList<QPair<QString, QString>>{{"IMG_0001.HEIC", ""}});
    // The file is copied in after row 0 became current, which does no harm: the preview is still
    // closed and has not asked for it.
    fs::copy_file(previewFile("thumbnailed.heic"), list.folder() / "IMG_0001.HEIC");
    PicturePreview &preview = list.preview;
    // What the preview reports at the moment of one signal. The values have to be saved there and
    // then, because the picture overwrites the state of the thumbnail soon after.
    struct Seen
    {
        bool thumbnail;
        bool loading;
        QString caption;
        QSize shown;
    };
    QList<Seen> seen;
    connect(&preview, &PicturePreview::shown, &preview, [&] {
        seen.append(
            {preview.showsThumbnail(), preview.loading(), preview.caption(), preview.shownSize()});
    });
    QVERIFY(preview.open(&list.view));
    // Two signals are expected, one for the thumbnail and one for the picture. The short wait
    // after this gives a third one the chance to appear and fail the count.
    QTRY_COMPARE(seen.size(), 2);
    QTest::qWait(50);
    QCOMPARE(seen.size(), 2);
    // First the thumbnail, at the size the picture then has, saying it is the thumbnail.
    QVERIFY(seen[0].thumbnail);
    // Still loading although something is shown: the thumbnail is a first step, and the work ends
    // with the picture.
    QVERIFY(seen[0].loading);
    QVERIFY2(seen[0].caption.contains(QStringLiteral("thumbnail of 640 × 480 pixels")),
             qPrintable(seen[0].caption));
    // Equal sizes mean that the picture replaces the thumbnail in place, without a jump in the
    // window.
    QCOMPARE(seen[0].shown, seen[1].shown);
    QVERIFY(seen[0].shown.isValid());
    // Then the picture.
    QVERIFY(!seen[1].thumbnail);
    QVERIFY(!seen[1].loading);
    QVERIFY2(seen[1].caption.contains(QStringLiteral("640 × 480 pixels")),
             qPrintable(seen[1].caption));
    QVERIFY(!seen[1].caption.contains(QLatin1String("thumbnail")));
    QVERIFY(preview.message().isEmpty());

    // A resize decodes the picture again, without the thumbnail coming back between.
    seen.clear();
    // A larger window needs more pixels, so the file is decoded once more. The thumbnail would be
    // a step back from the sharper picture already on view, hence the first signal after the
    // resize must come from the picture itself.
    preview.resize(preview.size() + QSize(200, 150));
    QTRY_COMPARE(seen.size(), 1);
    QVERIFY(!seen[0].thumbnail);
}

void TestPreview::movedAwayDropsThumbnailAndPicture()
{
    Previewed list({{"IMG_0001.HEIC", ""}, {"small.png", "PNG"}});
    // This file gives two results, a thumbnail and a picture, so there are two chances for a stale
    // one to slip through after the move.
    fs::copy_file(previewFile("thumbnailed.heic"), list.folder() / "IMG_0001.HEIC");
    PicturePreview &preview = list.preview;
    QList<fs::path> shownFiles;
    connect(&preview, &PicturePreview::shown, &preview, [&] { shownFiles.append(preview.file()); });
    QVERIFY(preview.open(&list.view));
    QTest::keyClick(&preview, Qt::Key_Right); // before the HEIC's thumbnail could come
    QTRY_COMPARE(shownFiles.size(), 1);
    QTest::qWait(300); // time for both of the HEIC's, were they not dropped
    QCOMPARE(shownFiles, QList<fs::path>{list.folder() / "small.png"});
    QVERIFY(!preview.showsThumbnail());
    QCOMPARE(preview.shownSize(), QSize(80, 60));
}

void TestPreview::stepsOfAJobMovedAwayFrom()
{
    // A job's first result comes while it is the newest; once a newer one is started, its
    // later results are dropped, and so are all of a job passed over while it ran.
    BackgroundWork work(QStringLiteral("tst-steps"));
    // The object the results are delivered to. They reach keep while the test runs its event loop,
    // which is why the checks below poll instead of comparing at once.
    QObject receiver;
    // Both start at zero. A job releases firstSent to tell the test how far it is and then waits
    // on goOn, so the order of events is fixed by the test and not by the speed of the threads.
    QSemaphore firstSent, goOn;
    QStringList got;
    const auto keep = [&](const QString &r) { got << r; };
    // The first job sends a1 and stops. Until goOn is released it cannot send a2, which leaves
    // time to start a newer job in between.
    work.latestInSteps<QString>(
        &receiver,
        [&](QPromise<QString> &promise) {
            promise.addResult(QStringLiteral("a1"));
            firstSent.release();
            goOn.acquire();
            promise.addResult(QStringLiteral("a2"));
        },
        keep);
    // The limit of five seconds makes a job that did not start fail the test instead of blocking
    // it for good.
    QVERIFY(firstSent.tryAcquire(1, 5000));
    QTRY_COMPARE(got, QStringList{"a1"});
    // The second job waits before its first result, so that dropLatest() can be called while it
    // runs but has sent nothing.
    work.latestInSteps<QString>(
        &receiver,
        [&](QPromise<QString> &promise) {
            firstSent.release();
            goOn.acquire();
            promise.addResult(QStringLiteral("b1"));
            promise.addResult(QStringLiteral("b2"));
        },
        keep);
    goOn.release();                         // a2 comes after b was started
    QVERIFY(firstSent.tryAcquire(1, 5000)); // b runs
    work.dropLatest();                      // the user moved on while b ran
    goOn.release();
    // After this the pending events are handled and a short wait follows, so a2, b1 and b2 would
    // have arrived by the check if they had not been dropped.
    work.stop();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    QCOMPARE(got, QStringList{"a1"});

    // Not moved away from: every step comes, in order.
    work.latestInSteps<QString>(
        &receiver,
        [](QPromise<QString> &promise) {
            promise.addResult(QStringLiteral("c1"));
            promise.addResult(QStringLiteral("c2"));
        },
        keep);
    QTRY_COMPARE(got, (QStringList{"a1", "c1", "c2"}));
}

void TestPreview::notAPictureInTheWindow()
{
    Previewed list({{"notes.jpg", "text"}, {"empty.jpg", "empty"}});
    PicturePreview &preview = list.preview;
    QVERIFY(preview.open(&list.view));
    QTRY_VERIFY(!preview.loading());
    // A file that cannot be shown leaves the window open with a sentence in place of the picture,
    // so the user can go on to the next one.
    QVERIFY2(preview.message().contains(QLatin1String("not a picture")),
             qPrintable(preview.message()));
    // No picture means no valid size, and the caption keeps the file's name but leaves out the
    // part about pixels.
    QVERIFY(!preview.shownSize().isValid());
    QVERIFY(preview.caption().startsWith(QLatin1String("notes.jpg")));
    QVERIFY(!preview.caption().contains(QLatin1String("pixels")));

    // Moves from one failure to another: the sentence must be that of the second file, not one
    // left over from the first.
    QTest::keyClick(&preview, Qt::Key_Right);
    QTRY_VERIFY(!preview.loading());
    QVERIFY2(preview.message().contains(QLatin1String("empty")), qPrintable(preview.message()));
    QVERIFY(preview.isVisible());
}

void TestPreview::ctrlSpaceStaysTheLists()
{
    Previewed list({{"a.png", "PNG"}, {"b.png", "PNG"}});
    PicturePreview &preview = list.preview;
    // In a list with extended selection Ctrl+Space switches the selection of the current row, so
    // the preview has to leave this combination to the view.
    QTest::keyClick(&list.view, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!preview.isVisible());
    // With no current row there is nothing to show.
    list.view.selectionModel()->clearCurrentIndex();
    QTest::keyClick(&list.view, Qt::Key_Space);
    QVERIFY(!preview.isVisible());
}

void TestPreview::mainWindowLists()
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    // The three names are already in alphabetical order, so they stand at rows 0, 1 and 2 of both
    // lists. The text file is there to show that the preview also answers for files that are no
    // pictures.
    writeCase(folder, "beach01.jpg", "JPEG");
    writeCase(folder, "beach02.png", "PNG");
    writeCase(folder, "notes.txt", "text");

    frmlist window;
    window.show();
    QVERIFY(window.setFolderBrowserFolder(dir.path()));
    window.mainButton(1)->trigger(); // Source
    // The same preview window serves both lists below, so it has to keep track of which list it
    // was opened from.
    auto *preview = window.findChild<PicturePreview *>(QStringLiteral("frmPreview"));
    QVERIFY(preview);

    // The file list: the current row after "Source" is the first.
    auto *lsvMain = window.findChild<QTreeView *>(QStringLiteral("lsvMain"));
    QTest::keyClick(lsvMain, Qt::Key_Space);
    QVERIFY(preview->isVisible());
    QTRY_VERIFY(!preview->loading());
    QCOMPARE(preview->file(), folder / "beach01.jpg");
    QVERIFY(preview->message().isEmpty());
    QTest::keyClick(preview, Qt::Key_Down);
    QTRY_VERIFY(!preview->loading());
    QCOMPARE(preview->file(), folder / "beach02.png");
    // The arrow was pressed in the preview, yet the file list moved with it.
    QCOMPARE(lsvMain->currentIndex().row(), 1);
    QTest::keyClick(preview, Qt::Key_Escape);
    QVERIFY(!preview->isVisible());

    // The file browser.
    auto *File1 = window.findChild<QListView *>(QStringLiteral("File1"));
    // The third row is notes.txt. Its selection is set along with the current row, as a click
    // would do.
    File1->selectionModel()->setCurrentIndex(File1->model()->index(2, 0),
                                             QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(File1, Qt::Key_Space);
    QVERIFY(preview->isVisible());
    QTRY_VERIFY(!preview->loading());
    QCOMPARE(preview->file(), folder / "notes.txt");
    QVERIFY(preview->message().contains(QLatin1String("not a picture")));
    QTest::keyClick(preview, Qt::Key_Up);
    QTRY_VERIFY(!preview->loading());
    QCOMPARE(preview->file(), folder / "beach02.png");
    // Up moved the file browser this time, since the preview was opened from there and no longer
    // follows the file list.
    QCOMPARE(File1->currentIndex().row(), 1);
    QTest::keyClick(preview, Qt::Key_Space);
    QVERIFY(!preview->isVisible());
}

void TestPreview::heifPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("HEIC") << "picture.heic" << QByteArray("heic");
    QTest::newRow("AVIF") << "picture.avif" << QByteArray("avif");
}

void TestPreview::heifPictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);

    // Named .jpg: the content decides here too.
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "IMG_0001.jpg";
    // The copy gets a .jpg name, so the formats expected below can come from the content alone.
    fs::copy_file(previewFile(name.toLatin1().constData()), file);
    // The width decides: 320 / 640 = 0.5 is less than 320 / 480, which gives 320 × 240.
    const DecodedPicture p = decodePicture(file, QSize(320, 320));
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.format, format);
    QCOMPARE(p.fullSize, QSize(640, 480));
    QCOMPARE(p.image.size(), QSize(320, 240)); // at the size shown
    // The image is the main picture of the file, not a smaller one stored beside it, which is the
    // case for raw files.
    QVERIFY(!p.embeddedPreview);
    // The picture itself: its dark quarter top left, light elsewhere.
    QVERIFY2(p.image.pixelColor(20, 20).lightness() < 60,
             qPrintable(p.image.pixelColor(20, 20).name()));
    QVERIFY(p.image.pixelColor(250, 200).lightness() > 120);
    // Small enough, never enlarged.
    QCOMPARE(decodePicture(file, QSize(2000, 2000)).image.size(), QSize(640, 480));
}

void TestPreview::heifThumbnailFirst_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("thumbnail"); // the file carries one
    QTest::newRow("HEIC with a thumbnail") << "thumbnailed.heic" << true;
    QTest::newRow("HEIC without") << "picture.heic" << false;
    QTest::newRow("AVIF without") << "picture.avif" << false;
}

void TestPreview::heifThumbnailFirst()
{
    QFETCH(QString, name);
    QFETCH(bool, thumbnail);

    // Collects what the callback gets while the file is being decoded. The list is complete once
    // decodePicture() returns, since the checks follow without any wait.
    QList<DecodedPicture> early;
    const DecodedPicture p =
        decodePicture(previewFile(name.toLatin1().constData()), QSize(320, 320),
                      [&](const DecodedPicture &e) { early << e; });
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    // The returned value is the picture, even when a thumbnail came first through the callback.
    QVERIFY(!p.thumbnail);
    QCOMPARE(p.image.size(), QSize(320, 240));
    // One early result for a file with a thumbnail and none for the others; the caller cannot
    // count on the callback being called.
    QCOMPARE(early.size(), thumbnail ? 1 : 0);
    if (!thumbnail)
        return;
    const DecodedPicture &t = early.front();
    QVERIFY(t.thumbnail);
    QVERIFY(t.error.isEmpty());
    // The picture's own size, not the thumbnail's; the thumbnail enlarged to the box.
    QCOMPARE(t.fullSize, QSize(640, 480));
    // The finished picture is not enlarged beyond its own size, but the thumbnail may be, so that
    // it covers the same 320 × 240 the picture will take.
    QCOMPARE(t.image.size(), QSize(320, 240));
    QCOMPARE(t.format, QByteArray("heic"));
    QCOMPARE(t.bytes, p.bytes);
    QVERIFY2(t.image.pixelColor(20, 20).lightness() < 60,
             qPrintable(t.image.pixelColor(20, 20).name()));
    QVERIFY(t.image.pixelColor(250, 200).lightness() > 120);
    // A box smaller than the thumbnail: the thumbnail scaled down to it.
    early.clear();
    // The returned picture is ignored here; what matters is the early result. 80 / 640 = 0.125
    // brings 640 × 480 down to 80 × 60.
    decodePicture(previewFile("thumbnailed.heic"), QSize(80, 80),
                  [&](const DecodedPicture &e) { early << e; });
    QCOMPARE(early.size(), 1);
    QCOMPARE(early.front().image.size(), QSize(80, 60));
}

void TestPreview::rawEmbeddedPreview_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    // For raw files the reported format is the file's extension in lower case, "raf" here and
    // "bin" in the next row, although the content decides that the file is opened as raw at all.
    QTest::newRow("as the camera names it") << "DSCF0001.RAF" << QByteArray("raf");
    // Fujifilm's files say what they are in their first bytes.
    QTest::newRow("by its content, whatever the name") << "DSCF0001.bin" << QByteArray("bin");
}

void TestPreview::rawEmbeddedPreview()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);

    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / name.toStdString();
    fs::copy_file(rawSample(), file);
    const DecodedPicture p = decodePicture(file, QSize(1000, 1000));
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    // Marks the image as the JPEG stored by the camera. The window's caption relies on this to
    // avoid giving its size as that of the photograph.
    QVERIFY(p.embeddedPreview);
    QCOMPARE(p.format, format);
    // The camera's own small JPEG: 160 x 120, the size LibRaw and exiftool give.
    QCOMPARE(p.fullSize, QSize(160, 120));
    QCOMPARE(p.image.size(), QSize(160, 120));
    // Scaled like any other picture: 80 / 160 = 0.5, so 160 × 120 becomes 80 × 60.
    QCOMPARE(decodePicture(file, QSize(80, 80)).image.size(), QSize(80, 60));
}

void TestPreview::videos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QStringList>("says");

    // The parts shared by the clips filmed upright to the frame. The rows put the name of the
    // container in front and leave its bracket open, because the length and the frame size follow
    // inside it.
    const QStringList landscape{"0:03 long", "320 × 240 pixels", "not videos."};
    QTest::newRow("MP4, its header last")
        << "clip.mp4" << QByteArray("mp4") << (QStringList{"video (MP4"} + landscape);
    QTest::newRow("MOV") << "clip.mov" << QByteArray("mov")
                         << (QStringList{"video (MOV"} + landscape);
    QTest::newRow("3GP") << "clip.3gp" << QByteArray("3gp")
                         << (QStringList{"video (3GP"} + landscape);
    QTest::newRow("M4V") << "clip.m4v" << QByteArray("m4v")
                         << (QStringList{"video (M4V"} + landscape);
    QTest::newRow("AVI") << "clip.avi" << QByteArray("avi")
                         << (QStringList{"video (AVI"} + landscape);
    // The same length as the others but with width and height exchanged: the sentence has to give
    // the frame as it is seen when played.
    QTest::newRow("a phone held upright")
        << "upright.mp4" << QByteArray("mp4") << QStringList{"0:03 long", "240 × 320 pixels"};
    // For transport streams the sentence has neither length nor frame size, so the closing bracket
    // comes right after the name of the format.
    QTest::newRow("transport stream")
        << "clip.mts" << QByteArray("mts") << QStringList{"This is a video (MTS).", "not videos."};
    QTest::newRow("transport stream with time codes")
        << "clip.m2ts" << QByteArray("m2ts") << QStringList{"This is a video (M2TS)."};
}

void TestPreview::videos()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QStringList, says);

    const fs::path file = previewFile(name.toLatin1().constData());
    const DecodedPicture p = decodePicture(file, QSize(400, 300));
    // A video counts as a file without a picture, so the sentence arrives in the error text.
    // Format and size in bytes are filled in all the same.
    QVERIFY(p.image.isNull());
    QCOMPARE(p.format, format);
    QCOMPARE(p.bytes, qint64(fs::file_size(file)));
    for (const QString &part : says)
        QVERIFY2(p.error.contains(part), qPrintable(p.error));
}

void TestPreview::videoHeaderReadsLittle()
{
    // A camera's MP4 has its header after the pictures: the walk skips them by their sizes.
    QByteArray bytes = contentOf(previewFile("clip.mp4"));
    // Makes sure that the sample is large enough for the limit below to mean something: 1024 bytes
    // are then about 2 per cent of the file.
    QVERIFY(bytes.size() > 50000);
    CountingBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    // The first KiB is passed in as a separate array, so using it adds nothing to the count; the
    // count holds what the reader fetched from the device itself.
    const VideoHeader v = readVideoHeader(buffer, bytes.left(1024));
    QVERIFY(v.complete);
    QCOMPARE(v.durationMs, qint64(3000));
    QCOMPARE(v.frameSize, QSize(320, 240));
    // A reader that ran through the picture data to find the header at the end would go past this
    // limit many times over.
    QVERIFY2(buffer.bytesRead < 1024, qPrintable(QString::number(buffer.bytesRead)));
}

void TestPreview::cutShort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("kept"); // the part of the file left
    QTest::addColumn<QString>("says");

    // clang-format off
    QTest::newRow("HEIC") << "picture.heic" << 0.6 << "cut short";
    QTest::newRow("HEIC with a thumbnail") << "thumbnailed.heic" << 0.6 << "cut short";
    QTest::newRow("AVIF") << "picture.avif" << 0.6 << "cut short";
    QTest::newRow("raw") << "raw" << 0.3 << "cut short";
    QTest::newRow("raw, its header only") << "raw" << 0.01 << "cut short";
    // The header of this clip comes last, so losing the final tenth of the file is enough to lose
    // it, while the start still tells that it is an MP4.
    QTest::newRow("MP4 without its header") << "clip.mp4" << 0.9 << "video (MP4), but the file is damaged or cut short";
    // So small a part that the lower limit of 12 bytes in cutShort() can take over: 0.0003 of
    // 30000 bytes would be 9. An AVI file names its type within its first 12 bytes.
    QTest::newRow("AVI without its header") << "clip.avi" << 0.0003 << "video (AVI), but the file is damaged or cut short";
    // clang-format on
}

void TestPreview::cutShort()
{
    QFETCH(QString, name);
    QFETCH(double, kept);
    QFETCH(QString, says);

    // The name "raw" stands for the camera sample, which lies outside the folder of the built
    // files.
    const QByteArray whole =
        contentOf(name == "raw" ? rawSample() : previewFile(name.toLatin1().constData()));
    QVERIFY(!whole.isEmpty());
    QTemporaryDir dir;
    const fs::path file =
        fs::path(dir.path().toStdString()) / (name == "raw" ? "cut.raf" : name.toStdString());
    // At least 12 bytes are kept, so that there is enough left to recognise the kind of file; with
    // less, another sentence would be right.
    writeBytes(file, whole.left(qMax(qsizetype(12), qsizetype(whole.size() * kept))));
    const DecodedPicture p = decodePicture(file, QSize(400, 300));
    // No callback is passed, so this holds for the file with a thumbnail too: a picture that is
    // cut short does not fall back on it in the returned value.
    QVERIFY(p.image.isNull());
    QVERIFY2(p.error.contains(says), qPrintable(p.error));
    QVERIFY(p.error.endsWith(u'.'));
}

void TestPreview::damagedFromASeed()
{
    // Every format cut anywhere and with bytes overwritten, from a fixed seed: a picture or a
    // sentence, never both, never a crash or a hang (the test's time limit would end one).
    const QList<fs::path> originals{previewFile("picture.heic"), previewFile("thumbnailed.heic"),
                                    previewFile("picture.avif"), previewFile("clip.mp4"),
                                    previewFile("clip.mov"),     previewFile("clip.avi"),
                                    previewFile("clip.mts"),     rawSample()};
    // One generator runs through all the files, so a failure comes back on each run. Adding a file
    // or a step that draws a number changes the damage in the cases after it.
    QRandomGenerator random(38);
    QTemporaryDir dir;
    int sentences = 0;
    for (const fs::path &original : originals) {
        const QByteArray whole = contentOf(original);
        QVERIFY(!whole.isEmpty());
        // Even numbers cut the file and odd ones overwrite bytes, which makes 20 of each kind per
        // file and 320 cases for the eight files.
        for (int i = 0; i < 40; ++i) {
            QByteArray bytes = whole;
            if (i % 2 == 0) {
                // bounded() stays below its argument, so at least one byte is lost and the file
                // may even end up empty.
                bytes.truncate(int(random.bounded(whole.size())));
            } else {
                // Damage where the headers are: the first KiB, and anywhere.
                for (int n = 0; n < 8; ++n) {
                    // Four of the eight places lie in the first KiB and four in the whole file.
                    // qMin() keeps the place inside a file that is shorter than that.
                    const int at =
                        int(random.bounded(n < 4 ? qMin(1024, whole.size()) : whole.size()));
                    bytes[at] = char(random.bounded(256));
                }
            }
            // The extension is kept, as it can matter for what the decoder tries. The same path is
            // used again by the next round, which replaces the content completely.
            const fs::path file =
                fs::path(dir.path().toStdString()) / ("damaged" + original.extension().string());
            writeBytes(file, bytes);
            QList<DecodedPicture> early;
            const DecodedPicture p =
                decodePicture(file, QSize(200, 200), [&](const DecodedPicture &e) { early << e; });
            // A thumbnail that decodes is a picture to show, whatever comes after it.
            for (const DecodedPicture &e : std::as_const(early))
                QVERIFY(e.thumbnail && !e.image.isNull() && e.error.isEmpty());
            // Exactly one of image and sentence must be there. The message names the file and the
            // round, which with the fixed seed is enough to find the case again.
            QVERIFY2(p.image.isNull() != p.error.isEmpty(),
                     qPrintable(QStringLiteral("%1 #%2: %3")
                                    .arg(QString::fromStdString(original.filename().string()))
                                    .arg(i)
                                    .arg(p.error)));
            if (!p.error.isEmpty()) {
                QVERIFY2(p.error.endsWith(u'.'), qPrintable(p.error));
                ++sentences;
            }
        }
    }
    // At least some of the damage must have led to a sentence; otherwise the loop would have
    // tested files the decoder reads without trouble.
    QVERIFY(sentences > 0);
}

void TestPreview::otherFormatsInTheWindow()
{
    // All three entries are listed without content; the real files are copied in before the
    // preview opens.
    Previewed list({{"DSCF0001.RAF", ""}, {"clip.mp4", ""}, {"IMG_0002.HEIC", ""}});
    fs::copy_file(rawSample(), list.folder() / "DSCF0001.RAF");
    fs::copy_file(previewFile("clip.mp4"), list.folder() / "clip.mp4");
    fs::copy_file(previewFile("picture.heic"), list.folder() / "IMG_0002.HEIC");
    PicturePreview &preview = list.preview;
    QVERIFY(preview.open(&list.view));
    QTRY_VERIFY(!preview.loading());
    QVERIFY2(preview.message().isEmpty(), qPrintable(preview.message()));
    QCOMPARE(preview.shownSize(), QSize(160, 120));
    // The caption calls the size that of the embedded preview and leaves out the word "pixels",
    // since 160 × 120 is not the size of the raw photograph.
    QVERIFY2(preview.caption().contains(QStringLiteral("embedded preview 160 × 120")),
             qPrintable(preview.caption()));
    QVERIFY(!preview.caption().contains(QLatin1String("pixels")));
    QVERIFY2(preview.caption().contains(QLatin1String("RAF")), qPrintable(preview.caption()));

    QTest::keyClick(&preview, Qt::Key_Right);
    QTRY_VERIFY(!preview.loading());
    QVERIFY2(preview.message().startsWith(QLatin1String("This is a video (MP4, 0:03 long")),
             qPrintable(preview.message()));
    // The size of the raw preview shown just before must be gone, not left standing beside the
    // sentence about the video.
    QVERIFY(!preview.shownSize().isValid());

    QTest::keyClick(&preview, Qt::Key_Right);
    QTRY_VERIFY(!preview.loading());
    // And back again: the sentence about the video has to go when a picture follows it.
    QVERIFY2(preview.message().isEmpty(), qPrintable(preview.message()));
    QVERIFY2(preview.caption().contains(QStringLiteral("640 × 480 pixels")),
             qPrintable(preview.caption()));
    QVERIFY(preview.caption().contains(QLatin1String("HEIC")));
}

// Makes the application object the widgets need and runs the slots. The moc output is included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
