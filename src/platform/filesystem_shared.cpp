// The parts of FileSystem that are the same on every platform.
#include "filesystem.h"

#include "movebatch.h"
#include "nativepath.h"
#include "volume.h"
#include "windowsnames.h"

#include <cerrno>

#include <system_error>

namespace fs = std::filesystem;

bool FileSystem::usesWindowsNames(const fs::path &folder) const
{
    return volumeUsesWindowsNames(folder);
}

bool FileSystem::ignoresCase(const fs::path &folder) const
{
    return volumeIgnoresCase(folder);
}

FileSystem::MoveResult FileSystem::moveFile(const fs::path &source, const fs::path &target)
{
    MoveResult result;
    // The callback runs during add when a rename settles the move or it fails early, and during
    // commit when a copy had to be made, so result is only complete once commit has returned.
    MoveBatch batch(*this, [&result](std::size_t, const MoveResult &r) { result = r; });
    batch.add(source, target, 0);
    batch.commit();
    return result;
}

FileSystem &realFileSystem()
{
    static FileSystem fs;
    return fs;
}

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::generic_category().message(err));
}

// ENOENT counts as a refused name only if the folder of newPath exists, since the folder is then
// not what is missing. A vanished source looks the same here, so the caller has to rule that out,
// as moveFailed does.
bool isNameRefused(int err, const fs::path &newPath)
{
    if (err == EINVAL || err == EILSEQ || err == ENAMETOOLONG)
        return true;
    if (err != ENOENT)
        return false;
    const fs::path folder = newPath.has_parent_path() ? newPath.parent_path() : fs::path(".");
    // With ec a failed query gives false and does not throw.
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

QString nameRefusedText(const fs::path &name, int err)
{
    const QString shown = displayName(name);
    // A known Windows naming problem explains more than the errno value, so it goes first.
    if (windowsNameProblem(shown) != WindowsNameProblem::None)
        return windowsNameRefusal(shown);
    QString text = QStringLiteral("\u201C%1\u201D is not allowed on this disk").arg(shown);
    if (err == ENAMETOOLONG)
        text += QStringLiteral(" (the name is too long)");
    else if (err == EILSEQ)
        text += QStringLiteral(" (the disk cannot store one of its characters)");
    return text;
}
