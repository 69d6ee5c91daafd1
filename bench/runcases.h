// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The cases of the organize run as the window runs it (live window, Cancel, undo), beside
// the cases of cases.cpp.

// Every case: those of cases.cpp, then these.
const std::vector<CaseInfo> &benchCases();
// Runs one side of any case of benchCases().
SideResult runBenchCase(const CaseInfo &info, bool ours, const BenchPaths &paths, int reps);
