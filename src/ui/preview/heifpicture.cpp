// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/heifpicture.h"

#include <QImage>
#include <QString>

#include <libheif/heif.h>

#include <memory>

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

void decodeHeif(const uchar *data, qint64 size, QSize box, DecodedPicture *out)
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
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image *decoded = nullptr;
    e = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr);
    Image image(decoded);
    if (e.code != heif_error_Ok) {
        out->error = sentenceFor(e, out->format);
        return;
    }
    int stride = 0;
    const uint8_t *pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || w <= 0 || h <= 0) {
        out->error = QStringLiteral("This picture is damaged and cannot be shown.");
        return;
    }
    // A view of libheif's pixels: scaling (or the copy when it fits) makes the image its own.
    const QImage view(pixels, w, h, stride,
                      alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (box.isValid() && (w > box.width() || h > box.height()))
        out->image = view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        out->image = view.copy();
    if (out->image.isNull())
        out->error = QStringLiteral("This picture is too large to be shown.");
    out->fullSize = QSize(w, h);
}
