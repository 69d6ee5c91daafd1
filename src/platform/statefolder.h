// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <filesystem>

// The per-user folder for what the program keeps between starts (the journals of its runs):
// $XDG_STATE_HOME/frondel (by default ~/.local/state/frondel) on Linux, %LOCALAPPDATA%\Frondel
// on Windows. Not made here; empty when neither the variable nor a home folder is known.
std::filesystem::path runStateFolder();
