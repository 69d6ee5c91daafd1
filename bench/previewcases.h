// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "cases.h"

// The quick preview's case: Space on a camera-sized JPEG to the picture on the screen.
const std::vector<CaseInfo> &previewCases();
