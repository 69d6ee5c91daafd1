// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The command line, `frondel sort` in a process of its own, against the engine it runs on.
const std::vector<CaseInfo> &cliCases();
