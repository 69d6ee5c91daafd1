// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QDate>

#include <cstddef>
#include <filesystem>

// The day a picture was taken, and whether the picture itself said so.
struct PictureDate
{
    QDate date;         // invalid when nothing could be read, not even the file's time
    bool taken = false; // from the picture's EXIF record; else the file's modification day
};

// From the EXIF record in a file's first bytes: DateTimeOriginal, else DateTimeDigitized, else
// DateTime, as the camera wrote it (its own local day; a time-zone offset tag changes nothing).
// JPEG (the APP1 segment) and TIFF-based camera raw (the first 64 KiB, as far as the EXIF
// reader follows). Anything else, or a damaged or dateless record, gives the local day of the
// file's modification time.
PictureDate readPictureDate(const std::filesystem::path &file);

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
