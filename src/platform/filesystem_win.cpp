// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filesystem.h"

#include "fileidentity.h"
#include "handle_win.h"
#include "longpath_win.h"
#include "movebatch.h"
#include "nativepath.h"
#include "windowsnames.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <windows.h>

namespace fs = std::filesystem;

namespace {

constexpr DWORD CopyChunk = 1 << 20;

// A new file that is deleted again unless kept, also when an exception leaves the copy. The
// handle is closed first: Windows does not delete a file that is still open.
class NewFile
{
public:
    NewFile(const std::wstring &path, HANDLE h) : m_path(path), m_handle(h) {}
    ~NewFile()
    {
        m_handle.reset();
        if (!m_kept)
            DeleteFileW(m_path.c_str());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    Handle &handle() { return m_handle; }
    void keep() { m_kept = true; }

private:
    std::wstring m_path;
    Handle m_handle;
    bool m_kept = false;
};

int lastErrno()
{
    return errnoFromWin32(GetLastError());
}

// A name Windows would refuse or store changed is never handed to it: with "\\?\" paths it
// would even create "CON" or "name." as they are, folders that Explorer cannot open.
QString refusedName(const fs::path &p)
{
    return windowsNameRefusal(displayName(p.filename()));
}

} // namespace

std::wstring longPath(const fs::path &p)
{
    std::wstring s = p.native();
    std::replace(s.begin(), s.end(), L'/', L'\\');
    if (s.rfind(L"\\\\?\\", 0) == 0)
        return s;
    std::wstring full;
    const fs::path given(s);
    if (given.has_root_name() && given.has_root_directory()) {
        // A whole path is folded by its text alone ("." and ".." resolved): the Win32 folding
        // would also drop a folder's final dot and the last name's final dots and spaces, and
        // so name "pics" for the folder "pics." that the listing showed.
        full = given.lexically_normal().native();
        std::replace(full.begin(), full.end(), L'/', L'\\');
    } else {
        // A relative or drive-relative path is made whole as the plain Win32 path would be.
        DWORD n = GetFullPathNameW(s.c_str(), 0, nullptr, nullptr);
        if (n == 0)
            return s;
        full.assign(n, L'\0');
        n = GetFullPathNameW(s.c_str(), n, full.data(), nullptr);
        full.resize(n);
    }
    if (full.rfind(L"\\\\", 0) == 0) // \\server\share
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring longFolderPattern(const fs::path &folder)
{
    std::wstring pattern = longPath(folder);
    if (!pattern.ends_with(L'\\'))
        pattern += L'\\';
    return pattern + L'*';
}

FileSystem::EntryKind FileSystem::entryKind(const fs::path &p) const
{
    const DWORD attributes = GetFileAttributesW(longPath(p).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::None;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Other;
    return EntryKind::File;
}

int FileSystem::stamp(const fs::path &p, Stamp &out) const
{
    out = Stamp();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(longPath(p).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
    }
    // A link is not followed: it has no stamp of its own.
    if (data.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return 0;
    out.size = std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    const std::uint64_t ticks = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                data.ftLastWriteTime.dwLowDateTime;
    out.modified = std::int64_t(ticks) * 100; // 100 ns ticks
    return 0;
}

bool FileSystem::createFolder(const fs::path &p, QString *error)
{
    if (const QString refusal = refusedName(p); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    if (CreateDirectoryW(longPath(p).c_str(), nullptr))
        return true;
    if (error)
        *error = errorText(lastErrno());
    return false;
}

// Windows gives no descriptor to name entries by: a held folder keeps its path only, and every
// call takes whole paths.
HeldFolder::HeldFolder(fs::path folder) : m_path(std::move(folder)) {}

HeldFolder::~HeldFolder() = default;

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd), m_error(other.m_error)
{}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    m_path = std::move(other.m_path);
    m_fd = other.m_fd;
    m_error = other.m_error;
    return *this;
}

int FileSystem::Entry::at() const
{
    return -1;
}

int FileSystem::renameNoReplace(const Entry &fromEntry, const Entry &toEntry)
{
    const fs::path from = fromEntry.path();
    const fs::path to = toEntry.path();
    if (!refusedName(to).isEmpty())
        return EINVAL;
    // Windows renames a file onto itself (the same name in other letter case or spelling)
    // without complaint; that is no move, the name is taken.
    if (FileIdentity there; identityOf(to, there) == 0)
        return EEXIST;
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused; without
    // MOVEFILE_COPY_ALLOWED another volume is refused, so the copy is ours to make safely.
    // Write-through: the new name is on the disk when the call returns.
    if (MoveFileExW(longPath(from).c_str(), longPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return lastErrno();
}

int FileSystem::copyToNewFile(const fs::path &source, const fs::path &temp, ContentHash &sourceHash)
{
    ContentHasher hash;
    sourceHash = hash.result();
    Handle in(CreateFileW(longPath(source).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid())
        return lastErrno();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(in.get(), &info))
        return lastErrno();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return EISDIR;

    const std::wstring tempPath = longPath(temp);
    // CREATE_NEW: a name that is taken is refused, nothing of ours is there then.
    HANDLE created = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return lastErrno();
    NewFile out(tempPath, created);

    const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const DWORD bufferSize = DWORD(std::clamp<std::uint64_t>(size + 1, 64 << 10, CopyChunk));
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    std::uint64_t copied = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in.get(), buffer.get(), bufferSize, &n, nullptr))
            return lastErrno();
        if (n == 0)
            break;
        hash.add(buffer.get(), n);
        for (DWORD done = 0; done < n;) {
            DWORD w = 0;
            if (!WriteFile(out.handle().get(), buffer.get() + done, n - done, &w, nullptr))
                return lastErrno();
            done += w;
        }
        copied += n;
        copyProgress(copied);
    }
    // The times as they were; the attributes (read-only, archive) follow below.
    if (!SetFileTime(out.handle().get(), &info.ftCreationTime, &info.ftLastAccessTime,
                     &info.ftLastWriteTime))
        return lastErrno();
    if (const int err = out.handle().reset(); err != 0)
        return err;
    const DWORD keep = info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE |
                                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (keep != 0 && !SetFileAttributesW(tempPath.c_str(), keep))
        return lastErrno();
    sourceHash = hash.result();
    out.keep();
    return 0;
}

void FileSystem::prepareReadBack(const fs::path &p)
{
    // The read itself bypasses the cache.
    (void)p;
}

namespace {

// flags: FILE_FLAG_NO_BUFFERING to read from the volume, not from the system's cache;
// progress, when given, is told each chunk read.
int readAndHash(const fs::path &p, DWORD flags, ContentHash &hash, FileSystem *progress = nullptr)
{
    // Unbuffered reads take whole sectors into memory aligned to them; a page-aligned buffer
    // of whole pages fits every sector size in use.
    Handle h(CreateFileW(longPath(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid())
        return lastErrno();
    constexpr DWORD BufferSize = 1 << 20;
    const auto free = [](void *p) { VirtualFree(p, 0, MEM_RELEASE); };
    const std::unique_ptr<void, decltype(free)> buffer(
        VirtualAlloc(nullptr, BufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), free);
    if (!buffer)
        return ENOMEM;
    ContentHasher hasher;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buffer.get(), BufferSize, &n, nullptr))
            return lastErrno();
        if (n == 0)
            break;
        hasher.add(buffer.get(), n);
        if (progress)
            progress->readProgress(n);
    }
    hash = hasher.result();
    return 0;
}

} // namespace

int FileSystem::readBack(const fs::path &p, ContentHash &hash)
{
    // Unbuffered: every read goes to the volume, none is served from the cache that the
    // copy's writes filled.
    return readAndHash(p, FILE_FLAG_NO_BUFFERING, hash, this);
}

int FileSystem::hashFile(const fs::path &p, ContentHash &hash)
{
    return readAndHash(p, 0, hash);
}

int FileSystem::createLink(const std::string &text, const fs::path &link,
                           const struct timespec &modified)
{
    // Symbolic links need rights on Windows that a user rarely has; none are made.
    (void)text;
    (void)link;
    (void)modified;
    return ENOTSUP;
}

int FileSystem::removeFile(const fs::path &p)
{
    const std::wstring path = longPath(p);
    if (DeleteFileW(path.c_str()))
        return 0;
    const DWORD error = GetLastError();
    // A read-only file is moved like any other, as Explorer does; the copy kept the flag.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
            if (DeleteFileW(path.c_str()))
                return 0;
            const DWORD again = GetLastError();
            SetFileAttributesW(path.c_str(), attributes);
            return errnoFromWin32(again);
        }
    }
    return errnoFromWin32(error);
}

int FileSystem::removeFolder(const fs::path &p)
{
    const std::wstring path = longPath(p);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastErrno();
    // RemoveDirectoryW would remove a link to a folder (a junction too) as the link.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return ENOTDIR;
    return RemoveDirectoryW(path.c_str()) ? 0 : lastErrno();
}

bool folderExists(const fs::path &p)
{
    const DWORD attributes = GetFileAttributesW(longPath(p).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int FileSystem::syncFileSystem(int fd)
{
    // Flushing a whole volume needs administrator rights on Windows.
    (void)fd;
    return ENOTSUP;
}

int FileSystem::syncFile(const fs::path &p)
{
    const std::wstring path = longPath(p);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastErrno();
    // Names are written through when they are made (see renameNoReplace); a folder has
    // nothing else to flush.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    Handle h(CreateFileW(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
    if (!h.valid())
        return lastErrno();
    if (!FlushFileBuffers(h.get()))
        return lastErrno();
    return h.reset();
}
