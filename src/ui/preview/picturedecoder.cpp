// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/picturedecoder.h"

#include "preview/heifpicture.h"
#include "preview/rawpreview.h"
#include "preview/videoheader.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QStringList>
#include <QTransform>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Opens the file by its native name: on Linux a name need not be UTF-8, and only the bytes
// as they are open it. extra is QIODevice::Unbuffered where every read should be the one asked
// for.
bool openNative(QFile &file, const std::filesystem::path &path, QString *error,
                QIODevice::OpenMode extra = {})
{
#ifdef Q_OS_WIN
    file.setFileName(QString::fromStdWString(path.wstring()));
    if (file.open(QIODevice::ReadOnly | extra))
        return true;
    *error = file.errorString();
    return false;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle))
        return true;
    *error = file.errorString();
    ::close(fd);
    return false;
#endif
}

bool turnsSideways(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

const QString CutShort = QStringLiteral("This file is cut short: the picture is incomplete.");

enum class JpegEnd
{
    Complete,
    CutShort,
    Damaged
};

// Whether the JPEG in data runs to its end marker: its segments are walked by their lengths,
// and each scan's coded data to the marker after it. A file cut short ends inside a segment or
// a scan; libjpeg would fill the rest with grey and call it a picture. Bytes that are no
// marker where one belongs are damage, left to the decoder to judge.
JpegEnd jpegEnd(const uchar *d, qint64 n)
{
    if (n < 4 || d[0] != 0xff || d[1] != 0xd8)
        return JpegEnd::Damaged;
    qint64 i = 2;
    while (i + 1 < n) {
        if (d[i] != 0xff) {
            // Stray bytes between segments: libjpeg skips them to the next marker.
            const void *next = std::memchr(d + i, 0xff, size_t(n - i));
            if (!next)
                return JpegEnd::Damaged;
            i = static_cast<const uchar *>(next) - d;
            continue;
        }
        const uchar m = d[i + 1];
        if (m == 0xff) { // fill byte
            ++i;
            continue;
        }
        if (m == 0xd9)
            return JpegEnd::Complete;
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) { // no length: TEM and restart markers
            i += 2;
            continue;
        }
        if (i + 4 > n)
            return JpegEnd::CutShort;
        const qint64 length = (qint64(d[i + 2]) << 8) | d[i + 3];
        if (length < 2)
            return JpegEnd::Damaged;
        if (i + 2 + length > n)
            return JpegEnd::CutShort;
        i += 2 + length;
        if (m != 0xda)
            continue;
        // Coded data: 0xff is followed by 0 (a data byte), a restart marker or the next marker.
        for (;;) {
            const void *ff = std::memchr(d + i, 0xff, size_t(n - i));
            if (!ff)
                return JpegEnd::CutShort;
            i = static_cast<const uchar *>(ff) - d;
            if (i + 1 >= n)
                return JpegEnd::CutShort;
            const uchar b = d[i + 1];
            if (b == 0 || (b >= 0xd0 && b <= 0xd7) || b == 0xff) {
                i += b == 0xff ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return JpegEnd::CutShort;
}

// The whole file as bytes: mapped, so only the pages a reader touches are read; read into
// memory where the file system cannot map.
struct FileBytes
{
    const uchar *data = nullptr;
    qint64 size = 0;
    QByteArray held;

    bool load(QFile &file)
    {
        size = file.size();
        if (uchar *m = file.map(0, size)) {
            data = m;
            return true;
        }
        const qint64 at = file.pos();
        file.seek(0);
        held = file.readAll();
        file.seek(at);
        data = reinterpret_cast<const uchar *>(held.constData());
        return held.size() == size;
    }
};

// Decodes with Qt's readers, scaled while decoding. jpeg is the same content as bytes, to
// tell a JPEG cut short; *turned says whether the file's own orientation was applied.
void readWithQt(QIODevice &device, QSize box, const FileBytes *bytes, DecodedPicture *out,
                bool *turned = nullptr)
{
    QImageReader reader(&device);
    // The content decides: a text file named .jpg is no picture, a PNG named .jpg is one.
    reader.setDecideFormatFromContent(true);
    // Camera pictures stand the way they were taken.
    reader.setAutoTransform(true);
    out->format = reader.format();
    if (out->format.isEmpty()) {
        out->error = QStringLiteral("This file is not a picture, or not one in a format Frondel "
                                    "shows (%1).")
                         .arg(readablePictureFormats());
        return;
    }
    if (out->format == "jpeg" && bytes && jpegEnd(bytes->data, bytes->size) == JpegEnd::CutShort) {
        out->error = CutShort;
        return;
    }

    // The reader's size is the stored one; the scaled size is asked for in that orientation.
    const QSize stored = reader.size();
    const bool sideways = turnsSideways(reader.transformation());
    if (turned)
        *turned = reader.transformation() != QImageIOHandler::TransformationNone;
    out->fullSize = sideways ? stored.transposed() : stored;
    if (out->fullSize.isValid() && box.isValid() &&
        (out->fullSize.width() > box.width() || out->fullSize.height() > box.height())) {
        QSize fit = out->fullSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(sideways ? fit.transposed() : fit);
    }

    out->image = reader.read();
    if (out->image.isNull()) {
        switch (reader.error()) {
        case QImageReader::InvalidDataError:
            out->error = QStringLiteral("This picture is damaged or cut short and cannot be "
                                        "shown (%1).")
                             .arg(reader.errorString());
            break;
        case QImageReader::DeviceError:
            out->error = QStringLiteral("This file cannot be read: %1.").arg(reader.errorString());
            break;
        case QImageReader::UnknownError: // Qt's words for it would be "Unknown error"
            out->error = QStringLiteral("This picture cannot be shown: the reader of its format "
                                        "gave up without a reason.");
            break;
        default: // too large to hold, or a reader's own refusal
            out->error =
                QStringLiteral("This picture cannot be shown (%1).").arg(reader.errorString());
            break;
        }
        return;
    }
    if (!out->fullSize.isValid())
        out->fullSize = out->image.size();
}

// "0:07", "12:03", "1:02:03"
QString durationText(qint64 ms)
{
    const qint64 s = (ms + 500) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString videoSentence(const VideoHeader &v)
{
    const QString kind = QString::fromLatin1(v.container);
    // A transport stream has no header with the whole length in it.
    if (v.container == "MTS" || v.container == "M2TS")
        return QStringLiteral("This is a video (%1). The preview shows pictures, not videos.")
            .arg(kind);
    if (!v.complete)
        return QStringLiteral("This is a video (%1), but the file is damaged or cut short: "
                              "its header, which gives its length, is missing.")
            .arg(kind);
    QStringList facts;
    if (v.durationMs >= 0)
        facts << QStringLiteral("%1 long").arg(durationText(v.durationMs));
    if (v.frameSize.isValid())
        facts
            << QStringLiteral("%1 × %2 pixels").arg(v.frameSize.width()).arg(v.frameSize.height());
    return QStringLiteral("This is a video (%1%2). The preview shows pictures, not videos.")
        .arg(kind, facts.isEmpty() ? QString() : QStringLiteral(", ") + facts.join(", "));
}

// Shows a raw file's embedded preview; false when LibRaw does not take it for a raw file.
bool decodeRaw(const std::filesystem::path &path, const FileBytes &bytes, QSize box,
               DecodedPicture *out)
{
    const EmbeddedPreview p = readEmbeddedPreview(bytes.data, bytes.size);
    if (!p.isRaw)
        return false;
    out->format =
        QString::fromStdU16String(path.extension().u16string()).mid(1).toLower().toLatin1();
    if (out->format.isEmpty())
        out->format = "raw";
    if (!p.error.isEmpty()) {
        out->error = p.error;
        return true;
    }
    bool turned = false;
    if (!p.jpeg.isEmpty()) {
        QByteArray jpeg = p.jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        FileBytes inner;
        inner.data = reinterpret_cast<const uchar *>(jpeg.constData());
        inner.size = jpeg.size();
        const QByteArray rawFormat = out->format;
        // The turn the raw file records applies only to a preview without its own.
        readWithQt(buffer, (p.turn % 180) ? box.transposed() : box, &inner, out, &turned);
        out->format = rawFormat;
        if (out->image.isNull()) {
            if (out->error == CutShort)
                out->error = QStringLiteral("This raw file's preview picture is cut short: "
                                            "the picture is incomplete.");
            return true;
        }
    } else {
        out->fullSize = p.bitmap.size();
        out->image =
            box.isValid() && (p.bitmap.width() > box.width() || p.bitmap.height() > box.height())
                ? p.bitmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : p.bitmap;
    }
    if (p.turn && !turned) {
        out->image = out->image.transformed(QTransform().rotate(p.turn));
        if (p.turn != 180)
            out->fullSize.transpose();
    }
    out->embeddedPreview = true;
    return true;
}

} // namespace

DecodedPicture decodePicture(const std::filesystem::path &path, QSize box,
                             const std::function<void(const DecodedPicture &)> &early)
{
    DecodedPicture out;
    QFile file;
    QString why;
    if (!openNative(file, path, &why)) {
        out.error = QStringLiteral("This file cannot be read: %1.").arg(why);
        return out;
    }
    out.bytes = file.size();
    if (out.bytes == 0) {
        out.error = QStringLiteral("This file is empty: there is no picture in it.");
        return out;
    }

    // Enough of the start to tell a video, a HEIF picture or a raw file by its content.
    const QByteArray head = file.peek(1024);
    if (const QByteArray video = videoContainer(head); !video.isEmpty()) {
        // Its header's boxes are a few dozen bytes each, far apart: read one by one, not in
        // the buffer's 16 KiB.
        QFile exact;
        const VideoHeader v = openNative(exact, path, &why, QIODevice::Unbuffered)
                                  ? readVideoHeader(exact, head)
                                  : readVideoHeader(file, head);
        out.format = v.container.toLower();
        out.error = videoSentence(v);
        return out;
    }
    FileBytes bytes;
    const QByteArray heif = heifFormat(head);
    const bool raw = heif.isEmpty() && looksRaw(path, head);
    if (!heif.isEmpty() || raw || head.startsWith("\xff\xd8")) {
        if (!bytes.load(file)) {
            out.error = QStringLiteral("This file cannot be read: %1.").arg(file.errorString());
            return out;
        }
    }
    if (!heif.isEmpty()) {
        out.format = heif;
        decodeHeif(bytes.data, bytes.size, box, &out, early);
        return out;
    }
    if (raw && decodeRaw(path, bytes, box, &out))
        return out;
    readWithQt(file, box, bytes.data ? &bytes : nullptr, &out);
    // Named as a raw file, and neither LibRaw nor Qt can read it.
    if (raw && out.format.isEmpty())
        out.error = QStringLiteral("This raw file is damaged or cut short, or from a camera "
                                   "Frondel does not know: it cannot be shown.");
    return out;
}

QString readablePictureFormats()
{
    QStringList names;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &f : formats) {
        // One name per format: "jpg" and "jpeg" are one.
        if (f == "jpg" || f == "tif")
            continue;
        names << QString::fromLatin1(f).toUpper();
    }
    return names.join(QStringLiteral(", "));
}
