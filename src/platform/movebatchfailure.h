// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <filesystem>

// Why a rename of from to target failed with err, in words: the disk refusing the name gets
// words of its own. Each platform's move batch defines it.
QString moveFailed(int err, const std::filesystem::path &from, const std::filesystem::path &target,
                   bool copying);
// Why a copy failed with err, in words: a full disk and a file too large for it get words of
// their own.
QString copyFailed(int err);
