// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "fileday.h"

#include <filesystem>
#include <vector>

struct FileRow;
class RunMonitor;

// The day each row's picture was taken, read from its file in folder on a few worker threads
// (threads 0: one per core, at most eight), each file's first bytes only. monitor's position
// counts the files read; its cancel request stops every thread after the file in hand, and
// the answer is then empty. Otherwise one day per row, in row order.
std::vector<FileDay> readDays(const std::filesystem::path &folder, const std::vector<FileRow> &rows,
                              RunMonitor &monitor, int threads = 0);
