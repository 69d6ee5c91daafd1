// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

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

bool FileSystem::keepsCaseApart(const fs::path &folder) const
{
    return volumeKeepsCaseApart(folder);
}

// Evicts the least recently used folder: each call advances the clock and stamps the slot it
// returns, so the lowest stamp marks the one to replace. With stamps 3, 9 and 5 among full slots,
// the slot stamped 3 goes. Paths are compared as text, so two spellings of one folder take two
// slots.
const HeldFolder &RecentFolders::get(const fs::path &folder)
{
    ++m_clock;
    Slot *oldest = nullptr;
    for (Slot &slot : m_slots) {
        if (slot.folder.path().native() == folder.native()) {
            slot.used = m_clock;
            return slot.folder;
        }
        if (!oldest || slot.used < oldest->used)
            oldest = &slot;
    }
    if (m_slots.size() < Cap) {
        // Reserving the full capacity before the first push means that later pushes never move the
        // slots already held.
        m_slots.reserve(Cap);
        m_slots.push_back({HeldFolder(folder), m_clock});
        return m_slots.back().folder;
    }
    *oldest = {HeldFolder(folder), m_clock};
    return oldest->folder;
}

fs::path FileSystem::Entry::path() const
{
    return folder ? folder->path() / *name : *name;
}

// The result comes back through the callback, so it is declared before the batch that refers to it
// and read only after commit(). Until the callback runs it keeps its default status, Failed.
FileSystem::MoveResult FileSystem::moveFile(const fs::path &source, const fs::path &target)
{
    MoveResult result;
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

bool isNameRefused(int err, const fs::path &newPath)
{
    if (err == EINVAL || err == EILSEQ || err == ENAMETOOLONG)
        return true;
    // These two codes have other common causes, so the folder decides: ENOENT counts against the
    // name only if the folder is there, and EPERM only on a disk with that driver.
    if (err != ENOENT && err != EPERM)
        return false;
    // A bare file name has an empty parent path, which stands for the working folder, so "." is
    // asked about instead.
    const fs::path folder = newPath.has_parent_path() ? newPath.parent_path() : fs::path(".");
    if (err == EPERM)
        return volumeHasFuseWindowsDriver(folder);
    return folderExists(folder);
}

QString nameRefusedText(const fs::path &name, int err)
{
    const QString shown = displayName(name);
    // A name that breaks a Windows rule gets that rule's text whatever err is; err only chooses
    // the words for the remaining names.
    if (windowsNameProblem(shown) != WindowsNameProblem::None)
        return windowsNameRefusal(shown);
    if (err == EPERM) // the driver's answer tells nothing of what it minds
        return QStringLiteral("\u201C%1\u201D: this disk\u2019s driver refused the name")
            .arg(shown);
    QString text = QStringLiteral("\u201C%1\u201D is not allowed on this disk").arg(shown);
    if (err == ENAMETOOLONG)
        text += QStringLiteral(" (the name is too long)");
    else if (err == EILSEQ)
        text += QStringLiteral(" (the disk cannot store one of its characters)");
    return text;
}

int errnoOf(const std::error_code &ec)
{
    // Turns a system code into its portable equivalent, so Windows error 3 (path not found)
    // becomes ENOENT. A code without an equivalent keeps its own category, and its bare number
    // must not be taken for an errno value.
    const std::error_condition c = ec.default_error_condition();
    return c.category() == std::generic_category() ? c.value() : EIO;
}

int FileSystem::linkText(const fs::path &link, fs::path &text) const
{
    std::error_code ec;
    text = fs::read_symlink(link, ec);
    return ec ? errnoOf(ec) : 0;
}

int FileSystem::realPath(const fs::path &p, fs::path &real) const
{
    std::error_code ec;
    real = fs::canonical(p, ec);
    return ec ? errnoOf(ec) : 0;
}

QString errnoWords(int err)
{
    const QString library = QString::fromLocal8Bit(std::generic_category().message(err));
    // Runtimes may add the number after these words, so only the beginning is compared.
    if (!library.isEmpty() &&
        !library.startsWith(QLatin1String("unknown error"), Qt::CaseInsensitive))
        return library;
    switch (err) {
    case ENAMETOOLONG:
        return QStringLiteral("File name too long");
    case ENOTSUP:
        return QStringLiteral("Operation not supported");
    case ENOTEMPTY:
        return QStringLiteral("Directory not empty");
    case ENODEV:
        return QStringLiteral("No such device");
    case EILSEQ:
        return QStringLiteral("Invalid or incomplete multibyte or wide character");
    case ELOOP:
        return QStringLiteral("Too many levels of symbolic links");
    case ETIMEDOUT:
        return QStringLiteral("Connection timed out");
    case EOVERFLOW:
        return QStringLiteral("Value too large for defined data type");
    default:
        return QStringLiteral("System error %1").arg(err);
    }
}
