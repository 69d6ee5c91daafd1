// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>
#include <functional>

// A picture as the preview shows it: decoded at the size it is shown at, with what the
// preview tells about the file.
struct DecodedPicture
{
    QImage image;      // null when there is nothing to show
    QSize fullSize;    // the picture's own size in pixels, upright; invalid when unknown
    qint64 bytes = -1; // the file's size; -1 when it could not be opened
    QByteArray format; // "jpeg", "png", "heic", "mp4", ... as the content says; a raw file's
                       // maker's ending ("nef")
    bool embeddedPreview = false; // a raw file: image is the camera's own preview, fullSize its
                                  // size
    bool thumbnail = false; // image is the file's own thumbnail, enlarged to the box; fullSize is
                            // the picture's, which is still being decoded
    QString error;          // why nothing is shown, as a sentence for the user; empty with an image
};

// Reads a file and decodes it to fit box (never enlarged), letting the format's reader scale
// while it decodes, so a 50-megapixel JPEG costs about what its shown size does. HEIC and AVIF
// go through libheif, a raw file shows the JPEG its camera embedded (LibRaw finds it), and a
// video gets a sentence with what its header says (length, frame size). A JPEG cut short says
// so instead of showing the grey its decoder fills in. Any thread.
// A HEIF picture that carries a thumbnail hands it to early (when given) before the whole
// picture is decoded, so that something shows at once.
DecodedPicture decodePicture(const std::filesystem::path &file, QSize box,
                             const std::function<void(const DecodedPicture &)> &early = {});

// The formats decodePicture reads, for the user: "BMP, GIF, JPEG, PNG, ...".
QString readablePictureFormats();
