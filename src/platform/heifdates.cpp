// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// HEIF and AVIF through libheif: it walks the boxes and finds the picture's Exif and XMP items,
// asking for the bytes it needs; they come from the first bytes already read or from the file,
// never the whole file. libexif reads the EXIF record as for every other format.

#include "mediadates.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using Source = PictureDate::Source;

// No metadata item is read past this; a date never needs more.
constexpr size_t ItemLimit = 1 << 20;

// The file as a library reads it: often a few bytes at a time, so past the first bytes a small
// window is kept instead of one read of the file per field.
class Cursor
{
public:
    explicit Cursor(FileBytes &bytes) : m_bytes(bytes), m_size(bytes.fileSize()) {}
    quint64 size() const { return m_size; }
    quint64 position() const { return m_pos; }
    bool seek(quint64 to)
    {
        if (to > m_size)
            return false;
        m_pos = to;
        return true;
    }
    // Up to n bytes from the position on; the count read.
    size_t read(void *out, size_t n)
    {
        n = size_t(std::min<quint64>(n, m_size - m_pos));
        auto *to = static_cast<unsigned char *>(out);
        size_t got = 0;
        if (m_pos + n <= m_bytes.headSize()) {
            std::memcpy(to, m_bytes.head() + m_pos, n);
            got = n;
        } else if (n >= Window) {
            got = m_bytes.read(m_pos, to, n);
        } else {
            if (m_pos < m_windowAt || m_pos + n > m_windowAt + m_windowSize) {
                m_windowAt = m_pos;
                m_windowSize = m_bytes.read(m_pos, m_window, Window);
            }
            got = size_t(std::min<quint64>(n, m_windowAt + m_windowSize - m_pos));
            std::memcpy(to, m_window + (m_pos - m_windowAt), got);
        }
        m_pos += got;
        return got;
    }

private:
    static constexpr size_t Window = 4096;
    FileBytes &m_bytes;
    quint64 m_size;
    quint64 m_pos = 0;
    unsigned char m_window[Window];
    quint64 m_windowAt = 0;
    size_t m_windowSize = 0;
};

template <typename T, void (*Free)(T *)> struct Freer
{
    void operator()(T *p) const { Free(p); }
};
using HeifContext = std::unique_ptr<heif_context, Freer<heif_context, heif_context_free>>;
using HeifHandle =
    std::unique_ptr<heif_image_handle, Freer<const heif_image_handle, heif_image_handle_release>>;

const heif_reader &heifReader()
{
    static const heif_reader reader = [] {
        heif_reader r{};
        r.reader_api_version = 1;
        r.get_position = [](void *c) { return int64_t(static_cast<Cursor *>(c)->position()); };
        r.read = [](void *out, size_t n, void *c) {
            return static_cast<Cursor *>(c)->read(out, n) == n ? 0 : 1;
        };
        r.seek = [](int64_t to, void *c) {
            return to >= 0 && static_cast<Cursor *>(c)->seek(quint64(to)) ? 0 : 1;
        };
        r.wait_for_file_size = [](int64_t to, void *c) {
            return to >= 0 && quint64(to) <= static_cast<Cursor *>(c)->size()
                       ? heif_reader_grow_status_size_reached
                       : heif_reader_grow_status_size_beyond_eof;
        };
        return r;
    }();
    return reader;
}

// One metadata item of a picture: its bytes, empty when it is too long or cannot be read.
std::vector<unsigned char> heifItem(const heif_image_handle *image, heif_item_id id)
{
    std::vector<unsigned char> out(heif_image_handle_get_metadata_size(image, id));
    if (out.size() > ItemLimit ||
        heif_image_handle_get_metadata(image, id, out.data()).code != heif_error_Ok)
        out.clear();
    return out;
}

// The EXIF date of a picture, else its XMP date.
PictureDate heifImageDate(const heif_image_handle *image)
{
    heif_item_id ids[16];
    QDate xmp;
    const int exifCount = heif_image_handle_get_list_of_metadata_block_IDs(image, "Exif", ids, 16);
    for (int i = 0; i < exifCount; ++i) {
        // A TIFF record behind the count of bytes that precede it.
        const std::vector<unsigned char> item = heifItem(image, ids[i]);
        if (item.size() < 4)
            continue;
        const quint64 skip = 4 + (quint64(item[0]) << 24 | item[1] << 16 | item[2] << 8 | item[3]);
        if (skip < item.size()) {
            const QDate d = tiffRecordDate(item.data() + skip, item.size() - size_t(skip));
            if (d.isValid())
                return {d, Source::Exif};
        }
    }
    const int mimeCount = heif_image_handle_get_list_of_metadata_block_IDs(image, "mime", ids, 16);
    for (int i = 0; i < mimeCount && !xmp.isValid(); ++i) {
        const char *type = heif_image_handle_get_metadata_content_type(image, ids[i]);
        if (!type || std::string_view(type) != "application/rdf+xml")
            continue;
        const std::vector<unsigned char> item = heifItem(image, ids[i]);
        xmp = xmpDate(reinterpret_cast<const char *>(item.data()), item.size());
    }
    return {xmp, xmp.isValid() ? Source::Xmp : Source::None};
}

} // namespace

bool isHeif(const unsigned char *head, size_t size)
{
    // libheif's own judgement: HEIC, HEIF and AVIF brands, not CR3's, MP4's or JPEG XL's.
    const heif_filetype_result r = heif_check_filetype(head, int(std::min<size_t>(size, 1024)));
    return r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported;
}

PictureDate heifDate(FileBytes &bytes)
{
    Cursor cursor(bytes);
    if (cursor.size() == 0)
        return {};
    HeifContext context(heif_context_alloc());
    if (!context ||
        heif_context_read_from_reader(context.get(), &heifReader(), &cursor, nullptr).code !=
            heif_error_Ok)
        return {};
    // The primary picture's items first, then those of the file's other pictures.
    heif_item_id primary = 0;
    heif_context_get_primary_image_ID(context.get(), &primary);
    std::vector<heif_item_id> images(
        size_t(std::max(0, heif_context_get_number_of_top_level_images(context.get()))));
    images.resize(size_t(heif_context_get_list_of_top_level_image_IDs(context.get(), images.data(),
                                                                      int(images.size()))));
    std::stable_partition(images.begin(), images.end(),
                          [primary](heif_item_id id) { return id == primary; });
    PictureDate found;
    for (const heif_item_id id : images) {
        heif_image_handle *raw = nullptr;
        if (heif_context_get_image_handle(context.get(), id, &raw).code != heif_error_Ok)
            continue;
        const HeifHandle image(raw);
        const PictureDate d = heifImageDate(image.get());
        if (d.source == Source::Exif)
            return d;
        if (!found.taken())
            found = d;
    }
    return found;
}
