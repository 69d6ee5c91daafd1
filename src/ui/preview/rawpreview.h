// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <filesystem>

// Whether a file is a camera's raw picture: by the maker's name ending (TIFF-based raws look
// like any TIFF inside) or by the signature of the formats that have one.
bool looksRaw(const std::filesystem::path &file, const QByteArray &head);

// The picture a camera embedded in its raw file, found by LibRaw: a JPEG as stored, or the
// few cameras' plain RGB bitmap; with the turn the raw file records (0, 90, 180 or 270
// degrees clockwise) for a JPEG that carries none of its own.
struct EmbeddedPreview
{
    QByteArray jpeg;
    QImage bitmap;
    int turn = 0;
    bool isRaw = false; // LibRaw took the file for a raw one
    QString error;      // why there is no preview, as a sentence; empty with one
};

// data is the whole file (size bytes). Any thread.
EmbeddedPreview readEmbeddedPreview(const uchar *data, qint64 size);
