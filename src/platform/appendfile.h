// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// A file written at its end only, through the system's own calls (a journal of runs): every
// failure comes back as the system's code, so that errorText() of it gives the system's own
// words for it (on Windows those of the very Win32 error), never a toolkit's guess. Others may
// read the file and append to it meanwhile (another window undoing a run).
class AppendFile
{
public:
    enum class Open
    {
        New,      // made here; EEXIST when the name is taken
        Existing, // written after everything it holds
    };

    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // 0 or an errno value.
    int open(const std::filesystem::path &p, Open how);
    bool isOpen() const { return m_handle != Closed; }
    void close();

    // Writes all of data after what this wrote before; 0 or an errno value (ENOSPC for a
    // write that takes nothing more). What a failed write got to write is cut off again, so
    // that the next write puts the whole at the same place.
    int write(const char *data, std::size_t size);
    // Where the next write goes.
    std::int64_t end() const { return m_end; }
    // The file's length now, what others appended included; -1 when it cannot be had.
    std::int64_t size() const;

private:
    static constexpr std::intptr_t Closed = -1;
    std::intptr_t m_handle = Closed; // a descriptor, or a Windows handle
    std::int64_t m_end = 0;
};
