// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>

// A picture as the preview shows it: decoded at the size it is shown at, with what the
// preview tells about the file.
struct DecodedPicture
{
    QImage image;      // null when there is nothing to show
    QSize fullSize;    // the picture's own size in pixels, upright; invalid when unknown
    qint64 bytes = -1; // the file's size; -1 when it could not be opened
    QByteArray format; // "jpeg", "png", ... as the content says, whatever the name's ending
    QString error;     // why nothing is shown, as a sentence for the user; empty with an image
};

// Reads a file and decodes it to fit box (never enlarged), letting the format's reader scale
// while it decodes, so a 50-megapixel JPEG costs about what its shown size does. Any thread.
DecodedPicture decodePicture(const std::filesystem::path &file, QSize box);

// The formats decodePicture reads, for the user: "BMP, GIF, JPEG, PNG, ...".
QString readablePictureFormats();
