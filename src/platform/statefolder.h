// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <cstdint>
#include <filesystem>

// The per-user folder for what the program keeps between starts (the journals of its runs):
// $XDG_STATE_HOME/frondel (by default ~/.local/state/frondel) on Linux, %LOCALAPPDATA%\Frondel
// on Windows. Not made here; empty when neither the variable nor a home folder is known.
std::filesystem::path runStateFolder();

// A lock on a file of the state folder that the system itself drops when its holder ends,
// however it ends: a killed program leaves no live lock behind, even when a later start gets
// its process number again (Wine hands numbers out again at once, and so do containers). An
// open file locked with flock() on Linux; a file opened without sharing on Windows. The file
// stays when the lock goes; what it holds does not matter.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock on the file at p, made when missing; false when another holder (in this
    // process or another) has it, or the file cannot be made.
    bool tryLock(const std::filesystem::path &p);
    bool locked() const { return m_handle != Closed; }
    void unlock();
    // Whether a holder that is still running has the lock on p; false when nothing is at p.
    static bool isLocked(const std::filesystem::path &p);

private:
    static constexpr std::intptr_t Closed = -1;
    std::intptr_t m_handle = Closed; // a descriptor, or a Windows handle
};
