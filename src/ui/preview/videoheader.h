// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QByteArray>
#include <QSize>

class QIODevice;

// What a video's container says of it in its header, for the preview's sentence. Only the
// boxes or chunks that hold these are read: QuickTime/MP4's moov/mvhd and trak/tkhd, AVI's
// hdrl/avih. Every length is checked against its parent and the file, so a damaged or cut file
// gives complete == false, never a read past the end, and the walk is bounded.
struct VideoHeader
{
    QByteArray container;   // "MOV", "MP4", "M4V", "3GP", "AVI", "MTS", "M2TS"; empty: no video
    qint64 durationMs = -1; // -1 when the header gives none
    QSize frameSize;        // as shown (a phone's turned video stands upright); invalid: unknown
    bool complete = false;  // the header that gives the length was found whole
};

// The container a file's first bytes name, when they name a video: head is the file's start
// (at least 12 bytes for QuickTime/MP4 and AVI, 1024 for a transport stream).
QByteArray videoContainer(const QByteArray &head);

// Reads the header of the video in device (open, at any position), whose start is head.
VideoHeader readVideoHeader(QIODevice &device, const QByteArray &head);
