// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The cases of the organize run as the window runs it (live window, Cancel, undo), beside
// the cases of cases.cpp.

// Every case: those of cases.cpp, then these, then those of the other tables; each runs with
// runCase().
const std::vector<CaseInfo> &benchCases();
