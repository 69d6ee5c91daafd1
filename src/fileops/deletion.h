#pragma once

#include <QString>

#include <filesystem>
#include <vector>

class Shell;

// The path list handed to the shell's delete: each full path followed by one NUL.
using PathList = std::filesystem::path::string_type;

// Appends a folder, one separator (never two) and a name, then one NUL.
void appendToPathList(PathList &list, const std::filesystem::path &folder,
                      const std::filesystem::path &name);

// Hands vntFileName to the shell's delete: each element followed by one NUL, then one more
// NUL; returns the shell's result.
int ShellDelete(Shell &shell, const std::vector<PathList> &vntFileName);
