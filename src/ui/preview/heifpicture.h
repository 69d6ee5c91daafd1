// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "preview/picturedecoder.h"

#include <QByteArray>
#include <QSize>

#include <functional>

// "heic" or "avif" when a file's first bytes (its ftyp box) name a HEIF picture; empty
// otherwise (a video or a Canon CR3 shares the box format).
QByteArray heifFormat(const QByteArray &head);

// Decodes the primary picture of the HEIF file in data (the whole file, size bytes), turned
// as the file says, scaled to fit box; fills out's image, fullSize or error. When the picture
// carries a thumbnail and early is given, early first gets a copy of out with the thumbnail
// enlarged to fit box. A grid picture's tiles are decoded on as many threads as the machine
// has. Any thread.
void decodeHeif(const uchar *data, qint64 size, QSize box, DecodedPicture *out,
                const std::function<void(const DecodedPicture &)> &early = {});
