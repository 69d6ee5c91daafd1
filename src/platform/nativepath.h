#pragma once

#include <QString>

#include <filesystem>

// Display text and native paths. Every I/O call uses the native path; QString is for keys,
// grouping and display only. A name that is not valid UTF-8 shows with replacement characters
// but keeps its native bytes beside the text.

// The display text of a native name or path.
QString displayName(const std::filesystem::path &native);

// The native path of a display text that came from the user or a widget (lossless for any
// text that did not come from a name that fails to decode).
std::filesystem::path nativePath(const QString &display);

// A folder path in the browsers' form: no trailing separator, except a root, which keeps its
// one separator ("/" on Linux, "C:\" on Windows). Doubled separators are folded.
QString browserForm(const QString &folder);
std::filesystem::path browserForm(const std::filesystem::path &folder);

// A folder path followed by exactly one separator.
QString withTrailingSeparator(const QString &folder);

// Whether a directory entry is hidden or system and so never listed: a name that begins
// with "." on Linux; the hidden or system attribute on Windows.
bool isHiddenOrSystem(const std::filesystem::path &entryPath);
