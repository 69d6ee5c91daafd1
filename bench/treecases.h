// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The folder tree's cases: the window's tree pointed at the source folder as a user does it.
const std::vector<CaseInfo> &treeCases();
