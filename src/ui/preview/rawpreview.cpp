// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/rawpreview.h"

#include <QSet>

#include <libraw/libraw.h>

#include <memory>

bool looksRaw(const std::filesystem::path &file, const QByteArray &head)
{
    static const QSet<QString> endings{
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("sr2"), QStringLiteral("srf"),
        QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("raf"), QStringLiteral("pef"),
        QStringLiteral("srw"), QStringLiteral("mrw"), QStringLiteral("x3f"), QStringLiteral("iiq"),
        QStringLiteral("3fr"), QStringLiteral("erf"), QStringLiteral("kdc"), QStringLiteral("dng"),
        QStringLiteral("rwl"), QStringLiteral("mos"), QStringLiteral("mef"), QStringLiteral("dcr")};
    // The extension comes with its dot, which mid(1) drops: "A.CR2" gives "cr2". A name without
    // one gives an empty string, which is not in the set, and the signatures decide.
    const QString ending = QString::fromStdU16String(file.extension().u16string()).mid(1).toLower();
    if (endings.contains(ending))
        return true;
    // The explicit lengths keep the zero bytes: as a plain C string, "\0MRM" would be empty, and
    // every file starts with an empty prefix. A head too short for an offset gives a shorter
    // piece, which matches nothing.
    return head.startsWith("FUJIFILM") || head.mid(6, 8) == "HEAPCCDR" ||
           head.startsWith(QByteArray("\0MRM", 4)) || head.startsWith("FOVb") ||
           head.startsWith("IIRO") || head.startsWith("IIRS") || head.startsWith("MMOR") ||
           head.startsWith(QByteArray("IIU\0", 4)) ||
           (head.mid(4, 4) == "ftyp" && head.mid(8, 4) == "crx ");
}

EmbeddedPreview readEmbeddedPreview(const uchar *data, qint64 size)
{
    EmbeddedPreview out;
    // LibRaw holds its whole state in the object (several hundred KB): on the heap.
    auto raw = std::make_unique<LibRaw>();
    // It reads from memory: the pages of the file it never touches are never read.
    int rc = raw->open_buffer(const_cast<uchar *>(data), size_t(size));
    // This is the one result that leaves isRaw false. Any other failure sets it first, so a caller
    // can tell a damaged raw file from a file of another kind.
    if (rc == LIBRAW_FILE_UNSUPPORTED) {
        out.error = QStringLiteral("This file is not a raw picture Frondel knows.");
        return out;
    }
    out.isRaw = true;
    if (rc != LIBRAW_SUCCESS) {
        out.error = QStringLiteral("This raw file is damaged or cut short: the picture is "
                                   "incomplete (%1).")
                        .arg(QString::fromUtf8(libraw_strerror(rc)));
        return out;
    }
    // LibRaw's flip codes are not degrees: 5 is a quarter turn anticlockwise, given here as 270
    // clockwise, and 6 is a quarter turn clockwise. Other values leave turn at 0.
    switch (raw->imgdata.sizes.flip) {
    case 3:
        out.turn = 180;
        break;
    case 5:
        out.turn = 270;
        break;
    case 6:
        out.turn = 90;
        break;
    default:
        break;
    }
    // This needs the file opened above, and it unpacks the embedded picture alone; the sensor data
    // is never decoded.
    rc = raw->unpack_thumb();
    if (rc == LIBRAW_NO_THUMBNAIL) {
        out.error = QStringLiteral("This raw file holds no preview picture from the camera.");
        return out;
    }
    if (rc != LIBRAW_SUCCESS) {
        out.error = QStringLiteral("This raw file is damaged or cut short: its preview picture "
                                   "is incomplete (%1).")
                        .arg(QString::fromUtf8(libraw_strerror(rc)));
        return out;
    }
    const libraw_thumbnail_t &t = raw->imgdata.thumbnail;
    // The bytes belong to raw, which is freed on return, so both branches copy them. A bitmap must
    // also be as long as its size claims: 160 x 120 needs 57600 bytes, or QImage would read past
    // the buffer.
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG && t.thumb && t.tlength > 0) {
        out.jpeg = QByteArray(t.thumb, int(t.tlength));
    } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.thumb && t.tcolors == 3 &&
               qint64(t.twidth) * t.theight * 3 <= qint64(t.tlength)) {
        // QImage merely wraps the given memory; copy() gives it pixels of its own. The row length
        // is passed because the rows are packed, while QImage otherwise expects them padded to
        // four bytes.
        out.bitmap = QImage(reinterpret_cast<const uchar *>(t.thumb), t.twidth, t.theight,
                            t.twidth * 3, QImage::Format_RGB888)
                         .copy();
    } else {
        out.error = QStringLiteral("This raw file's preview picture is in a form Frondel cannot "
                                   "show.");
    }
    return out;
}
