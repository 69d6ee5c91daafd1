// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/videoheader.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

// A file that asks for more boxes than this is not a camera's: the walk stops.
constexpr int MaxBoxes = 4096;

quint32 be32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}
quint64 be64(const char *p)
{
    return qFromBigEndian<quint64>(p);
}

// Exactly n bytes at offset, or an empty array.
QByteArray readAt(QIODevice &d, qint64 offset, qint64 n)
{
    if (offset < 0 || n <= 0 || !d.seek(offset))
        return {};
    QByteArray b = d.read(n);
    return b.size() == n ? b : QByteArray();
}

// One ISO base media box: its type and where its content lies in the file.
struct Box
{
    QByteArray type;
    qint64 start = 0; // of the content, past the header
    qint64 end = 0;
};

// The box at offset within [.., limit), or false when its header is cut or lies.
bool boxAt(QIODevice &d, qint64 offset, qint64 limit, Box *box)
{
    if (limit - offset < 8)
        return false;
    const QByteArray h = readAt(d, offset, 8);
    if (h.isEmpty())
        return false;
    quint64 size = be32(h.constData());
    qint64 header = 8;
    if (size == 1) { // a 64-bit size follows the type
        const QByteArray large = readAt(d, offset + 8, 8);
        if (large.isEmpty())
            return false;
        size = be64(large.constData());
        header = 16;
    } else if (size == 0) { // to the end of its parent
        size = quint64(limit - offset);
    }
    if (size < quint64(header) || size > quint64(limit - offset))
        return false;
    box->type = h.mid(4, 4);
    box->start = offset + header;
    box->end = offset + qint64(size);
    return true;
}

// Finds the first child of type within [from, to); false when it is not there whole.
bool findBox(QIODevice &d, qint64 from, qint64 to, const char *type, Box *found, int *budget)
{
    for (qint64 at = from; at < to && (*budget)-- > 0;) {
        Box b;
        if (!boxAt(d, at, to, &b))
            return false;
        if (b.type == type) {
            *found = b;
            return true;
        }
        at = b.end;
    }
    return false;
}

// A 16.16 fixed-point value as a whole number.
int fixedWhole(const char *p)
{
    return int(be32(p) >> 16);
}

void readQuickTime(QIODevice &d, VideoHeader *v)
{
    int budget = MaxBoxes;
    const qint64 fileEnd = d.size();
    Box moov;
    if (!findBox(d, 0, fileEnd, "moov", &moov, &budget))
        return; // a file cut before its header (a camera's header often comes last)
    Box mvhd;
    if (!findBox(d, moov.start, moov.end, "mvhd", &mvhd, &budget))
        return;
    const QByteArray m = readAt(d, mvhd.start, std::min<qint64>(mvhd.end - mvhd.start, 32));
    if (m.size() < 20)
        return;
    quint64 timescale = 0;
    quint64 duration = 0;
    if (m[0] == 1 && m.size() >= 32) { // 64-bit times
        timescale = be32(m.constData() + 20);
        duration = be64(m.constData() + 24);
    } else if (m[0] == 0) {
        timescale = be32(m.constData() + 12);
        duration = be32(m.constData() + 16);
    } else {
        return;
    }
    v->complete = true;
    // All ones: "unknown".
    if (timescale > 0 && duration != 0xffffffffu && duration != ~quint64(0))
        v->durationMs =
            qint64(duration / timescale * 1000 + duration % timescale * 1000 / timescale);

    // The first track with a picture: audio tracks have no width.
    for (qint64 at = moov.start; at < moov.end && budget > 0;) {
        Box trak;
        if (!findBox(d, at, moov.end, "trak", &trak, &budget))
            return;
        at = trak.end;
        Box tkhd;
        if (!findBox(d, trak.start, trak.end, "tkhd", &tkhd, &budget))
            continue;
        const QByteArray t = readAt(d, tkhd.start, std::min<qint64>(tkhd.end - tkhd.start, 92));
        // Version 0: 4 bytes of version and flags, 20 of ids and times, 8 reserved, 8 of layer,
        // group and volume, then the 36-byte matrix and the size; version 1 has 12 more.
        const int matrix = t.isEmpty() ? 0 : (t[0] == 1 ? 52 : 40);
        if (t.size() < matrix + 44)
            continue;
        const int w = fixedWhole(t.constData() + matrix + 36);
        const int h = fixedWhole(t.constData() + matrix + 40);
        if (w <= 0 || h <= 0)
            continue;
        // A turned phone stores its frames as taken and the turn in the matrix: a and d zero
        // is a quarter turn.
        const bool turned =
            be32(t.constData() + matrix) == 0 && be32(t.constData() + matrix + 16) == 0;
        v->frameSize = turned ? QSize(h, w) : QSize(w, h);
        return;
    }
}

void readAvi(QIODevice &d, VideoHeader *v)
{
    // RIFF "AVI " then chunks: the LIST "hdrl" comes first, and avih first in it.
    const QByteArray riff = readAt(d, 4, 4);
    if (riff.isEmpty())
        return;
    const qint64 riffEnd =
        std::min<qint64>(d.size(), 8 + qint64(qFromLittleEndian<quint32>(riff.constData())));
    qint64 at = 12;
    for (int n = 0; n < MaxBoxes && at + 12 <= riffEnd; ++n) {
        const QByteArray h = readAt(d, at, 12);
        if (h.isEmpty())
            return;
        const qint64 size = qFromLittleEndian<quint32>(h.constData() + 4);
        if (h.startsWith("LIST") && h.mid(8, 4) == "hdrl") {
            const QByteArray a = readAt(d, at + 12, 8 + 40);
            if (a.isEmpty() || !a.startsWith("avih") ||
                qFromLittleEndian<quint32>(a.constData() + 4) < 40)
                return;
            const char *p = a.constData() + 8;
            const quint64 usPerFrame = qFromLittleEndian<quint32>(p);
            const quint64 frames = qFromLittleEndian<quint32>(p + 16);
            const int w = int(qFromLittleEndian<quint32>(p + 32));
            const int h2 = int(qFromLittleEndian<quint32>(p + 36));
            v->complete = true;
            if (usPerFrame > 0 && frames > 0)
                v->durationMs = qint64(frames * usPerFrame / 1000);
            if (w > 0 && h2 > 0)
                v->frameSize = QSize(w, h2);
            return;
        }
        at += 8 + size + (size & 1); // chunks are padded to an even length
    }
}

} // namespace

QByteArray videoContainer(const QByteArray &head)
{
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ")
        return "AVI";
    // A transport stream: a sync byte every 188 bytes; in M2TS a 4-byte time code comes before
    // each packet. Four
    // in a row, so that a GIF ("G" is the sync byte) is not taken for one by chance.
    const auto syncs = [&](int from, int packet) {
        for (int at = from; at < from + 4 * packet; at += packet)
            if (at >= head.size() || head[at] != 0x47)
                return false;
        return true;
    };
    if (syncs(0, 188))
        return "MTS";
    if (syncs(4, 192))
        return "M2TS";
    if (head.size() < 12)
        return {};
    const QByteArray type = head.mid(4, 4);
    if (type == "ftyp") {
        const QByteArray brand = head.mid(8, 4);
        if (brand == "qt  ")
            return "MOV";
        if (brand == "M4V " || brand == "M4VH" || brand == "M4VP")
            return "M4V";
        if (brand.startsWith("3gp") || brand.startsWith("3g2"))
            return "3GP";
        if (brand.startsWith("iso") || brand.startsWith("mp4") || brand == "avc1" ||
            brand == "MSNV" || brand == "XAVC" || brand == "dash")
            return "MP4";
        return {}; // HEIF, AVIF, CR3 and others share the box format
    }
    // Older QuickTime files start with their boxes, no file type first.
    if (type == "moov" || type == "mdat" || type == "wide" || type == "free" || type == "pnot")
        return "MOV";
    return {};
}

VideoHeader readVideoHeader(QIODevice &device, const QByteArray &head)
{
    VideoHeader v;
    v.container = videoContainer(head);
    if (v.container == "AVI")
        readAvi(device, &v);
    else if (v.container != "MTS" && v.container != "M2TS" && !v.container.isEmpty())
        readQuickTime(device, &v);
    return v;
}
