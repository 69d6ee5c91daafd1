// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

// Name text and native paths. Every I/O call uses the native path; QString is for keys,
// grouping and display.
//
// On Linux a name is bytes. Valid UTF-8 is decoded as usual; every byte that is not part of a
// valid sequence becomes a code of its own, a lone surrogate U+DC80..U+DCFF that encodes back
// to that very byte (Python's "surrogateescape"). So a name's text is exact: equal texts are
// equal bytes, a key or group cut from a name encodes to the bytes of that part of the name,
// and a folder path built from a group's text names the folder that group came from. Only the
// display (shownText) turns these codes into replacement characters.

// The text of a native name or path; nativePath() gives back the same bytes.
QString displayName(const std::filesystem::path &native);
// The same for a name's native characters as they are, without making a path of them.
QString nameText(std::basic_string_view<std::filesystem::path::value_type> native);

// The native path of a name text: the inverse of displayName() for every text it returns, and
// plain UTF-8 for any other text (a lone surrogate outside U+DC80..U+DCFF becomes U+FFFD).
std::filesystem::path nativePath(const QString &display);

// The text as the user sees it: every lone surrogate (an escaped byte) shows as U+FFFD. For
// display only; never build a path from it.
QString shownText(const QString &text);

// A folder path in the browsers' form: no trailing separator, except a root, which keeps its
// one separator ("/" on Linux, "C:\" on Windows). Doubled separators are folded.
QString browserForm(const QString &folder);
std::filesystem::path browserForm(const std::filesystem::path &folder);

// A folder path followed by exactly one separator.
QString withTrailingSeparator(const QString &folder);

// Whether a directory entry is hidden or system and so never listed: a name that begins
// with "." on Linux; the hidden or system attribute on Windows.
bool isHiddenOrSystem(const std::filesystem::path &entryPath);
