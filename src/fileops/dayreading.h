// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "fileday.h"

#include <filesystem>
#include <vector>

struct FileRow;
class RunMonitor;

// The day each row's picture was taken, read from its file in folder on a few worker threads
// (threads 0: one per core, at most eight), each file's first bytes only and the blocks they
// point to; then shared within pairs (shareDaysInPairs). monitor's position
// counts the files read; its cancel request stops every thread after the file in hand, and
// the answer is then empty. Otherwise one day per row, in row order.
std::vector<FileDay> readDays(const std::filesystem::path &folder, const std::vector<FileRow> &rows,
                              RunMonitor &monitor, int threads = 0);

// Files of one name before the extension (IMG_1.CR2, IMG_1.JPG, IMG_1.xmp, IMG_1.CR2.xmp;
// letter case aside) get one day: the strongest of theirs, a file's EXIF before XMP, IPTC,
// a movie's dates and a sidecar's. Days that were weaker are marked as from the pair.
void shareDaysInPairs(const std::vector<FileRow> &rows, std::vector<FileDay> &days);
