// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "picturedate.h"

#include "filehead.h"
#include "mediadates.h"

#include <QDateTime>

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The EXIF reader looks no further than this into a record, and a JPEG segment is no longer.
constexpr size_t RecordLimit = 0xfffe;
constexpr unsigned char ExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

unsigned be16(const unsigned char *p)
{
    return unsigned(p[0]) << 8 | p[1];
}

bool isTiff(const unsigned char *p, size_t size)
{
    if (size < 8)
        return false;
    // TIFF itself and the raw formats that only change its magic number (Olympus, Panasonic).
    return std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0 ||
           std::memcmp(p, "IIRO", 4) == 0 || std::memcmp(p, "IIRS", 4) == 0 ||
           std::memcmp(p, "MMOR", 4) == 0 || std::memcmp(p, "IIU\0", 4) == 0;
}

// "YYYY:MM:DD HH:MM:SS"; only the day counts. Blank or zero dates are no dates.
QDate dayOf(const ExifEntry *e)
{
    if (!e || e->format != EXIF_FORMAT_ASCII || e->size < 10 || !e->data)
        return {};
    const unsigned char *s = e->data;
    const auto number = [s](int from, int n, int &out) {
        out = 0;
        for (int i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d))
        return {};
    const QDate date(y, m, d);
    return date.isValid() && y >= 1 ? date : QDate();
}

struct ExifDataFree
{
    void operator()(ExifData *d) const { exif_data_unref(d); }
};

} // namespace

ExifBlock findExifBlock(const unsigned char *data, size_t size)
{
    if (isTiff(data, size))
        return {ExifBlock::Tiff, 0, RecordLimit - 6};
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return {};
    // The markers before the first scan; the record is an APP1 segment that begins "Exif".
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return {};
        const unsigned marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return {};
        const size_t length = be16(data + pos + 2);
        if (length < 2)
            return {};
        if (marker == 0xE1 && length >= 2 + 6 + 8 && pos + 10 <= size &&
            std::memcmp(data + pos + 4, ExifHeader, 6) == 0)
            return {ExifBlock::Jpeg, pos + 4, length - 2};
        pos += 2 + length;
    }
    return {};
}

QDate exifDate(ExifBlock::Kind kind, const unsigned char *record, size_t size)
{
    if (kind == ExifBlock::None || size < 8)
        return {};
    // The reader takes a record that begins with the "Exif" header, as a JPEG segment does,
    // and only the TIFF magic number 42: a TIFF file's record is copied behind a header, the
    // raw formats with a number of their own get 42 in the copy.
    std::vector<unsigned char> copy;
    if (kind == ExifBlock::Tiff) {
        size = std::min(size, RecordLimit - 6);
        copy.resize(size + 6);
        std::memcpy(copy.data(), ExifHeader, 6);
        std::memcpy(copy.data() + 6, record, size);
        const bool intel = copy[6] == 'I';
        copy[8] = intel ? 0x2a : 0;
        copy[9] = intel ? 0 : 0x2a;
        record = copy.data();
        size = copy.size();
    }

    std::unique_ptr<ExifData, ExifDataFree> ed(exif_data_new());
    if (!ed)
        return {};
    // The record is taken as it is: the reader's fixing up would add entries of its own.
    exif_data_unset_option(ed.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(ed.get(), record, unsigned(std::min(size, RecordLimit)));
    ExifContent *exif = ed->ifd[EXIF_IFD_EXIF];
    for (const ExifEntry *e : {exif_content_get_entry(exif, EXIF_TAG_DATE_TIME_ORIGINAL),
                               exif_content_get_entry(exif, EXIF_TAG_DATE_TIME_DIGITIZED),
                               exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_DATE_TIME)}) {
        const QDate d = dayOf(e);
        if (d.isValid())
            return d;
    }
    return {};
}

PictureDate readPictureDate(const std::filesystem::path &file)
{
    FileHead head(file);
    if (head.isOpen()) {
        FileBytes bytes(head);
        const PictureDate found = embeddedDate(bytes);
        if (found.taken())
            return found;
    }
    PictureDate result;
    qint64 msecs = 0;
    if (head.modified(msecs))
        result = {QDateTime::fromMSecsSinceEpoch(msecs).date(), PictureDate::FileTime};
    return result;
}
