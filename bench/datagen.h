// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A folder of picture names as they pile up in a download folder: camera and phone dumps,
// numbered series under words in every letter case, names with blanks, a few names in other
// scripts and in a legacy 8-bit encoding, and a few thousand one-off names. The same seed
// always gives the same names and contents.

struct GenFile
{
    std::string name; // native bytes
    std::uint32_t size = 0;
};

struct GenSet
{
    std::vector<GenFile> files;
    std::vector<std::string> singleKeys;    // name prefixes of the one-off names
    std::vector<std::string> groupPrefixes; // prefixes of the numbered series
};

// About `count` files: series of 2 to 200 files and roughly `singles` one-off names.
GenSet generateSource(std::size_t count, std::size_t singles, std::uint64_t seed);

struct GenFolder
{
    std::string name;
    std::vector<GenFile> files;
};

// `count` destination group folders left by earlier runs: some named like the source's
// one-off names (so they match), some like its series, the rest unrelated, each holding 0 to
// 20 files.
std::vector<GenFolder> generateFolders(const GenSet &source, std::size_t count, std::uint64_t seed);

// Writes files into an existing folder. Throws std::runtime_error on failure.
void writeFiles(const std::filesystem::path &folder, const std::vector<GenFile> &files);
// Makes the files of an existing folder appear in another one on the same file system, as
// hard links: a fresh folder with the same files, without writing their contents again.
void linkFiles(const std::filesystem::path &from, const std::filesystem::path &to,
               const std::vector<GenFile> &files);
// Creates root (and its parents) and every folder with its files in it.
void writeFolders(const std::filesystem::path &root, const std::vector<GenFolder> &folders);
