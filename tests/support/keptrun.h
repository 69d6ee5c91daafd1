// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// A whole run of many moves kept in a state folder, written through the journal's own writer
// in a moment: no file lies behind it, so that a start that reads it costs only the reading.
// Its moves took files from folder into folder/x; neither exists.

#include "filesystem.h"
#include "journalfile.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing {

// False with the reason when the journal cannot be written.
inline bool writeKeptRun(const std::filesystem::path &state, const std::filesystem::path &folder,
                         std::size_t moves, QString *error)
{
    JournalFile file;
    if (!file.create(realFileSystem(), state, error))
        return false;
    file.append('S', JournalFile::Writer().i64(0).path(folder).data());
    file.append('F', JournalFile::Writer().u8(1).path(folder / "x").data());
    for (std::size_t i = 0; i < moves; ++i) {
        const std::string name = "x" + std::to_string(i) + ".jpg";
        file.append('M', JournalFile::Writer()
                             .u32(0)
                             .path(name)
                             .bytes(name.data(), qsizetype(name.size()))
                             .i64(-1)
                             .i64(0)
                             .data());
    }
    file.append('E', JournalFile::Writer().u32(std::uint32_t(moves)).data());
    return file.sync(error);
}

} // namespace testing
