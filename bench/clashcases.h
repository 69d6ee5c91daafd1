// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The organize run where names are taken: every file's name is in its group folder already,
// half of them with the same bytes, and the files told apart by reading both.
const std::vector<CaseInfo> &clashCases();
