// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/heifpicture.h"

#include <QImage>
#include <QString>
#include <QThread>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

template <typename T, void (*Free)(T *)> struct Freer
{
    void operator()(T *p) const { Free(p); }
};
using Context = std::unique_ptr<heif_context, Freer<heif_context, heif_context_free>>;
using Handle =
    std::unique_ptr<heif_image_handle, Freer<const heif_image_handle, heif_image_handle_release>>;
using Image = std::unique_ptr<heif_image, Freer<const heif_image, heif_image_release>>;

QString sentenceFor(const heif_error &e, const QByteArray &format)
{
    const QString what = QString::fromUtf8(e.message ? e.message : "");
    if (e.code == heif_error_Invalid_input && e.subcode == heif_suberror_End_of_data)
        return QStringLiteral("This file is cut short: the picture is incomplete.");
    if (e.code == heif_error_Unsupported_feature || e.code == heif_error_Unsupported_filetype)
        return QStringLiteral("This %1 picture uses a feature Frondel cannot show (%2).")
            .arg(QString::fromLatin1(format).toUpper(), what);
    if (e.code == heif_error_Memory_allocation_error)
        return QStringLiteral("This picture cannot be shown (%1).").arg(what);
    return QStringLiteral("This picture is damaged or cut short and cannot be shown (%1).")
        .arg(what);
}

// Decodes handle's picture to RGB(A) and scales it to fit box (never enlarged);
// size gets the size libheif decoded, and stays invalid when there are no pixels to show.
QImage decodeHandle(heif_image_handle *handle, QSize box, heif_error *error, QSize *size)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    heif_image *decoded = nullptr;
    *error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                               nullptr);
    Image image(decoded);
    if (error->code != heif_error_Ok)
        return {};
    int stride = 0;
    const uint8_t *pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || w <= 0 || h <= 0)
        return {};
    *size = QSize(w, h);
    // A view of libheif's pixels: scaling (or the copy when it fits) makes the image its own.
    const QImage view(pixels, w, h, stride,
                      alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (box.isValid() && (w > box.width() || h > box.height()))
        return view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return view.copy();
}

// The picture's own thumbnail (the largest one, when there are several) enlarged to fit box,
// as early shows it; nothing when there is none or it cannot be decoded.
void sendThumbnail(heif_image_handle *primary, QSize box, const DecodedPicture &out,
                   const std::function<void(const DecodedPicture &)> &early)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (const heif_item_id id : ids) {
        heif_image_handle *raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok)
            continue;
        Handle h(raw);
        if (!best || heif_image_handle_get_width(h.get()) > heif_image_handle_get_width(best.get()))
            best = std::move(h);
    }
    if (!best)
        return;
    // A "thumbnail" as large as the picture saves nothing, and one not turned as the picture
    // is would show it wrong.
    const QSize size(heif_image_handle_get_width(best.get()),
                     heif_image_handle_get_height(best.get()));
    if (size.isEmpty() || size.width() >= out.fullSize.width() ||
        (size.width() > size.height()) != (out.fullSize.width() > out.fullSize.height()))
        return;
    heif_error e{};
    QSize decoded;
    const QImage image = decodeHandle(best.get(), box, &e, &decoded);
    if (image.isNull())
        return;
    DecodedPicture thumb = out;
    thumb.thumbnail = true;
    // Shown at the size the picture will have, so that the window does not jump.
    const QSize shown = box.isValid()
                            ? out.fullSize.scaled(box, Qt::KeepAspectRatio).boundedTo(out.fullSize)
                            : image.size();
    thumb.image = image.size() == shown
                      ? image
                      : image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    early(thumb);
}

} // namespace

QByteArray heifFormat(const QByteArray &head)
{
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return {};
    const quint32 boxSize = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16) |
                            (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
    // The major brand, then the compatible ones as far as the box and the bytes at hand go.
    QList<QByteArray> brands{head.mid(8, 4)};
    for (qint64 at = 16; at + 4 <= std::min<qint64>(boxSize, head.size()); at += 4)
        brands << head.mid(at, 4);
    for (const QByteArray &b : brands) {
        if (b == "avif" || b == "avis")
            return "avif";
        if (b == "heic" || b == "heix" || b == "heim" || b == "heis" || b == "hevc" || b == "hevx")
            return "heic";
    }
    // A still picture of another coding: libheif says whether it can decode it.
    if (brands.front() == "mif1" || brands.front() == "msf1")
        return "heif";
    return {};
}

void decodeHeif(const uchar *data, qint64 size, QSize box, DecodedPicture *out,
                const std::function<void(const DecodedPicture &)> &early)
{
    // Once per process; libheif counts its users, and this one stays.
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;

    if (out->format == "avif" && !heif_have_decoder_for_format(heif_compression_AV1)) {
        out->error = QStringLiteral("AVIF pictures cannot be shown here: this build of Frondel "
                                    "has no AV1 decoder.");
        return;
    }
    Context ctx(heif_context_alloc());
    // A phone's picture is a grid of tiles: one tile per core at a time. (libheif 1.15 gives
    // each tile's HEVC decoder one thread of its own and no way to change that.)
    heif_context_set_max_decoding_threads(ctx.get(), std::max(1, QThread::idealThreadCount()));
    heif_error e =
        heif_context_read_from_memory_without_copy(ctx.get(), data, size_t(size), nullptr);
    if (e.code != heif_error_Ok) {
        out->error = sentenceFor(e, out->format);
        return;
    }
    heif_image_handle *raw = nullptr;
    e = heif_context_get_primary_image_handle(ctx.get(), &raw);
    Handle handle(raw);
    if (e.code != heif_error_Ok) {
        out->error = sentenceFor(e, out->format);
        return;
    }
    // The size as shown: libheif turns and mirrors as the file says.
    out->fullSize = QSize(heif_image_handle_get_width(handle.get()),
                          heif_image_handle_get_height(handle.get()));
    if (early)
        sendThumbnail(handle.get(), box, *out, early);
    QSize decoded;
    out->image = decodeHandle(handle.get(), box, &e, &decoded);
    if (e.code != heif_error_Ok) {
        out->error = sentenceFor(e, out->format);
        return;
    }
    if (!decoded.isValid()) {
        out->error = QStringLiteral("This picture is damaged and cannot be shown.");
        return;
    }
    out->fullSize = decoded;
    if (out->image.isNull())
        out->error = QStringLiteral("This picture is too large to be shown.");
}
