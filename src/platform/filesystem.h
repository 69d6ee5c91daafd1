// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "contenthash.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

struct timespec;

// A folder held open, so that the entries in it can be named relative to it (see
// FileSystem::Entry): the system then does not walk the folder's whole path again for every
// entry, and a folder renamed or replaced at that path after it was opened is not the one the
// calls work in. Opened like a path lookup (a final link to a folder is followed); holding it
// needs no permission to read the folder.
class HeldFolder
{
public:
    HeldFolder() = default;
    explicit HeldFolder(std::filesystem::path folder);
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // 0, or why it could not be opened.
    int error() const { return m_error; }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;
};

// The few folders used last, held open: the rows of a run mostly come in long stretches of
// one folder, with single files and groups that differ in case only between them. The cap
// keeps a run into many folders far from the limit of open descriptors.
class RecentFolders
{
public:
    // The folder held, opened now unless it is among the last few; valid until the next call.
    const HeldFolder &get(const std::filesystem::path &folder);

private:
    static constexpr std::size_t Cap = 8;
    struct Slot
    {
        HeldFolder folder;
        std::uint64_t used = 0;
    };
    std::vector<Slot> m_slots;
    std::uint64_t m_clock = 0;
};

// File-system operations the organize run needs, behind one seam so that tests can make any
// step fail. moveFile() and MoveBatch are built from the virtual primitives below, so a fake
// that overrides one primitive sees every move go through it.
class FileSystem
{
public:
    enum class EntryKind
    {
        None,
        File,
        Folder,
        Other
    };

    enum class MoveStatus
    {
        Moved,         // the file is at the target and gone from the source
        SourceMissing, // nothing at the source: skipped
        TargetExists,  // something is already at the target: skipped, nothing touched
        Failed,        // not moved; the source is complete where it was (see error)
    };
    // What tells a file changed from the one a run moved: its size and modification time.
    struct Stamp
    {
        std::int64_t size = -1;    // -1: not a plain file (a link is not followed)
        std::int64_t modified = 0; // nanoseconds, in the platform's own count
        bool operator==(const Stamp &) const = default;
    };
    struct MoveResult
    {
        MoveStatus status = MoveStatus::Failed;
        QString error;     // for Failed: what went wrong, in words for the user
        bool link = false; // for Moved: what moved is a symbolic link
        // for Moved: the target could not hold one of the file's extended attributes
        bool attributesLost = false;
        // for Moved: the file at its target, by its volume and its number there (0 when not
        // known), so that an undo can tell it from another file put under its name later
        std::uint64_t volume = 0;
        std::uint64_t file = 0;
        std::int64_t born = 0; // its time of birth in nanoseconds, where the system keeps it
        // for Moved: its size and modification time at its target, read with its identity
        // before the move (a rename keeps them, and a copy takes the source's time)
        Stamp stamp{};
        // for Moved across file systems: the content hash the copy was proved with
        bool hashed = false;
        ContentHash hash{};
    };

    // One entry for the primitives that take it: a name in a held folder, or with no folder
    // (or one that could not be opened) a whole path. Borrows both; build it where it is used.
    struct Entry
    {
        const HeldFolder *folder = nullptr;
        const std::filesystem::path *name = nullptr;

        bool relative() const { return folder && folder->isOpen(); }
        // The descriptor the name is taken relative to (the working folder's marker for a
        // whole path) and the name to give with it.
        int at() const;
        const std::filesystem::path::value_type *atName() const { return name->c_str(); }
        // The whole path, for messages and for what works by path.
        std::filesystem::path path() const;
    };
    static Entry entryOf(const std::filesystem::path &p) { return {nullptr, &p}; }

    virtual ~FileSystem() = default;

    // What is at a path, without following a final symbolic link (a link is a File).
    virtual EntryKind entryKind(const std::filesystem::path &p) const;

    // Creates one folder in an existing parent. False with a reason when it cannot.
    virtual bool createFolder(const std::filesystem::path &p, QString *error);

    // The volume queries of volume.h, here so that a test can pose as any disk.
    virtual bool usesWindowsNames(const std::filesystem::path &folder) const;
    virtual bool ignoresCase(const std::filesystem::path &folder) const;
    // ignoresCase() while the system does not fold case there: the names must be compared
    // by the program itself.
    virtual bool keepsCaseApart(const std::filesystem::path &folder) const;

    // Moves one file (or symbolic link, as the link) to a target that must not exist yet.
    // Same file system: an atomic rename that never replaces. Across file systems: a copy to
    // a temporary name in the target folder, flushed, renamed into place without replacing,
    // then the source is deleted; if that delete fails the copy is removed again, so the file
    // stays only at its source. A target that appears meanwhile is never overwritten.
    // A batch of one: MoveBatch moves many files with one flush for all.
    MoveResult moveFile(const std::filesystem::path &source, const std::filesystem::path &target);

    // Primitives; each returns 0 or an errno value.
    // Rename that fails with EEXIST when the target exists and EXDEV across file systems;
    // the names of entries in held folders are taken relative to them.
    virtual int renameNoReplace(const Entry &from, const Entry &to);
    int renameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to)
    {
        return renameNoReplace(entryOf(from), entryOf(to));
    }
    // Copies source's content, mode and times into a new file created exclusively at temp,
    // and gives the hash of the content as it was read (the source is read once). Does not
    // wait for the disk: the caller flushes (syncFileSystem() or syncFile()) before it relies
    // on the copy. Leaves no file at temp when it fails, nor when copyProgress() throws. A
    // symbolic link is made again as a link with the same text; what it leads to is never
    // opened, and the hash is that of no bytes. EEXIST when temp is taken.
    virtual int copyToNewFile(const std::filesystem::path &source,
                              const std::filesystem::path &temp, ContentHash &sourceHash);
    // Reading a flushed file back from its disk, in two steps so that the disk can work
    // ahead of the reads: prepareReadBack() drops the file's cached pages and asks the disk for
    // its content (Linux; nothing on Windows), and readBack() reads and hashes it, bypassing the
    // cache on Windows. So what is read is what the disk, or its driver, holds rather than what
    // was written to memory. Call prepareReadBack() first, and read soon after.
    virtual void prepareReadBack(const std::filesystem::path &p);
    virtual int readBack(const std::filesystem::path &p, ContentHash &hash);
    // Reads and hashes a file as it is (through the cache), to tell it from another file of
    // the same name. The caller checks that p is a plain file.
    virtual int hashFile(const std::filesystem::path &p, ContentHash &hash);
    // Makes a new symbolic link with the given text at link; EEXIST when the name is taken.
    // The link takes the modification time given (best effort).
    virtual int createLink(const std::string &text, const std::filesystem::path &link,
                           const struct timespec &modified);
    // Removes a file or symbolic link.
    virtual int removeFile(const std::filesystem::path &p);
    // The stamp of what is at p; ENOENT when nothing is.
    virtual int stamp(const std::filesystem::path &p, Stamp &out) const;
    // Removes a folder, only when it is empty (ENOTEMPTY else); a link is not followed.
    virtual int removeFolder(const std::filesystem::path &p);
    // The text of a symbolic link (EINVAL when p is none).
    virtual int linkText(const std::filesystem::path &link, std::filesystem::path &text) const;
    // The path that p leads to, every link and "." and ".." resolved; ENOENT when it leads to
    // nothing (a dangling link).
    virtual int realPath(const std::filesystem::path &p, std::filesystem::path &real) const;
    // Writes everything written to the file system that fd lies on to its disk (syncfs), in
    // one journal commit. fd should have been opened before the writes it is to vouch for:
    // a write error is reported to descriptors that were open when it happened. ENOTSUP where
    // a success would prove nothing (kernels before 5.8 do not report write errors to it).
    virtual int syncFileSystem(int fd);
    // Writes one file's or folder's content and entries to its disk (fsync). A symbolic link
    // cannot be opened: it is written with its folder.
    virtual int syncFile(const std::filesystem::path &p);
    // Called after every chunk that copyToNewFile writes; a test may throw or abort here to
    // stop a copy midway. Does nothing by default.
    virtual void copyProgress(std::uint64_t bytesCopied) { (void)bytesCopied; }
    // Called after every chunk that readBack() reads, with its size; nothing by default.
    virtual void readProgress(std::uint64_t bytesRead) { (void)bytesRead; }

#ifndef _WIN32
    // One write of copyToNewFile: up to size bytes at offset at (at the file's position when
    // at is negative). The count written, which may be less than asked, or -1 with errno set,
    // as write() gives them; a test may write less here than a real disk would.
    virtual long writeSome(int fd, const char *data, std::size_t size, std::int64_t at);
#endif
};

// The process-wide real file system.
FileSystem &realFileSystem();

// A user-readable text for an errno value. On Windows the system's own words, in the user's
// language, for the Win32 error the value was last made from on this thread (errnoFromWin32),
// else for one that says the same.
QString errorText(int err);
// The C library's words for an errno value, or the program's own where it has none (MinGW's
// runtime knows only the oldest values): never "Unknown error".
QString errnoWords(int err);

// The errno value of a std::filesystem error, EIO for one that has none: errorText() of it
// gives words where the error's own message() may be the runtime's "Unknown error".
int errnoOf(const std::error_code &ec);

// Whether a folder is at p (a link to one counts), asked as the platform's other calls ask.
bool folderExists(const std::filesystem::path &p);

// Whether err, from making a new entry at newPath, says that the disk refuses the name itself:
// EINVAL, EILSEQ or ENAMETOOLONG, ENOENT while the folder it was to go in is there, or EPERM
// from the FUSE driver of a Windows disk (elsewhere EPERM is a real lack of permission).
bool isNameRefused(int err, const std::filesystem::path &newPath);
// The user's words for a name that a disk refused with err: "“what?” is not allowed on this
// disk (...)".
QString nameRefusedText(const std::filesystem::path &name, int err);
