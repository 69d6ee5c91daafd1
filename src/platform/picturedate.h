// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QDate>
#include <QtGlobal>

#include <cstddef>
#include <filesystem>

// The day a picture or video was taken, and where the file said so.
struct PictureDate
{
    // Strongest first: when two files of a pair disagree, the stronger source wins.
    enum Source : quint8
    {
        None,           // nothing could be read, not even the file's time
        Exif,           // the EXIF record (JPEG, TIFF, raw, HEIF, PNG, WebP, JPEG XL)
        Xmp,            // an XMP packet inside the file
        Iptc,           // IPTC DateCreated (photo-agency software)
        QuickTimeLocal, // Apple's creation date, with the offset where it was taken
        Avchd,          // the camera's date in an AVCHD stream
        Riff,           // an AVI's IDIT or ICRD date
        QuickTime,      // the movie header's creation time (UTC, shown as the local day)
        FileTime,       // the file's modification time: the file said nothing usable
    };
    QDate date;
    Source source = None;
    bool taken() const { return source != None && source != FileTime; }
};

// The day a file was taken, from its first bytes and the few blocks they point to:
// JPEG (EXIF, then XMP, then IPTC), TIFF and the raw formats built on it, Fujifilm RAF,
// Minolta MRW, Canon CRW and CR3, HEIF/AVIF, JPEG XL, PNG, WebP, MOV/MP4/3GP, AVI, MTS/M2TS
// and XMP text (a sidecar). Each date is the day as written where it was taken; the movie
// header's UTC time alone is moved into the computer's zone. Anything else, or a damaged or
// dateless file, gives the local day of the file's modification time.
PictureDate readPictureDate(const std::filesystem::path &file);

// The first day in an XMP packet: exif:DateTimeOriginal, photoshop:DateCreated,
// xmp:CreateDate, exif:DateTimeDigitized, as written (its own offset's day). Invalid when none.
QDate xmpDate(const char *text, size_t size);

// Where a file's EXIF record lies, judged from its first bytes.
struct ExifBlock
{
    enum Kind
    {
        None,
        Jpeg,
        Tiff
    } kind = None;
    size_t offset = 0; // where the record starts: a JPEG's at its "Exif" header, a TIFF's at 0
    size_t size = 0;   // its length as the file says; may reach past the bytes given
};
ExifBlock findExifBlock(const unsigned char *data, size_t size);

// The EXIF date of a record as findExifBlock() located it, given its bytes (as many as were
// read); invalid when there is none.
QDate exifDate(ExifBlock::Kind kind, const unsigned char *record, size_t size);
