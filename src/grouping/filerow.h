#pragma once

#include <QString>

#include <filesystem>

// One row of the file list.
struct FileRow
{
    QString fileName; // the name as shown, without folder; never empty
    QString path;     // the folder it was listed from, in the browser's form
    QString group;    // the receiving sub-folder's name: a prefix, a cut base name or "Alown"
    std::filesystem::path nativeName; // the name exactly as on disk, for every I/O call
};
