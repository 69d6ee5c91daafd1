#pragma once

#include <filesystem>
#include <string>

// Win32 paths for the file-system calls: absolute, with backslashes, and led by "\\?\" so that
// paths over 260 characters work. Such a path is taken as it is, so it is normalised here.
std::wstring longPath(const std::filesystem::path &p);

// An errno value for a Win32 error code, so that both builds report through one set of codes.
int errnoFromWin32(unsigned long error);
