// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The containers that hold a date: where each keeps its EXIF record, XMP packet or date field,
// walked by their block and box headers so that only the bytes a date needs are read. EXIF
// records themselves go to libexif (picturedate.cpp).

#include "mediadates.h"

#include "filehead.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

using Source = PictureDate::Source;

// No segment, box or chunk is read past this; a date never needs more.
constexpr size_t BlockLimit = 1 << 20;
// The EXIF reader looks no further into a TIFF record (picturedate.cpp).
constexpr size_t TiffLimit = 0xfffe - 6;
// Headers walked in one container before it is taken as damaged.
constexpr int StepLimit = 1024;

// The bytes are put together one at a time, so p needs no alignment and the machine's own byte
// order plays no part: 0x12 0x34 gives 0x1234. None of these readers checks a length; the caller
// has made sure that the bytes are there.
quint32 be16(const unsigned char *p)
{
    return quint32(p[0]) << 8 | p[1];
}
quint32 be32(const unsigned char *p)
{
    // The first byte is widened before the shift: as a plain int, a byte of 0x80 or more moved up
    // by 24 would run into the sign bit.
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}
quint64 be64(const unsigned char *p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}
quint32 le16(const unsigned char *p)
{
    return quint32(p[1]) << 8 | p[0];
}
quint32 le32(const unsigned char *p)
{
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}
// Compares raw bytes, not strings, so a tag may hold zeros ("II*\0"). The caller must have n
// readable bytes at p, and a tag that is not four bytes long needs its length given.
bool is(const void *p, const char *tag, size_t n = 4)
{
    return std::memcmp(p, tag, n) == 0;
}

// Collects the candidates of one file while its container is walked. Readers offer whatever they
// got, null dates included, so no caller has to test a date first.
struct Found
{
    QDate date;
    Source source = Source::None;
    // Keeps the stronger of two dates.
    void offer(QDate d, Source s)
    {
        // The order of the Source values is the ranking: the smaller value wins. The comparison is
        // strict, so of two dates from the same source the one offered first stays.
        if (d.isValid() && (!date.isValid() || s < source)) {
            date = d;
            source = s;
        }
    }
    PictureDate result() const { return {date, date.isValid() ? source : Source::None}; }
};

// A fixed window of bytes read as a file: the boxes inside a box that was read whole.
struct MemBytes
{
    // Borrowed, not owned: the buffer has to outlive the object and any Box positions taken from
    // it.
    const unsigned char *p;
    size_t n;
    // Has the same shape as FileBytes::read, which lets boxAt() walk either one. Offsets count
    // from p, not from the start of the file.
    size_t read(quint64 offset, unsigned char *out, size_t k) const
    {
        // Tested before the subtraction below, which would wrap around for an offset past the end.
        if (offset >= n)
            return 0;
        k = std::min<size_t>(k, n - size_t(offset));
        std::memcpy(out, p + offset, k);
        return k;
    }
};

// The number in exactly n characters, or -1 as soon as one is not a digit; signs and blanks count
// as failures too. There is no overflow test: the callers pass at most 12 characters, which a
// qint64 holds easily.
qint64 digits(const char *s, int n)
{
    qint64 v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Where a -1 from digits() ends up: as a month or day it makes the QDate invalid.
QDate validDay(int y, int m, int d)
{
    const QDate date(y, m, d);
    // QDate takes negative years as years BCE, so a failed year of -1 would pass as a real date
    // without the test for y >= 1.
    return y >= 1 && date.isValid() ? date : QDate();
}

// "YYYY-MM-DD..." or "YYYY:MM:DD...", leading blanks skipped: the day as written, whatever
// time and offset follow.
QDate writtenDay(const char *s, size_t n)
{
    while (n > 0 && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')) {
        ++s;
        --n;
    }
    // The length is tested first because s[4] and s[7] are read next. Both separators must be the
    // same one of "-:/.", so "2021-03:04" is refused.
    if (n < 10 || (s[4] != '-' && s[4] != ':' && s[4] != '/' && s[4] != '.') || s[7] != s[4])
        return {};
    // "2021:03:04 10:20:30" gives 2021, 3 and 4. A camera's unset "0000:00:00" passes digits() but
    // comes out null from validDay().
    return validDay(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2));
}

// Each byte holds two decimal digits, one per half: 0x20, 0x21, 0x03, 0x04 is 20 * 100 + 21, month
// 3, day 4, so 4 March 2021.
QDate bcdDay(unsigned yearHigh, unsigned yearLow, unsigned month, unsigned day)
{
    const auto bcd = [](unsigned b) {
        return (b >> 4) > 9 || (b & 15) > 9 ? -1000 : int((b >> 4) * 10 + (b & 15));
    };
    return validDay(bcd(yearHigh) * 100 + bcd(yearLow), bcd(month), bcd(day));
}

// A TIFF record, perhaps behind an "Exif" header.
QDate tiffRecordDate(const unsigned char *p, size_t n)
{
    // The offsets inside a TIFF record count from its byte order mark, so the six bytes in front
    // have to go before the record is passed on.
    if (n >= 6 && is(p, "Exif\0\0", 6)) {
        p += 6;
        n -= 6;
    }
    // Eight bytes are the smallest TIFF header: the byte order mark, the number 42 in that order,
    // and the offset of the first IFD.
    if (n < 8 || !(is(p, "II*\0") || is(p, "MM\0*")))
        return {};
    return exifDate(ExifBlock::Tiff, p, n);
}

// The first of tags with an ASCII date in a TIFF record's first IFD: Canon's CR3 keeps its
// EXIF IFD as a record of its own, whose tags the EXIF reader would take for IFD0's.
QDate ifdDate(const unsigned char *p, size_t n, std::initializer_list<quint32> tags)
{
    if (n < 8 || !(is(p, "II*\0") || is(p, "MM\0*")))
        return {};
    // The record's own mark sets the byte order for all that follows. The two lambdas check no
    // bounds, so each offset passed to them must already be known to lie within n.
    const bool intel = p[0] == 'I';
    const auto u16 = [&](size_t at) { return intel ? le16(p + at) : be16(p + at); };
    const auto u32 = [&](size_t at) { return intel ? le32(p + at) : be32(p + at); };
    const size_t ifd = u32(4);
    if (ifd + 2 > n)
        return {};
    // The stored count is cut to the 12-byte entries that fit, which keeps each entry read below
    // inside the record. With n = 100 and the IFD at 8, (100 - 8 - 2) / 12 leaves room for 7.
    const size_t count = std::min<size_t>(u16(ifd), (n - ifd - 2) / 12);
    // The wanted tags form the outer loop, so their order in the list decides which date wins, not
    // the order of the entries in the record.
    for (quint32 want : tags) {
        for (size_t i = 0; i < count; ++i) {
            const size_t e = ifd + 2 + 12 * i;
            const size_t length = u32(e + 4);
            // Type 2 is ASCII. A text under ten characters cannot hold a full date, and
            // writtenDay() is given exactly ten below.
            if (u16(e) != want || u16(e + 2) != 2 || length < 10)
                continue;
            const size_t at = length <= 4 ? e + 8 : u32(e + 8);
            // The first test keeps n - at from wrapping; the second makes sure of the ten
            // characters. An offset out of the record just moves the search to the next entry.
            if (at < n && n - at >= 10) {
                const QDate d = writtenDay(reinterpret_cast<const char *>(p + at), 10);
                if (d.isValid())
                    return d;
            }
        }
    }
    return {};
}

// IPTC-NAA datasets: DateCreated (2:55), else DigitalCreationDate (2:62), "CCYYMMDD".
QDate iptcDate(const unsigned char *p, size_t n)
{
    // Kept aside while the walk goes on, because a DateCreated may still follow and is preferred.
    QDate digital;
    size_t pos = 0;
    // A dataset starts with 0x1c, then the record number, the dataset number and a two-byte
    // length: five bytes. Any other first byte, such as padding, ends the walk.
    while (pos + 5 <= n && p[pos] == 0x1c) {
        const unsigned record = p[pos + 1], set = p[pos + 2];
        size_t length = be16(p + pos + 3);
        pos += 5;
        if (length & 0x8000) { // an extended length in the bytes that follow
            // With the top bit set, the other 15 bits say how many bytes hold the real length:
            // 0x8004 means that the next four do. More than four are taken as damage, and what was
            // found so far is returned.
            const size_t k = length & 0x7fff;
            if (k > 4 || pos + k > n)
                return digital;
            length = 0;
            for (size_t i = 0; i < k; ++i)
                length = length << 8 | p[pos + i];
            pos += k;
        }
        // Compared by subtraction, as pos never exceeds n here, while pos + length might overflow.
        if (length > n - pos)
            break;
        if (record == 2 && (set == 55 || set == 62) && length >= 8) {
            const char *s = reinterpret_cast<const char *>(p + pos);
            const QDate d = validDay(digits(s, 4), digits(s + 4, 2), digits(s + 6, 2));
            if (set == 55 && d.isValid())
                return d;
            // An invalid first 2:62 leaves digital null, so that a later one can still fill it.
            if (set == 62 && !digital.isValid())
                digital = d;
        }
        pos += length;
    }
    return digital;
}

// A Photoshop resource block ("8BIM" records) with the IPTC record as its 0x0404.
QDate photoshopIptcDate(const unsigned char *p, size_t n)
{
    size_t pos = 0;
    // Twelve bytes are the least a record takes: tag 4, id 2, an empty name padded to 2, and size
    // 4. That also makes the name's length byte below readable.
    for (int step = 0; step < StepLimit && pos + 12 <= n && is(p + pos, "8BIM"); ++step) {
        const quint32 id = be16(p + pos + 4);
        size_t at = pos + 6;
        // The name is a length byte and its text, rounded up to even as a whole: an empty name
        // takes 2 bytes, one of 3 letters takes 4, one of 4 letters takes 6.
        at += (1 + size_t(p[at]) + 1) & ~size_t(1); // the name, padded to even
        if (at + 4 > n)
            break;
        const size_t size = be32(p + at);
        at += 4;
        if (size > n - at)
            break;
        // The first IPTC record settles the matter, whether it holds a date or not.
        if (id == 0x0404)
            return iptcDate(p + at, size);
        // The data is padded to even as well, but the stored size leaves the padding out: 5 bytes
        // of data move on by 6.
        pos = at + ((size + 1) & ~size_t(1));
    }
    return {};
}

// The markers of a JPEG from start up to its first scan: EXIF, then XMP, then IPTC.
PictureDate jpegDate(FileBytes &b, quint64 start)
{
    // The array's size counts the closing NUL, and the segment has that NUL too, so sizeof serves
    // both for comparing the header and for stepping over it. The Photoshop header works the same
    // way: 13 letters and a NUL are 14 bytes.
    static constexpr char XmpHeader[] = "http://ns.adobe.com/xap/1.0/";
    static constexpr char PhotoshopHeader[] = "Photoshop 3.0";
    Found found;
    std::vector<unsigned char> scratch;
    // Past the two-byte start marker. The start is not 0 when the JPEG lies inside another file,
    // as rafDate() passes it.
    quint64 pos = start + 2;
    for (int step = 0; step < StepLimit; ++step) {
        unsigned char h[4];
        if (b.read(pos, h, 4) < 4 || h[0] != 0xff)
            break;
        const unsigned marker = h[1];
        if (marker == 0xff) { // fill byte
            // A marker may be led by several 0xff bytes. Moving on by one makes the second of them
            // the lead byte of the next round.
            ++pos;
            continue;
        }
        // These markers stand alone. Reading a length behind them would take the next marker's
        // bytes for a size.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            pos += 2;
            continue;
        }
        const size_t length = be16(h + 2);
        // Compressed picture data follows 0xda and nothing follows 0xd9. A length counts its own
        // two bytes, so one below 2 is damage.
        if (marker == 0xda || marker == 0xd9 || length < 2)
            break;
        if (marker == 0xe1 || marker == 0xed) {
            size_t n = 0;
            const unsigned char *s = b.view(pos + 4, length - 2, scratch, n);
            // Six bytes of "Exif" header and the eight of a TIFF header are the least worth
            // trying.
            if (marker == 0xe1 && n >= 14 && is(s, "Exif\0\0", 6)) {
                // The segment goes on with its "Exif" header in place, unlike a record for
                // tiffRecordDate(), which strips it; the ExifBlock kind tells the reader which
                // form it gets.
                const QDate d = exifDate(ExifBlock::Jpeg, s, n);
                // An EXIF date ends the walk at once. XMP and IPTC dates are only collected, since
                // the EXIF segment may come after them.
                if (d.isValid())
                    return {d, Source::Exif};
            } else if (marker == 0xe1 && n > sizeof XmpHeader &&
                       is(s, XmpHeader, sizeof XmpHeader)) {
                found.offer(xmpDate(reinterpret_cast<const char *>(s) + sizeof XmpHeader,
                                    n - sizeof XmpHeader),
                            Source::Xmp);
            } else if (marker == 0xed && n > sizeof PhotoshopHeader &&
                       is(s, PhotoshopHeader, sizeof PhotoshopHeader)) {
                found.offer(
                    photoshopIptcDate(s + sizeof PhotoshopHeader, n - sizeof PhotoshopHeader),
                    Source::Iptc);
            }
        }
        // Two bytes of marker and the length, which includes itself: a length of 16 moves on by
        // 18.
        pos += 2 + length;
    }
    return found.result();
}

PictureDate tiffDate(FileBytes &b)
{
    std::vector<unsigned char> scratch;
    size_t n = 0;
    // The record starts with the file, so its offsets are file offsets. Only the part within
    // TiffLimit is looked at, and n may come back smaller for a short file.
    const unsigned char *p = b.view(0, TiffLimit, scratch, n);
    const QDate d = exifDate(ExifBlock::Tiff, p, n);
    return {d, d.isValid() ? Source::Exif : Source::None};
}

// Fujifilm RAF: a JPEG of the picture, with the EXIF record, where the header points.
PictureDate rafDate(FileBytes &b)
{
    if (b.headSize() < 92)
        return {};
    // The head size tested above covers this field. An offset under 92 would point back into the
    // header itself, and the start marker is checked because jpegDate() steps over it unseen.
    const quint32 jpeg = be32(b.head() + 84);
    unsigned char soi[2];
    if (jpeg < 92 || b.read(jpeg, soi, 2) < 2 || soi[0] != 0xff || soi[1] != 0xd8)
        return {};
    return jpegDate(b, jpeg);
}

// Minolta MRW: blocks before the pixels, one of them ("TTW") a TIFF record.
PictureDate mrwDate(FileBytes &b)
{
    // The length at 4 counts from byte 8 on. It is widened before the sum, so a damaged 0xffffffff
    // cannot wrap to a small end.
    const quint64 end = 8 + quint64(be32(b.head() + 4));
    quint64 pos = 8;
    std::vector<unsigned char> scratch;
    for (int step = 0; step < 64 && pos + 8 <= end; ++step) {
        unsigned char h[8];
        if (b.read(pos, h, 8) < 8)
            break;
        const quint64 size = be32(h + 4);
        if (is(h, "\0TTW")) {
            size_t n = 0;
            const unsigned char *p =
                b.view(pos + 8, size_t(std::min<quint64>(size, TiffLimit)), scratch, n);
            const QDate d = tiffRecordDate(p, n);
            // The first such block decides: without a date in it the blocks behind are not
            // searched.
            return {d, d.isValid() ? Source::Exif : Source::None};
        }
        pos += 8 + size;
    }
    return {};
}

// Canon CRW (CIFF): heaps of records whose directory sits at each heap's end; the capture
// time (0x180e) is seconds since 1970 on the camera's clock.
QDate ciffHeapDate(FileBytes &b, quint64 start, quint64 length, int depth, int &budget)
{
    // Heaps of a damaged file may hold themselves: the entries looked at are counted over all.
    if (length < 6 || depth > 4 || budget <= 0)
        return {};
    unsigned char t[4];
    if (b.read(start + length - 4, t, 4) < 4)
        return {};
    // The heap's last four bytes give the directory's offset, counted from the heap's start like
    // the other offsets in it.
    const quint64 dir = le32(t);
    // The two-byte entry count has to fit between the heap's start and those last four bytes. The
    // length test at the top keeps length - 4 from wrapping.
    if (dir + 2 > length - 4)
        return {};
    unsigned char c[2];
    if (b.read(start + dir, c, 2) < 2)
        return {};
    // An entry takes ten bytes: tag 2, size 4, offset 4. The count is cut to what fits before the
    // last four bytes: a heap of 100 bytes with its directory at 60 has room for (100 - 4 - 60 -
    // 2) / 10 = 3.
    const size_t count = std::min<size_t>(le16(c), size_t((length - 4 - dir - 2) / 10));
    std::vector<unsigned char> entries(std::min<size_t>(count, 512) * 10);
    if (b.read(start + dir + 2, entries.data(), entries.size()) < entries.size())
        return {};
    // The budget is shared by reference with the heaps inside, so it bounds the work over the
    // whole tree, where the depth limit alone would still allow a great many branches.
    for (size_t i = 0; i < entries.size() && --budget > 0; i += 10) {
        const quint32 tag = le16(&entries[i]);
        const quint64 size = le32(&entries[i + 2]), at = le32(&entries[i + 6]);
        if ((tag & 0xc000) != 0 || at > length || size > length - at)
            continue; // kept in the entry itself, or out of the heap
        if ((tag & 0x3fff) == 0x180e && size >= 4) {
            unsigned char s[4];
            // Whole days since 1970, with no time zone applied because the clock is already local:
            // 1000000000 / 86400 = 11574 days, which is 9 September 2001. A zero time counts as
            // unset, and the search goes on.
            if (b.read(start + at, s, 4) == 4 && le32(s) != 0)
                return QDate(1970, 1, 1).addDays(qint64(le32(s) / 86400));
        } else if ((tag & 0x3800) == 0x2800 || (tag & 0x3800) == 0x3000) {
            // These two types are heaps themselves. Their offset is relative to this heap, so the
            // start is added to get a place in the file.
            const QDate d = ciffHeapDate(b, start + at, size, depth + 1, budget);
            if (d.isValid())
                return d;
        }
    }
    return {};
}

PictureDate crwDate(FileBytes &b)
{
    // embeddedDate() has seen at least 14 bytes, so the header's length at 2 can be read. The root
    // heap runs from there to the end of the file.
    const quint64 header = le32(b.head() + 2), size = b.fileSize();
    // An unknown file size is 0 and ends here too: without the true end the root heap's directory
    // cannot be found.
    if (header < 14 || size <= header)
        return {};
    int budget = StepLimit;
    const QDate d = ciffHeapDate(b, header, size - header, 0, budget);
    return {d, d.isValid() ? Source::Exif : Source::None};
}

// Kyocera (Contax N Digital) raw: its texts stored back to front, the date 0x21 bytes in.
PictureDate kyoceraDate(FileBytes &b)
{
    if (b.headSize() < 0x21 + 20)
        return {};
    const unsigned char *from = b.head() + 0x21;
    // Up to the first zero, or all 20 characters if there is none; the text need not be
    // terminated.
    const size_t length = size_t(std::find(from, from + 20, 0) - from);
    char text[20];
    // The stored "40:30:1202" becomes "2021:03:04". The copy gets no closing zero, so its length
    // goes along with it, and writtenDay() refuses one that is too short.
    std::reverse_copy(from, from + length, text);
    const QDate d = writtenDay(text, length);
    return {d, d.isValid() ? Source::Exif : Source::None};
}

// Sigma X3F: the property list ("PROP" in the directory the file's last four bytes point to),
// whose TIME is seconds since 1970; later models also carry an EXIF record near the start.
PictureDate x3fDate(FileBytes &b)
{
    const quint64 size = b.fileSize();
    unsigned char t[12];
    if (size < 16 || b.read(size - 4, t, 4) < 4)
        return {};
    // The directory is found from the end of the file, so the size must be known; a size of 0
    // fails the test above.
    const quint64 dir = le32(t);
    if (b.read(dir, t, 12) < 12 || !is(t, "SECd"))
        return {};
    // A directory header is 12 bytes with the entry count at 8, and each entry is 12 bytes:
    // offset, length, type. The cap bounds the buffer for a damaged count.
    const size_t count = std::min<size_t>(le32(t + 8), 64);
    std::vector<unsigned char> entries(count * 12);
    if (b.read(dir + 12, entries.data(), entries.size()) < entries.size())
        return {};
    std::vector<unsigned char> scratch;
    for (size_t i = 0; i < entries.size(); i += 12) {
        const quint64 at = le32(&entries[i]), length = le32(&entries[i + 4]);
        if (!is(&entries[i + 8], "PROP") || length < 24 || length > BlockLimit)
            continue;
        size_t n = 0;
        const unsigned char *p = b.view(at, size_t(length), scratch, n);
        // A property list has a 24-byte header with the number of properties at 8. A list in
        // another form ends the search here instead of trying the next entry.
        if (n < 24 || !is(p, "SECp") || le32(p + 12) != 0) // UTF-16 texts only
            return {};
        // The texts start behind the header and one 8-byte pair per property: 3 properties put
        // them at 24 + 24 = 48. The count is capped in this sum, while props keeps the stored
        // value; the loop below is held back by chars as well.
        const size_t props = le32(p + 8),
                     chars = 24 + 8 * size_t(std::min<quint32>(le32(p + 8), 4096));
        if (chars > n)
            return {};
        // Counted in two-byte characters, the unit of the indexes in the pairs.
        const size_t charCount = (n - chars) / 2;
        // A text at a character index: its ASCII letters up to the terminating zero.
        const auto text = [&](size_t index) {
            // An index past the end gives an empty text, and the length cap stops a text that has
            // no terminator.
            std::string out;
            for (size_t k = index; k < charCount && out.size() < 32; ++k) {
                const quint32 c = le16(p + chars + 2 * k);
                if (c == 0 || c > 0x7f)
                    break;
                out.push_back(char(c));
            }
            return out;
        };
        // Each pair holds the index of the name, then that of the value. The second test keeps the
        // pairs from running into the texts, however large props is.
        for (size_t k = 0; k < props && 24 + 8 * k + 8 <= chars; ++k) {
            if (text(le32(p + 24 + 8 * k)) != "TIME")
                continue;
            const std::string value = text(le32(p + 28 + 8 * k));
            // The time is kept as decimal text. At most 12 digits are taken, and anything else in
            // it makes digits() return -1, so the next property is tried.
            const qint64 secs =
                value.empty() || value.size() > 12 ? -1 : digits(value.data(), int(value.size()));
            if (secs > 0)
                return {QDate(1970, 1, 1).addDays(secs / 86400), Source::Exif};
        }
    }
    return {};
}

// ISO base media boxes (HEIF, AVIF, CR3, MP4, MOV, 3GP, JPEG XL).
struct Box
{
    // Four characters without a terminator: compare them with is(), not as a string.
    char type[4];
    // Filled by boxAt() for a box of type "uuid" only; isUuid() tests the type first for that
    // reason.
    unsigned char uuid[16];
    // Positions in whatever the box was read from: offsets in the file for FileBytes, offsets from
    // p for MemBytes.
    quint64 payload = 0, end = 0;
};

// Reads the header at a position and checks the box against the limit of what holds it; the caller
// keeps at within limit. On success at < end <= limit and payload <= end, so a loop that goes on
// from box.end moves forward and payload sizes cannot wrap.
template <class Bytes> bool boxAt(Bytes &b, quint64 at, quint64 limit, Box &box)
{
    // Room for the longest header: 8 bytes, 8 more for a large size, 16 for a uuid. A short read
    // is fine as long as the parts in use are there.
    unsigned char h[32];
    const size_t n = b.read(at, h, sizeof h);
    if (n < 8)
        return false;
    quint64 size = be32(h);
    quint64 header = 8;
    // A size of 1 means that the real one follows the type as 64 bits, which makes the header 16
    // bytes long.
    if (size == 1) {
        if (n < 16)
            return false;
        size = be64(h + 8);
        header = 16;
    } else if (size == 0) { // to the end of what holds it
        size = limit - at;
    }
    std::memcpy(box.type, h + 4, 4);
    if (is(h + 4, "uuid")) {
        if (n < header + 16)
            return false;
        std::memcpy(box.uuid, h + header, 16);
        header += 16;
    }
    // A box smaller than its own header would keep the walk from moving on, and one larger than
    // the rest of its holder is damage; either ends the walk.
    if (size < header || size > limit - at)
        return false;
    box.payload = at + header;
    box.end = at + size;
    return true;
}

// Apple's creation date in a QuickTime "meta" box: "keys" names it, "ilst" holds its value.
QDate quickTimeKeysDate(const unsigned char *p, size_t n)
{
    static constexpr std::string_view Key = "com.apple.quicktime.creationdate";
    MemBytes m{p, n};
    // ISO's meta box has a version and flags; QuickTime's starts with its first box.
    const quint64 first = n >= 12 && is(p + 4, "hdlr") ? 0 : 4;
    // Keys are counted from 1, so 0 stands for a key not seen. The "ilst" box is read only after
    // "keys" has given an index.
    quint32 index = 0;
    Box box;
    for (quint64 at = first; at < n && boxAt(m, at, n, box); at = box.end) {
        const unsigned char *s = p + box.payload;
        const size_t size = size_t(box.end - box.payload);
        if (is(box.type, "keys") && size >= 8) {
            const quint32 count = be32(s + 4);
            size_t pos = 8;
            for (quint32 i = 1; i <= count && pos + 8 <= size; ++i) {
                // An entry's length counts itself and the four-byte namespace behind it: the 32
                // letters of Key make a length of 40. Under 8 the subtraction below would wrap.
                const size_t length = be32(s + pos);
                if (length < 8 || length > size - pos)
                    break;
                if (std::string_view(reinterpret_cast<const char *>(s + pos + 8), length - 8) ==
                    Key)
                    index = i;
                pos += length;
            }
        } else if (is(box.type, "ilst") && index != 0) {
            MemBytes items{s, size};
            Box item;
            for (quint64 i = 0; i < size && boxAt(items, i, size, item); i = item.end) {
                // In "ilst" the four type bytes of an item are not letters but the index of its
                // key as a number.
                if (be32(reinterpret_cast<const unsigned char *>(item.type)) != index)
                    continue;
                Box data;
                MemBytes in{s + item.payload, size_t(item.end - item.payload)};
                // The payload of "data" starts with eight bytes of type and locale; the date's
                // text follows them, so a payload of eight or less has none.
                if (boxAt(in, 0, in.n, data) && is(data.type, "data") &&
                    data.end - data.payload > 8)
                    return writtenDay(reinterpret_cast<const char *>(in.p + data.payload + 8),
                                      size_t(data.end - data.payload - 8));
            }
        }
    }
    return {};
}

// A run of an item's bytes. The offset, with the item's base added, counts from the start of the
// file or of "idat", depending on the item's construction method.
struct Extent
{
    quint64 offset = 0, length = 0;
};

// The bytes of one HEIF item, from its extents in the file or in the meta box's "idat".
std::vector<unsigned char> heifItem(FileBytes &b, const std::vector<Extent> &extents, bool inIdat,
                                    const unsigned char *idat, size_t idatSize, size_t limit)
{
    std::vector<unsigned char> out;
    for (const Extent &e : extents) {
        // The subtraction cannot wrap: the loop ends as soon as the limit is reached.
        const size_t want = size_t(std::min<quint64>(e.length, limit - out.size()));
        const size_t at = out.size();
        out.resize(at + want);
        size_t got = 0;
        if (!inIdat)
            got = b.read(e.offset, out.data() + at, want);
        else if (e.offset < idatSize)
            got = MemBytes{idat, idatSize}.read(e.offset, out.data() + at, want);
        out.resize(at + got);
        // After a short read the next extent would land in the wrong place, so the item ends with
        // the bytes it has.
        if (got < want || out.size() >= limit)
            break;
    }
    return out;
}

// A HEIF "meta" box: the items named Exif or XMP in "iinf", found through "iloc".
Found heifMetaDate(FileBytes &b, const unsigned char *p, size_t n)
{
    Found found;
    if (n < 4)
        return found;
    MemBytes m{p, n};
    // An id of 0 stands for an item not found.
    quint32 exifId = 0, xmpId = 0;
    bool exifRead = false, xmpRead = false;
    // Only noted in the first pass, since "iloc", "iinf" and "idat" may come in any order. Both
    // point into p, which must therefore stay unchanged while the items are read from the file.
    const unsigned char *iloc = nullptr, *idat = nullptr;
    size_t ilocSize = 0, idatSize = 0;
    Box box;
    // Starts behind the version and flags of the meta box.
    for (quint64 at = 4; at < n && boxAt(m, at, n, box); at = box.end) {
        const unsigned char *s = p + box.payload;
        const size_t size = size_t(box.end - box.payload);
        if (is(box.type, "iloc")) {
            iloc = s;
            ilocSize = size;
        } else if (is(box.type, "idat")) {
            idat = s;
            idatSize = size;
        } else if (is(box.type, "iinf") && size >= 6) {
            MemBytes infos{s, size};
            Box infe;
            // Version 0 counts its entries in 16 bits, later ones in 32, so the first entry is at
            // 4 + 2 or 4 + 4. The count itself is not needed: the size of the box ends the loop.
            for (quint64 i = s[0] == 0 ? 6 : 8; i < size && boxAt(infos, i, size, infe);
                 i = infe.end) {
                const unsigned char *e = s + infe.payload;
                const size_t es = size_t(infe.end - infe.payload);
                // Entries before version 2 carry no four-letter item type to go by.
                if (!is(infe.type, "infe") || es < 4 || e[0] < 2)
                    continue;
                // Version 2 has 16-bit item ids, later versions 32-bit ones. Two bytes of
                // protection index follow, then the type.
                const size_t idSize = e[0] == 2 ? 2 : 4;
                if (es < 4 + idSize + 2 + 4)
                    continue;
                const quint32 id = idSize == 2 ? be16(e + 4) : be32(e + 4);
                const unsigned char *type = e + 4 + idSize + 2;
                if (is(type, "Exif")) {
                    exifId = id;
                } else if (is(type, "mime")) {
                    const std::string_view rest(reinterpret_cast<const char *>(type + 4),
                                                es - size_t(type + 4 - e));
                    // Behind "mime" come the item's name, a NUL and the content type. Without that
                    // NUL there is no content type to compare.
                    const size_t name = rest.find('\0');
                    if (name != std::string_view::npos &&
                        rest.substr(name + 1).starts_with("application/rdf+xml"))
                        xmpId = id;
                }
            }
        }
    }
    if (!iloc || ilocSize < 8 || (exifId == 0 && xmpId == 0))
        return found;

    const unsigned version = iloc[0];
    // Each half byte gives the width of a field in bytes: 0x44 at 4 means four-byte offsets and
    // four-byte lengths. In version 0 the last half byte has no meaning and counts as 0.
    const unsigned offsetSize = iloc[4] >> 4, lengthSize = iloc[4] & 15, baseSize = iloc[5] >> 4,
                   indexSize = version >= 1 ? iloc[5] & 15 : 0;
    size_t pos = 6;
    // Reads one field of a width the box itself declares, and moves pos on. A width of 0 is a
    // field left out, with the value 0 and no bytes used; a width other than 0, 4 or 8, or the end
    // of the box, fails and ends the parsing.
    const auto field = [&](unsigned bytes, quint64 &out) {
        if (bytes != 0 && bytes != 4 && bytes != 8)
            return false;
        if (pos + bytes > ilocSize)
            return false;
        out = bytes == 4 ? be32(iloc + pos) : bytes == 8 ? be64(iloc + pos) : 0;
        pos += bytes;
        return true;
    };
    quint64 count = 0;
    // For versions 0 and 1 the width of 0 uses no bytes here, and the 16-bit count is read below;
    // later versions have 32 bits.
    if (!field(version < 2 ? 0 : 4, count))
        return found;
    if (version < 2) {
        if (pos + 2 > ilocSize)
            return found;
        count = be16(iloc + pos);
        pos += 2;
    }
    for (quint64 i = 0; i < count && i < 4096; ++i) {
        quint64 id = 0, method = 0, base = 0, extentCount = 0, skip = 0;
        if (version < 2) {
            if (pos + 2 > ilocSize)
                return found;
            id = be16(iloc + pos);
            pos += 2;
        } else if (!field(4, id)) {
            return found;
        }
        if (version >= 1) {
            if (pos + 2 > ilocSize)
                return found;
            // Method 0 is an offset in the file, 1 an offset in "idat". Higher ones are passed
            // over below, but only after their extents are parsed, so that pos reaches the next
            // item.
            method = be16(iloc + pos) & 15;
            pos += 2;
        }
        if (pos + 2 > ilocSize)
            return found;
        pos += 2; // data reference index
        if (!field(baseSize, base) || pos + 2 > ilocSize)
            return found;
        extentCount = be16(iloc + pos);
        pos += 2;
        std::vector<Extent> extents;
        for (quint64 k = 0; k < extentCount; ++k) {
            Extent e;
            // The index is read only to get past it.
            if (!field(indexSize, skip) || !field(offsetSize, e.offset) ||
                !field(lengthSize, e.length))
                return found;
            e.offset += base;
            // Extents over 16 are dropped but still parsed, for the next item starts behind them.
            if (extents.size() < 16)
                extents.push_back(e);
        }
        // One item each, however often a damaged box names it.
        const bool exif = id == exifId && exifId != 0 && !exifRead,
                   xmp = id == xmpId && xmpId != 0 && !xmpRead;
        if ((!exif && !xmp) || method > 1)
            continue;
        if (exif) {
            exifRead = true;
            const std::vector<unsigned char> item =
                heifItem(b, extents, method == 1, idat, idatSize, 4 + 64 + TiffLimit);
            if (item.size() >= 4) {
                // The item starts with the number of bytes before the TIFF header. With 6, for an
                // "Exif" header, the record is at 10; with 0 it is at 4, where tiffRecordDate()
                // strips such a header itself.
                const size_t skipTo = 4 + size_t(be32(item.data()));
                if (skipTo < item.size())
                    found.offer(tiffRecordDate(item.data() + skipTo, item.size() - skipTo),
                                Source::Exif);
            }
        } else {
            xmpRead = true;
            const std::vector<unsigned char> item =
                heifItem(b, extents, method == 1, idat, idatSize, BlockLimit);
            found.offer(xmpDate(reinterpret_cast<const char *>(item.data()), item.size()),
                        Source::Xmp);
        }
    }
    return found;
}

bool isUuid(const Box &box, const std::array<unsigned char, 16> &uuid)
{
    return is(box.type, "uuid") && std::memcmp(box.uuid, uuid.data(), 16) == 0;
}

constexpr std::array<unsigned char, 16> CanonUuid = {
    0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
constexpr std::array<unsigned char, 16> XmpUuid = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                                   0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

// Canon CR3: its EXIF IFD ("CMT2") and IFD0 ("CMT1") as TIFF records of their own.
QDate canonBoxDate(const unsigned char *p, size_t n)
{
    MemBytes m{p, n};
    // The date of the last change, returned only if no "CMT2" box gives a date; the walk goes on
    // past "CMT1" because the better record may come later.
    QDate modified;
    Box box;
    for (quint64 at = 0; at < n && boxAt(m, at, n, box); at = box.end) {
        const unsigned char *s = p + box.payload;
        const size_t size = size_t(box.end - box.payload);
        if (is(box.type, "CMT2")) {
            // The date the picture was taken is asked for first, then the date it was digitised.
            const QDate d = ifdDate(s, size, {0x9003, 0x9004});
            if (d.isValid())
                return d;
        } else if (is(box.type, "CMT1")) {
            modified = ifdDate(s, size, {0x0132});
        }
    }
    return modified;
}

// A box read whole, when it is small enough to hold only metadata.
const unsigned char *wholeBox(FileBytes &b, const Box &box, std::vector<unsigned char> &scratch,
                              size_t &n)
{
    // Checked before the view, so a damaged size does not lead to a huge buffer. The caller's n is
    // left as it was in that case.
    if (box.end - box.payload > BlockLimit)
        return nullptr;
    const unsigned char *p = b.view(box.payload, size_t(box.end - box.payload), scratch, n);
    // A box cut off by the end of the file counts as not read. The pointer may lead into scratch
    // and lasts until scratch is used for the next box.
    return n == box.end - box.payload ? p : nullptr;
}

// "moov": the movie header's UTC creation time, Apple's creation date, CR3's records, XMP.
void movieDate(FileBytes &b, const Box &moov, Found &found)
{
    std::vector<unsigned char> scratch;
    Box box;
    int step = 0;
    for (quint64 at = moov.payload;
         at < moov.end && step < StepLimit && boxAt(b, at, moov.end, box); at = box.end, ++step) {
        size_t n = 0;
        if (is(box.type, "mvhd")) {
            // Version and flags take 4 bytes; the creation time takes 4 more in version 0 and 8 in
            // version 1, so 12 cover both.
            unsigned char h[12];
            if (b.read(box.payload, h, sizeof h) < sizeof h)
                continue;
            // Seconds since 1904 in UTC; zero (no date set) and anything before 1970 are none.
            const quint64 since1904 = h[0] == 1 ? be64(h + 4) : be32(h + 4);
            // The seconds from 1904 to 1970: 66 years with 17 leap days are 24107 days, times
            // 86400.
            constexpr quint64 To1970 = 2082844800;
            // The first test keeps the difference from wrapping, the second bounds it before it
            // goes to QDateTime. The day is taken in the computer's local time: 23:30 UTC falls on
            // the next day in a zone ahead of it.
            if (since1904 > To1970 && since1904 - To1970 < (quint64(1) << 40))
                found.offer(QDateTime::fromSecsSinceEpoch(qint64(since1904 - To1970)).date(),
                            Source::QuickTime);
        } else if (is(box.type, "meta")) {
            if (const unsigned char *p = wholeBox(b, box, scratch, n))
                found.offer(quickTimeKeysDate(p, n), Source::QuickTimeLocal);
        } else if (is(box.type, "udta")) {
            const unsigned char *p = wholeBox(b, box, scratch, n);
            MemBytes m{p, n};
            Box child;
            // The pointer is tested first, as n may be set even when the box was not read whole.
            for (quint64 i = 0; p && i < n && boxAt(m, i, n, child); i = child.end) {
                const unsigned char *s = p + child.payload;
                const size_t size = size_t(child.end - child.payload);
                if (is(child.type, "meta"))
                    found.offer(quickTimeKeysDate(s, size), Source::QuickTimeLocal);
                else if (is(child.type, "XMP_"))
                    found.offer(xmpDate(reinterpret_cast<const char *>(s), size), Source::Xmp);
            }
        } else if (isUuid(box, CanonUuid)) {
            if (const unsigned char *p = wholeBox(b, box, scratch, n))
                found.offer(canonBoxDate(p, n), Source::Exif);
        }
    }
}

PictureDate bmffDate(FileBytes &b)
{
    quint64 size = b.fileSize();
    // With an unknown size the walk gets a limit no file reaches, and ends when a header can no
    // longer be read.
    if (size == 0)
        size = ~quint64(0) >> 1;
    Found found;
    std::vector<unsigned char> scratch;
    Box box;
    int step = 0;
    // Moving on by box.end skips the picture or film data unread; only the header of such a box is
    // looked at.
    for (quint64 at = 0; at < size && step < StepLimit && boxAt(b, at, size, box);
         at = box.end, ++step) {
        size_t n = 0;
        if (is(box.type, "meta")) {
            const unsigned char *p = wholeBox(b, box, scratch, n);
            if (p) {
                const Found f = heifMetaDate(b, p, n);
                found.offer(f.date, f.source);
            }
        } else if (is(box.type, "moov")) {
            movieDate(b, box, found);
        } else if (is(box.type, "Exif")) { // JPEG XL: a TIFF record behind its offset
            const unsigned char *p = b.view(
                box.payload, size_t(std::min<quint64>(box.end - box.payload, 4 + 64 + TiffLimit)),
                scratch, n);
            // The sum is made in 64 bits, since a count near 0xffffffff plus 4 would wrap in 32
            // and pass the test.
            if (n >= 4 && 4 + quint64(be32(p)) < n)
                found.offer(tiffRecordDate(p + 4 + be32(p), n - 4 - be32(p)), Source::Exif);
        } else if (is(box.type, "xml ") || isUuid(box, XmpUuid)) {
            if (const unsigned char *p = wholeBox(b, box, scratch, n))
                found.offer(xmpDate(reinterpret_cast<const char *>(p), n), Source::Xmp);
        }
        // Other dates let the walk go on, because a later box may hold an EXIF one.
        if (found.source == Source::Exif)
            break;
    }
    return found.result();
}

// "Mon Jan 02 15:04:05 2006" or "2006:01:02 15:04:05", as AVI cameras write IDIT.
QDate aviDay(const char *s, size_t n)
{
    const QDate written = writtenDay(s, n);
    if (written.isValid())
        return written;
    static constexpr std::string_view Months = "janfebmaraprmayjunjulaugsepoctnovdec";
    // The words are views into s, not copies, and are not terminated.
    std::string_view t(s, n), words[5];
    int count = 0;
    for (size_t pos = 0; count < 5;) {
        pos = t.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string_view::npos)
            break;
        const size_t end = std::min(t.find_first_of(" \t\r\n", pos), t.size());
        words[count++] = t.substr(pos, end - pos);
        pos = end;
    }
    // The sizes are checked here because three letters of the month and four digits of the year
    // are read below without further tests. The weekday and the time are not looked at.
    if (count < 5 || words[1].size() < 3 || words[4].size() < 4 || words[2].empty() ||
        words[2].size() > 2)
        return {};
    char month[3];
    // Setting this bit turns capitals into small letters, so "JAN" and "Jan" both match.
    for (int i = 0; i < 3; ++i)
        month[i] = char(words[1][size_t(i)] | 0x20);
    const size_t m = Months.find(std::string_view(month, 3));
    // A match must start on a multiple of three, or it straddles two names, as "anf" would at 1.
    // "mar" is found at 6, and 6 / 3 + 1 is month 3.
    if (m == std::string_view::npos || m % 3)
        return {};
    return validDay(digits(words[4].data(), 4), int(m / 3) + 1,
                    digits(words[2].data(), int(words[2].size())));
}

// The chunks of an AVI's header lists: IDIT, else INFO's ICRD.
void aviListDate(const unsigned char *p, size_t n, int depth, Found &found, QDate &created)
{
    size_t pos = 0;
    for (int step = 0; step < StepLimit && pos + 8 <= n; ++step) {
        const size_t size = le32(p + pos + 4);
        // The loop has checked that pos + 8 <= n, so the subtraction holds. A chunk that claims
        // more than is left ends the list.
        if (size > n - pos - 8)
            break;
        const char *s = reinterpret_cast<const char *>(p + pos + 8);
        // IDIT is offered at once, while ICRD goes into created: both count as Riff, where the
        // first offer wins, so an ICRD seen earlier would otherwise shut out the IDIT.
        if (is(p + pos, "IDIT"))
            found.offer(aviDay(s, size), Source::Riff);
        else if (is(p + pos, "ICRD") && !created.isValid())
            created = aviDay(s, size);
        else if (is(p + pos, "LIST") && size >= 4 && depth < 3)
            aviListDate(p + pos + 12, size - 4, depth + 1, found, created);
        pos += 8 + ((size + 1) & ~size_t(1));
    }
}

// RIFF: WebP's EXIF and XMP chunks, an AVI's header lists (never its frames).
PictureDate riffDate(FileBytes &b)
{
    // The caller has made sure of the 12 bytes this reads.
    const bool webp = is(b.head() + 8, "WEBP"), avi = is(b.head() + 8, "AVI ");
    if (!webp && !avi)
        return {};
    Found found;
    QDate created;
    std::vector<unsigned char> scratch;
    quint64 pos = 12;
    for (int step = 0; step < StepLimit; ++step) {
        unsigned char h[12];
        // Twelve bytes are asked for to see a list's type along with its header, but the eight of
        // the header are enough to go on.
        if (b.read(pos, h, sizeof h) < 8)
            break;
        const quint64 size = le32(h + 4);
        size_t n = 0;
        if (webp && is(h, "EXIF")) {
            const unsigned char *p =
                b.view(pos + 8, size_t(std::min<quint64>(size, TiffLimit + 6)), scratch, n);
            found.offer(tiffRecordDate(p, n), Source::Exif);
        } else if (webp && is(h, "XMP ") && size <= BlockLimit) {
            const unsigned char *p = b.view(pos + 8, size_t(size), scratch, n);
            found.offer(xmpDate(reinterpret_cast<const char *>(p), n), Source::Xmp);
        } else if (avi && is(h, "LIST") && size >= 4 && size <= BlockLimit &&
                   (is(h + 8, "hdrl") || is(h + 8, "INFO"))) {
            const unsigned char *p = b.view(pos + 12, size_t(size - 4), scratch, n);
            aviListDate(p, n, 0, found, created);
        }
        if (found.source == Source::Exif)
            break;
        // Chunks are padded to even, but the size leaves the padding out: 5 bytes of data move on
        // by 8 + 6. In 64 bits even the largest size cannot wrap.
        pos += 8 + ((size + 1) & ~quint64(1));
    }
    // Offered last, so that an IDIT found anywhere in the lists stays in place.
    found.offer(created, Source::Riff);
    return found.result();
}

// PNG: the eXIf chunk, else an XMP packet in iTXt, from the chunks before the pixels.
PictureDate pngDate(FileBytes &b)
{
    static constexpr char XmpKey[] = "XML:com.adobe.xmp";
    Found found;
    std::vector<unsigned char> scratch;
    quint64 pos = 8;
    for (int step = 0; step < StepLimit; ++step) {
        unsigned char h[8];
        // The dates behind the first pixel chunk are given up, which spares walking all of the
        // picture's data chunks.
        if (b.read(pos, h, 8) < 8 || is(h + 4, "IDAT") || is(h + 4, "IEND"))
            break;
        const quint64 size = be32(h);
        size_t n = 0;
        if (is(h + 4, "eXIf")) {
            const unsigned char *p =
                b.view(pos + 8, size_t(std::min<quint64>(size, TiffLimit + 6)), scratch, n);
            found.offer(tiffRecordDate(p, n), Source::Exif);
        } else if (is(h + 4, "iTXt") && size > sizeof XmpKey + 4 && size <= BlockLimit) {
            const unsigned char *p = b.view(pos + 8, size_t(size), scratch, n);
            // keyword, NUL, compression flag and method, language, NUL, translation, NUL, text
            if (n == size && is(p, XmpKey, sizeof XmpKey) && p[sizeof XmpKey] == 0) {
                // The array's size includes the keyword's NUL: 18 bytes, then the flag and the
                // method, so the language starts at 20.
                const std::string_view rest(reinterpret_cast<const char *>(p) + sizeof XmpKey + 2,
                                            n - sizeof XmpKey - 2);
                const size_t language = rest.find('\0');
                // Two more NULs have to be found, behind the language and behind the translated
                // keyword; both texts may be empty. If the first is missing, npos is carried on
                // and the chunk is passed over.
                const size_t translated =
                    language == std::string_view::npos ? language : rest.find('\0', language + 1);
                if (translated != std::string_view::npos)
                    found.offer(xmpDate(rest.data() + translated + 1, rest.size() - translated - 1),
                                Source::Xmp);
            }
        }
        if (found.source == Source::Exif)
            break;
        // The length counts the data alone; length field, type and checksum add 4 bytes each.
        pos += 12 + size;
    }
    return found.result();
}

// MPEG transport streams (AVCHD's MTS/M2TS): the camera's date ("MDPM") in the video's first
// SEI, searched in each stream's payload as the packets carry it.
PictureDate transportStreamDate(FileBytes &b, size_t stride, size_t skip)
{
    static constexpr unsigned char Mdpm[] = {'M', 'D', 'P', 'M'};
    std::vector<unsigned char> scratch;
    size_t n = 0;
    // The first 256 KiB are all that is searched; a shorter file gives a smaller n.
    const unsigned char *p = b.view(0, 256 << 10, scratch, n);
    // Packets of several streams are mixed in the file, so each stream's payload is gathered on
    // its own: the record may be split over two of its packets, with others between them.
    struct Stream
    {
        quint32 pid;
        std::vector<unsigned char> bytes;
        int zeros = 0; // zero bytes just before, for the stream's escapes
    };
    std::vector<Stream> streams;
    for (size_t at = skip; at + 188 <= n; at += stride) {
        const unsigned char *k = p + at;
        // Each packet starts with 0x47. Once it is missing the packets are out of step, and only
        // what was gathered before is searched.
        if (k[0] != 0x47)
            break;
        // The stream's number is 13 bits: 0x50 0x11 gives 0x1011, as the top three bits are flags.
        const quint32 pid = (quint32(k[1]) & 0x1f) << 8 | k[2];
        const unsigned control = (k[3] >> 4) & 3;
        size_t start = 4;
        // Bit 2 says that an adaptation field comes before the payload: one length byte, then that
        // many bytes. Bit 1 says that there is a payload at all.
        if (control & 2)
            start += 1 + size_t(k[4]);
        // Numbers under 0x20 are kept for tables and 0x1fff marks filler packets, so neither can
        // carry the video.
        if (!(control & 1) || start >= 188 || pid < 0x20 || pid == 0x1fff)
            continue;
        auto s = std::find_if(streams.begin(), streams.end(),
                              [pid](const Stream &x) { return x.pid == pid; });
        if (s == streams.end()) {
            if (streams.size() >= 8)
                continue;
            // Taken from the return value because the insertion may move the vector's elements.
            s = streams.insert(streams.end(), Stream{pid, {}, 0});
        }
        // The H.264 stream's escapes (00 00 03) come out as they go in.
        for (size_t i = start; i < 188; ++i) {
            // 00 00 03 01 is stored as 00 00 01. The count of zeros lives in the stream, since an
            // escape may begin in one packet and end in the next.
            if (k[i] == 3 && s->zeros >= 2) {
                s->zeros = 0;
                continue;
            }
            s->zeros = k[i] == 0 ? s->zeros + 1 : 0;
            s->bytes.push_back(k[i]);
        }
    }
    for (const Stream &s : streams) {
        const auto &v = s.bytes;
        for (auto it = std::search(v.begin(), v.end(), std::begin(Mdpm), std::end(Mdpm));
             it != v.end(); it = std::search(it + 1, v.end(), std::begin(Mdpm), std::end(Mdpm))) {
            size_t at = size_t(it - v.begin()) + 4;
            if (at >= v.size())
                break;
            // The tag is followed by the number of entries, each five bytes: an id and four bytes
            // of data. The loop also stops at the end of what was gathered.
            const size_t entries = v[at++];
            // Negative means not seen; the year, month and day come from two separate entries, and
            // both are needed.
            int year[3] = {-1, -1, -1}, day = -1;
            for (size_t e = 0; e < entries && at + 5 <= v.size(); ++e, at += 5) {
                if (v[at] == 0x18) { // time zone, year (two BCD bytes), month
                    // The byte at 1 is the time zone and is left out. An entry 18 .. 20 21 03 with
                    // an entry 19 04 makes 4 March 2021.
                    year[0] = v[at + 2];
                    year[1] = v[at + 3];
                    year[2] = v[at + 4];
                } else if (v[at] == 0x19) { // day, hours, minutes, seconds
                    day = v[at + 1];
                }
            }
            if (year[0] >= 0 && day >= 0) {
                const QDate d =
                    bcdDay(unsigned(year[0]), unsigned(year[1]), unsigned(year[2]), unsigned(day));
                // An invalid date lets the search go on to the next "MDPM", which may also be a
                // chance match in the video data.
                if (d.isValid())
                    return {d, Source::Avchd};
            }
        }
    }
    return {};
}

// An EXIF record anywhere in the first bytes of a file of no known kind.
PictureDate looseExifDate(FileBytes &b)
{
    const std::string_view head(reinterpret_cast<const char *>(b.head()), b.headSize());
    int tries = 0;
    // The length 6 is given because a view made from the literal alone would end at its first NUL.
    // Chance matches are possible, so later places are tried too, up to eight.
    for (size_t at = head.find(std::string_view("Exif\0\0", 6));
         at != std::string_view::npos && ++tries <= 8;
         at = head.find(std::string_view("Exif\0\0", 6), at + 1)) {
        size_t n = 0;
        std::vector<unsigned char> scratch;
        // The view may reach past the first bytes into the file, so a record that begins near
        // their end is still read as far as the limit allows.
        const unsigned char *p = b.view(at, TiffLimit + 6, scratch, n);
        const QDate d = tiffRecordDate(p, n);
        if (d.isValid())
            return {d, Source::Exif};
    }
    return {};
}

// XMP as text (a sidecar file): the packet's first bytes say so.
bool looksLikeXmp(const std::string_view head)
{
    const std::string_view start = head.substr(0, 512);
    return start.find("<x:xmpmeta") != std::string_view::npos ||
           start.find("<?xpacket") != std::string_view::npos ||
           start.find("<rdf:RDF") != std::string_view::npos;
}

bool isBmff(const unsigned char *p, size_t n)
{
    if (n < 12)
        return false;
    // JPEG XL's container starts with a signature box of its own, a fixed 12 bytes.
    if (is(p, "\0\0\0\x0cJXL \r\n\x87\n", 12))
        return true;
    // The type follows the four bytes of size. Files without a leading "ftyp" are taken as well,
    // since older QuickTime files start with one of the other boxes.
    for (const char *type : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"})
        if (is(p + 4, type))
            return true;
    return false;
}

} // namespace

QDate xmpDate(const char *text, size_t size)
{
    // Attribute (name="value") and element (<name>value</name>) forms alike.
    const std::string_view xmp(text, text ? size : 0);
    // The names are in order of preference: each is looked for in the whole packet before the
    // next, so their order in the text does not matter.
    for (const std::string_view name :
         {std::string_view("exif:DateTimeOriginal"), std::string_view("photoshop:DateCreated"),
          std::string_view("xmp:CreateDate"), std::string_view("exif:DateTimeDigitized")}) {
        for (size_t at = xmp.find(name); at != std::string_view::npos;
             at = xmp.find(name, at + 1)) {
            size_t v = at + name.size();
            while (v < xmp.size() && (xmp[v] == ' ' || xmp[v] == '='))
                ++v;
            // The name must be followed by a quote or ">" at this point, so a longer name that
            // merely starts like this one is passed over.
            if (v >= xmp.size() || (xmp[v] != '"' && xmp[v] != '\'' && xmp[v] != '>'))
                continue;
            // In xmp:CreateDate="2021-03-04T10:00" v stands on the quote, and the ten characters
            // behind it are the day. Near the end of the text the value is shorter, and
            // writtenDay() refuses it.
            const std::string_view value = xmp.substr(v + 1, 10);
            const QDate d = writtenDay(value.data(), value.size());
            if (d.isValid())
                return d;
        }
    }
    return {};
}

FileBytes::FileBytes(FileHead &head) : m_file(head)
{
    // Read once, up front. A count under HeadSize means that the file ends there, which read() and
    // view() rely on to answer without going to the file.
    m_got = head.read(0, m_first, HeadSize);
}

size_t FileBytes::read(quint64 offset, unsigned char *out, size_t n)
{
    // Written with a subtraction so that a huge offset from a damaged file cannot overflow the
    // sum. The first test must come first to keep it from wrapping.
    const bool inHead = offset <= m_got && n <= m_got - offset;
    // Either all of the range is in the first bytes, or the file is so short that they are all
    // there is, and the count is cut to what is left.
    if (inHead || (offset < m_got && m_got < HeadSize)) {
        n = std::min<size_t>(n, m_got - size_t(offset));
        std::memcpy(out, m_first + offset, n);
        return n;
    }
    if (offset >= m_got && m_got < HeadSize)
        return 0; // past the end of a short file
    // A range that crosses the end of the first bytes is read from the file as a whole, not pieced
    // together.
    return m_file.read(offset, out, n);
}

const unsigned char *FileBytes::view(quint64 offset, size_t n, std::vector<unsigned char> &scratch,
                                     size_t &size)
{
    // Same rule as in read(), but without a copy: the pointer leads into the first bytes and lasts
    // as long as this object. Size may come back smaller than n, so callers must go by size.
    const bool inHead = offset <= m_got && n <= m_got - offset;
    if (inHead || (offset <= m_got && m_got < HeadSize)) {
        size = std::min<size_t>(n, m_got - size_t(offset));
        return m_first + offset;
    }
    // The buffer is made before the size of the file is known, so callers cap n first. A pointer
    // from an earlier view through the same scratch is no longer valid after this.
    scratch.resize(n);
    size = read(offset, scratch.data(), n);
    return scratch.data();
}

quint64 FileBytes::fileSize()
{
    if (!m_sized) {
        // Set before the call, so a failure is remembered as 0 and not tried again. Callers take 0
        // as unknown.
        m_sized = true;
        if (!m_file.size(m_size))
            m_size = 0;
    }
    return m_size;
}

PictureDate embeddedDate(FileBytes &b)
{
    const unsigned char *p = b.head();
    const size_t n = b.headSize();
    // The four- and eight-byte signatures below are compared without a length test of their own;
    // the longer ones bring theirs.
    if (n < 8)
        return {};
    // The first kind that matches gives the answer, even an empty one; only an X3F without a date
    // goes on to the later tests.
    if (p[0] == 0xff && p[1] == 0xd8)
        return jpegDate(b, 0);
    if (findExifBlock(p, n).kind == ExifBlock::Tiff)
        return tiffDate(b);
    if (isBmff(p, n))
        return bmffDate(b);
    if (n >= 12 && is(p, "RIFF"))
        return riffDate(b);
    if (is(p, "\x89PNG\r\n\x1a\n", 8))
        return pngDate(b);
    if (n >= 92 && is(p, "FUJIFILMCCD-RAW ", 16))
        return rafDate(b);
    if (is(p, "\0MRM"))
        return mrwDate(b);
    if (n >= 14 && is(p, "II", 2) && is(p + 6, "HEAPCCDR", 8))
        return crwDate(b);
    if (n >= 0x21 + 20 && is(p + 0x19, "ARECOYK", 7))
        return kyoceraDate(b);
    if (is(p, "FOVb")) {
        // Earlier models have the property list, later ones an EXIF record near the start, which
        // looseExifDate() at the end can still find.
        const PictureDate d = x3fDate(b);
        if (d.taken())
            return d;
    }
    // One 0x47 proves little, so the next packet's is tested too: 188 bytes on, or with four bytes
    // before each packet at 4 and 4 + 192 = 196.
    if (n >= 189 && p[0] == 0x47 && p[188] == 0x47)
        return transportStreamDate(b, 188, 0);
    if (n >= 197 && p[4] == 0x47 && p[196] == 0x47)
        return transportStreamDate(b, 192, 4);
    const std::string_view head(reinterpret_cast<const char *>(p), n);
    if (looksLikeXmp(head)) {
        std::vector<unsigned char> scratch;
        size_t got = 0;
        // The text is read again up to the larger limit, as a sidecar's date may lie beyond the
        // first bytes.
        const unsigned char *text = b.view(0, BlockLimit, scratch, got);
        const QDate d = xmpDate(reinterpret_cast<const char *>(text), got);
        return {d, d.isValid() ? Source::Xmp : Source::None};
    }
    return looseExifDate(b);
}
