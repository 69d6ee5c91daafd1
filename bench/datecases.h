// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The date mode's cases: reading the pictures' days, in the engine and in the window.
const std::vector<CaseInfo> &dateCases();
