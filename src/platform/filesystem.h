#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

struct timespec;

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
    struct MoveResult
    {
        MoveStatus status = MoveStatus::Failed;
        QString error;     // for Failed: what went wrong, in words for the user
        bool link = false; // for Moved: what moved is a symbolic link
    };

    virtual ~FileSystem() = default;

    // What is at a path, without following a final symbolic link (a link is a File).
    virtual EntryKind entryKind(const std::filesystem::path &p) const;

    // Creates one folder in an existing parent. False with a reason when it cannot.
    virtual bool createFolder(const std::filesystem::path &p, QString *error);

    // The volume queries of volume.h, here so that a test can pose as any disk.
    virtual bool usesWindowsNames(const std::filesystem::path &folder) const;
    virtual bool ignoresCase(const std::filesystem::path &folder) const;

    // Moves one file (or symbolic link, as the link) to a target that must not exist yet.
    // Same file system: an atomic rename that never replaces. Across file systems: a copy to
    // a temporary name in the target folder, flushed, renamed into place without replacing,
    // then the source is deleted; if that delete fails the copy is removed again, so the file
    // stays only at its source. A target that appears meanwhile is never overwritten.
    // A batch of one: MoveBatch moves many files with one flush for all.
    MoveResult moveFile(const std::filesystem::path &source, const std::filesystem::path &target);

    // Primitives; each returns 0 or an errno value.
    // Rename that fails with EEXIST when the target exists and EXDEV across file systems.
    virtual int renameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to);
    // Copies source's content, mode and times into a new file created exclusively at temp.
    // Does not wait for the disk: the caller flushes (syncFileSystem() or syncFile()) before
    // it relies on the copy. Leaves no file at temp when it fails, nor when copyProgress()
    // throws. A symbolic link is made again as a link with the same text; what it leads to
    // is never opened. EEXIST when temp is taken.
    virtual int copyToNewFile(const std::filesystem::path &source,
                              const std::filesystem::path &temp);
    // Makes a new symbolic link with the given text at link; EEXIST when the name is taken.
    // The link takes the modification time given (best effort).
    virtual int createLink(const std::string &text, const std::filesystem::path &link,
                           const struct timespec &modified);
    // Removes a file or symbolic link.
    virtual int removeFile(const std::filesystem::path &p);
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
};

// The process-wide real file system.
FileSystem &realFileSystem();

// A user-readable text for an errno value.
QString errorText(int err);

// Whether err, from making a new entry at newPath, says that the disk refuses the name itself:
// EINVAL, EILSEQ or ENAMETOOLONG, or ENOENT while the folder it was to go in is there.
bool isNameRefused(int err, const std::filesystem::path &newPath);
// The user's words for a name that a disk refused with err: "“what?” is not allowed on this
// disk (...)".
QString nameRefusedText(const std::filesystem::path &name, int err);
