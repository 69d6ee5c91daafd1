// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "fileidentity.h"
#include "filesystem.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Moves many files, making the copies that cross file systems durable together: one flush of
// each target file system per batch instead of two disk flushes per file.
//
// A symbolic link moves as the link. A relative one that leads somewhere is made again in the
// target folder with its text rewritten so that it still leads to the same file (checked), and
// waits like a copy; an absolute or dangling one moves as it is.
//
// A move on one file system is an atomic rename, final when add() returns. A move across file
// systems is copied at once to a hidden temporary name in the target folder, hashing the source
// as it is read, and then waits. The waiting copies are flushed and renamed into place without
// replacing, and their new names flushed, whenever a limit is reached and at commit(). Only
// commit() lets the sources go: it reads every copy back from its disk and compares it with
// the source as it was read, after every write the batch made, since some drivers put one
// file's bytes into another's clusters when later files are written; a copy that differs is
// removed and its source kept. A copy that another program changed after it was read back
// (not the same file, size and times any more) is that program's file: it stays, and so does
// its source. So at any moment, a crash included, every file is whole at its
// source or under its real name (or both); what a crash can leave behind is a duplicate or a
// hidden temporary copy, never a short or wrong file under a real name without its source.
//
// All disk work goes through the FileSystem primitives, so a fake that overrides one of them
// sees every batched move go through it.
class MoveBatch
{
public:
    // The batch flushes and places its copies by itself once it holds this many unflushed
    // copies or bytes, so a long run never keeps much unflushed data.
    struct Limits
    {
        std::size_t files = 1000;
        std::uint64_t bytes = std::uint64_t(256) << 20;
    };
    // Told the final result of every move, exactly once, with the tag given to add(). Called
    // from add() for a move that is final at once, from commit() for a copy. It must not call
    // back into the batch.
    using Finished = std::function<void(std::size_t tag, const FileSystem::MoveResult &result)>;
    // Told while commit() reads the copies back: before each copy, with the copies and bytes
    // read and those in all (a pass begins with done == 0, and another one follows when a
    // copy was taken back), and once when the check is over (done == files). Answering
    // false stops the check: the copies not yet read are removed again and never reported,
    // their sources untouched; those read are read once more to the end, since the removals
    // wrote to the disk, and finished.
    using Checking = std::function<bool(std::size_t done, std::size_t files,
                                        std::uint64_t doneBytes, std::uint64_t bytes)>;

    MoveBatch(FileSystem &fsys, Finished finished);
    MoveBatch(FileSystem &fsys, Finished finished, Limits limits);
    // Copies not committed, placed or not, are removed again and never reported; their
    // sources were never touched. Call commit() first to finish them.
    ~MoveBatch();
    MoveBatch(const MoveBatch &) = delete;
    MoveBatch &operator=(const MoveBatch &) = delete;

    // Moves one file (or symbolic link, as the link) to a target that must not exist yet, with
    // the results and guarantees of FileSystem::moveFile(). May flush and place the waiting
    // copies when a limit is reached. Exceptions from FileSystem::copyProgress() pass through; the
    // copy being made is removed, the waiting ones stay waiting.
    void add(const std::filesystem::path &source, const std::filesystem::path &target,
             std::size_t tag);
    // The same for a file of one name in two held folders: the check and the rename are
    // taken relative to them (a folder that could not be held is taken by its path).
    void add(const HeldFolder &from, const HeldFolder &to, const std::filesystem::path &name,
             std::size_t tag);
    // The same for a file that gets another name at the target.
    void add(const HeldFolder &from, const HeldFolder &to, const std::filesystem::path &name,
             const std::filesystem::path &targetName, std::size_t tag);
    // Finishes every waiting copy: placed, read back and proved, then its source deleted;
    // reports each.
    void commit();
    // The same, but a copy for whose tag keepWaiting answers true is only placed: it waits on,
    // its source kept, for a later commit that reads it back after the writes still to come
    // into its folder (a faulty driver spoils the files of a folder that later names or files
    // are written into). A copy of the same folder that is read now has no such guard.
    void commit(const std::function<bool(std::size_t tag)> &keepWaiting);
    // The tags of the copies that wait, in the order they were added.
    std::vector<std::size_t> waitingTags() const;

    std::size_t pendingCount() const { return m_pending.size(); }
    void setChecking(Checking checking) { m_checking = std::move(checking); }

    // Removes the hidden temporary copies that a run of this program left in a folder when it
    // was killed, and returns how many. Such a copy is never a file's only one: a source is
    // deleted only after its copy is under its real name. While a batch has copies waiting it
    // holds a shared lock on the folder above each folder they lie in (for a run, the root
    // above its group folders: one lock however many groups), so while a running batch of
    // another process works there, nothing is removed. The batches of this process lend their
    // locks to the removal and keep their own waiting copies: a run cleans each group folder
    // it comes to, after its first copies too.
    static int removeStaleTemporaries(FileSystem &fsys, const std::filesystem::path &folder);

    // Gives a moved symbolic link the relative text that leads to file from the link's folder,
    // for a link whose file moved in the same run. Checked before it replaces the link; 0 or
    // an errno value (the link is then as it was). A text the link had before, when given, is
    // kept byte for byte if it leads to file from there ("../pics/a.jpg", not "a.jpg").
    static int pointLinkAt(FileSystem &fsys, const std::filesystem::path &link,
                           const std::filesystem::path &file,
                           const std::filesystem::path &formerText = {});

private:
    enum class Stage
    {
        Copied, // whole under the temporary name, not yet known to be on disk
        Named,  // under its real name, the name not yet known to be on disk
        Placed, // under its real name, on disk; the source waits for the proof
        Done,   // result decided
    };
    // A copy that waits, kept small: a run onto another disk may keep tens of thousands of
    // them waiting for the later files of their folders. Its folders are indices into
    // m_folders and its names lie in m_names; what the source and the copy were is kept as far
    // as the checks ask it (digests of the identities compared whole).
    struct Copy
    {
        std::uint64_t volume = 0;
        std::uint64_t file = 0;
        std::uint64_t size = 0;
        FileIdentity::Time created;
        FileIdentity::Time modified;
    };
    struct Pending
    {
        std::size_t tag = 0;
        std::uint32_t sourceFolder = 0;
        std::uint32_t targetFolder = 0;
        std::uint32_t names = 0;            // where the names begin in m_names
        std::uint16_t nameLength = 0;       // the source's name, first
        std::uint16_t targetNameLength = 0; // then the target's when it differs (0: the same)
        std::uint16_t tempLength = 0;       // then the temporary copy's, until it is placed
        FileIdentity::Kind kind = FileIdentity::Kind::Other; // of the source
        Stage stage = Stage::Copied;
        FileSystem::MoveStatus status = FileSystem::MoveStatus::Failed; // once Done
        bool attributesLost = false;
        bool withdrawn = false;         // removed unread when the check was stopped: not reported
        bool kept = false;              // left waiting by this commit
        std::uint32_t volume = 0;       // index into m_volumes
        std::uint64_t size = 0;         // the source's
        std::uint64_t sourceDigest = 0; // the source as it was before the copy
        std::uint64_t provedDigest = 0; // the copy under its real name as it was read back
        Copy copy;                      // the copy as made, to tell it from a file put there later
        ContentHash hash;               // of the source's content as the copy read it
    };
    // A target file system, held open from its first copy on (before any copy can reach the
    // disk), so that a write error on it is reported to the flush.
    struct Volume
    {
        std::uint64_t id = 0;
        int handle = -1;
    };

    void add(const FileSystem::Entry &source, const FileSystem::Entry &target, std::size_t tag);
    // The move with the source read first; renameErr: what a rename tried already gave (0:
    // none tried, or it went back).
    void addChecked(const FileSystem::Entry &source, const FileSystem::Entry &target,
                    std::size_t tag, int renameErr);
    // Reports a rename that is done, with the identity of what it moved.
    void moved(const FileSystem::Entry &target, std::size_t tag, const FileIdentity &st);
    // A relative link made again with text for its new folder, then waiting like a copy.
    void addRelinked(const std::filesystem::path &source, const std::filesystem::path &target,
                     std::size_t tag, const FileIdentity &st,
                     const std::filesystem::path::string_type &text);
    // Puts a whole copy at temp in the queue; commits when a limit is reached.
    void wait(const std::filesystem::path &source, const std::filesystem::path &temp,
              const std::filesystem::path &target, std::size_t tag, const FileIdentity &st,
              const FileIdentity &copy, const ContentHash &hash, bool attributesLost = false);
    void finish(Pending &p, FileSystem::MoveStatus status, const QString &error = {});
    // What a commit reports of a copy whose result is decided.
    FileSystem::MoveResult resultOf(const Pending &p);
    // A waiting copy's paths, and its names in m_names.
    std::filesystem::path sourceOf(const Pending &p) const;
    std::filesystem::path targetOf(const Pending &p) const;
    std::filesystem::path tempOf(const Pending &p) const;
    std::uint32_t folderIndex(const std::filesystem::path &folder);
    // Keeps only the names of the copies still waiting.
    void compactNames();
    // Flushes the waiting copies and gives them their real names; their sources stay.
    void placeWaiting();
    // Puts a temporary copy in the queue, or takes it out, in this process's list of
    // temporary copies that are no one's leftovers.
    void queue(Pending p);
    void dequeue(Pending &p);
    void flushCopies();
    // Flushes, one by one, the folders that hold the entries in stage on volume v; the entries
    // of a folder that cannot be flushed fail and are removed.
    void flushFolders(Stage stage, std::size_t v,
                      std::filesystem::path (MoveBatch::*entry)(const Pending &) const);
    void placeCopies();
    void flushNames();
    void proveCopies();
    // Removes the copies from..end unread, their sources kept, when the check is stopped.
    void withdraw(const std::vector<Pending *> &copies, std::size_t from);
    void removeSources();
    // Whether the copy at p's target is still the very file that was proved: another program
    // may write to it, or put another file in its place, after it was read back.
    bool stillProved(const Pending &p);
    // Removes the batch's own copy at p's target: not a file that took its place since. 0 also
    // when the copy is no longer there; otherwise an errno value.
    int removeCopy(const Pending &p);
    // Takes the shared lock that guards a target folder before the first copy is made in it.
    void lockFolder(const std::filesystem::path &folder);
    void unlockFolders();
    int volumeFor(const std::filesystem::path &temp, const FileIdentity &copy, std::size_t &index);
    // Whether target's folder holds its name in another case on a volume whose names count
    // without case while its driver keeps them apart ("pic1.jpg" beside "PIC1.JPG" on
    // ntfs-3g); remember() adds a name the batch put there, forget() takes it out again when
    // the batch's copy there is gone.
    bool takenInOtherCase(const FileSystem::Entry &target);
    bool takenInOtherCase(const std::filesystem::path &target);
    void remember(const FileSystem::Entry &target);
    void remember(const std::filesystem::path &target);
    void forget(const std::filesystem::path &target);

    FileSystem &m_fs;
    Finished m_finished;
    Checking m_checking;
    Limits m_limits;
    std::vector<Pending> m_pending;
    std::vector<std::filesystem::path> m_folders; // the waiting copies' folders, by index
    std::unordered_map<std::filesystem::path::string_type, std::uint32_t> m_folderIndex;
    std::filesystem::path::string_type m_names;        // the waiting copies' names
    std::unordered_map<std::size_t, QString> m_errors; // a failed copy's reason, by tag
    std::vector<Volume> m_volumes;
    std::vector<std::pair<std::filesystem::path, int>> m_folderLocks; // guard, its handle
    std::size_t m_unplaced = 0;       // copies not yet flushed and placed
    std::uint64_t m_pendingBytes = 0; // their bytes
    // Per target folder: whether names are compared here, and its names case-folded.
    struct CaseFolder
    {
        bool compare = false;
        std::set<QString> names;
    };
    // By the folder's path as text: comparing whole paths part by part cost thousands of
    // instructions at each group's first file. Its nodes stay where they are.
    std::unordered_map<std::filesystem::path::string_type, CaseFolder> m_caseFolders;
    // The folders of targets given by a held folder, known again by that folder's path as
    // text: building and comparing whole paths per file cost more than the check itself. A
    // run's targets come in long stretches of one folder (the last one is looked at first),
    // and the rows of groups whose names differ in case only take turns.
    std::unordered_map<std::filesystem::path::string_type, CaseFolder *> m_heldCaseFolders;
    const std::filesystem::path::string_type *m_lastCaseKey = nullptr; // a key of the above
    CaseFolder *m_lastCase = nullptr;
    // The target's folder in m_caseFolders, looked at first when make is set; or nullptr.
    CaseFolder *caseFolderOf(const FileSystem::Entry &target, bool make);
    // The copies' folders, held open while they are proved and their sources go.
    RecentFolders m_targetFolders;
    // The identity of what is at target, read through its folder held open.
    int heldIdentityOf(const std::filesystem::path &target, FileIdentity &id);
};
