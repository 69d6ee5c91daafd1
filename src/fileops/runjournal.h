// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "filesystem.h"

#include <QDateTime>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class JournalFile;
struct FileIdentity;

// What tells the very file (or folder) a run moved from another put under its name later: its
// volume and number on it (0: not known) and its time of birth (a new file may get a removed
// one's number again, not its birth; 0 where the system keeps none), and for a copy across
// file systems the hash the copy was proved with.
struct MoveProof
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::int64_t born = 0;
    bool hashed = false;
    ContentHash hash;
    bool known() const { return volume != 0 || file != 0; }
};
// The proof of what an identity names, without a hash.
MoveProof identityProof(const FileIdentity &id);
// Whether what is at a path now may be the very file (or folder) that proof describes, as far
// as its volume and number tell: when the volume is another (a copy across file systems, or
// the disk mounted again), they tell nothing.
bool mayBeTheSame(const MoveProof &proof, const FileIdentity &now);
// The proof of the file a move left at its target; none for a symbolic link, which a run may
// make again when it points it at its file's new place (its number would tell another link).
MoveProof moveProof(const FileSystem::MoveResult &result);

// What a run moved, so that it can be taken back: every moved file by its source and its
// target with its size and modification time, and the folders the run made. Held in memory,
// and written as it goes into a journal file when the run is given one: appended, made durable
// at each sync() (once per batch of moves), and read back by load() after a restart, with the
// moves an undo took back already left out.
class RunJournal
{
public:
    using Proof = MoveProof;
    // A run of a million files holds a million of these, in the run and in its undo: what few
    // moves have (a shown name that is not the name's own text, another name at the target, a
    // link's text) is kept apart.
    struct Move
    {
        std::uint32_t folder = 0;   // index into folders()
        std::uint32_t record = 0;   // its number among the run's moves, as written
        std::filesystem::path name; // the file's name at its source
        FileSystem::Stamp stamp;    // the file as the run left it; size -1 when not known
        Proof proof;                // which file it was

        struct Rare
        {
            QString fileName; // empty: the name's own text
            // Its name in the group folder when it differs ("name (2).jpg"); empty: name.
            std::filesystem::path targetName;
            // A symbolic link's text as it was at its source, before the run pointed it at
            // its file's new place: an undo gives it back when it leads there again.
            std::filesystem::path linkText;
        };
        std::shared_ptr<const Rare> rare; // null: none of them

        Move() = default;
        // fileName: as shown, empty for the name's own text.
        Move(std::uint32_t folder, std::uint32_t record, std::filesystem::path name,
             const QString &fileName, const FileSystem::Stamp &stamp, const Proof &proof,
             std::filesystem::path targetName = {}, std::filesystem::path linkText = {});

        // As shown.
        QString fileName() const;
        const std::filesystem::path &targetName() const;
        const std::filesystem::path &linkText() const;
        const std::filesystem::path &nameThere() const
        {
            return rare && !rare->targetName.empty() ? rare->targetName : name;
        }
    };
    struct Folder
    {
        std::filesystem::path path;
        bool created = false; // made by the run, so taken away again when it is left empty
        bool root = false;    // the destination's root, not a group folder
        Proof proof;          // which folder the run made (its volume and number)
    };
    // A file the run had in hand when its journal was last made durable, not yet known as
    // moved: after a crash it may be at its source, at its target, or whole at both.
    struct InHand
    {
        std::uint32_t folder = 0;
        std::filesystem::path name;
        // The file at its source as the run read it before the move (journals of older
        // versions do not have it: known is false then).
        bool known = false;
        FileSystem::Stamp stamp;
        Proof proof;
        std::filesystem::path linkText; // a link's text at its source

        // Whether what is at the target may be the file the run moved there: the same file
        // (a rename keeps its number) of the same size and time (a copy keeps its time).
        bool mayBe(const FileIdentity &now) const;
    };

    RunJournal();
    ~RunJournal();
    RunJournal(RunJournal &&) noexcept;
    RunJournal &operator=(RunJournal &&) noexcept;

    // Forgets everything and starts the journal of a run from one source folder, written into
    // file when one is given. False (with error()) when the start cannot be written: nothing
    // should move then.
    bool start(const std::filesystem::path &sourceFolder, std::unique_ptr<JournalFile> file);
    bool start(const std::filesystem::path &sourceFolder);
    void clear() { start({}); }
    // Nothing a run could take back.
    bool isEmpty() const { return m_moves.empty(); }
    bool onDisk() const { return m_file != nullptr; }
    const std::filesystem::path &filePath() const;
    // Another program wrote to the journal's file since this one read it (JournalFile).
    bool changedElsewhere() const;

    std::uint32_t addFolder(const std::filesystem::path &folder, bool created, bool root = false,
                            const Proof &proof = {});
    // The run removed a folder it had made again (nothing went into it).
    void forgetFolder(std::uint32_t folder);
    // Room for as many more moves, taken once rather than as they come.
    void expectMoves(std::size_t count) { m_moves.reserve(m_moves.size() + count); }
    // targetName: the file's name in the folder when the move gave it another one; linkText:
    // a moved link's text before the run repointed it.
    void addMove(std::uint32_t folder, const std::filesystem::path &name, const QString &fileName,
                 const FileSystem::Stamp &stamp = {}, const Proof &proof = {},
                 const std::filesystem::path &targetName = {},
                 const std::filesystem::path &linkText = {});
    // An undo settled a move: taken back, or (not back) left where it is with a reason.
    void settled(const Move &move, bool back = true);
    // Written ahead of a batch of moves, made durable with the next sync(): the file a run
    // (name in folder) or an undo (a move of the run) is about to move. batchDone(), once the
    // batch's moves are recorded, says that none of them is in hand any more.
    // before: the file at its source as read before the move, so that after a crash it is
    // told from another one put under its name (null: not read).
    // linkText: a link's text at its source.
    void inHand(std::uint32_t folder, const std::filesystem::path &name,
                const FileIdentity *before = nullptr, const std::filesystem::path &linkText = {});
    void inHand(const Move &move);
    void batchDone();
    // The moves of the run are over; afterCrash when a crashed run is kept as it was left.
    void finishRun(bool afterCrash = false);
    // An undo of the run begins, and ends (whole or not).
    void startUndo();
    void finishUndo();
    // Makes everything written so far durable; false (with error()) when it cannot. Each
    // call tries again what an earlier one could not write.
    bool sync();
    const QString &error() const { return m_error; }
    // The last sync() failed because the disk holding the journal is full.
    bool diskFull() const { return m_errorCode == ENOSPC; }

    const std::filesystem::path &sourceFolder() const { return m_source; }
    const std::vector<Folder> &folders() const { return m_folders; }
    const std::vector<Move> &moves() const { return m_moves; }
    std::filesystem::path sourceOf(const Move &m) const { return m_source / m.name; }
    std::filesystem::path targetOf(const Move &m) const
    {
        return m_folders[m.folder].path / m.nameThere();
    }

    // Keeps only the moves whose flag is set (the others were taken back or settled), and
    // the folders they or a created folder still need. A journal on disk that is left with
    // nothing is marked undone.
    void keepOnly(const std::vector<bool> &keep, const std::vector<bool> &folderGone);

    // The journal of a file as the run and its undos left it, appended to from then on; every
    // whole record is read, those after a damaged one too. Empty when it holds nothing left to take
    // back. With evenIfEmpty, a journal with nothing to take back is opened all the same (to settle
    // a run that did not finish).
    static RunJournal load(FileSystem &fs, const std::filesystem::path &file,
                           bool evenIfEmpty = false);

    // Whether the run got to its end, and whether an undo of it began and did not end: read
    // from a journal by load(), for a run or an undo cut short by a crash.
    bool runFinished() const { return m_runFinished; }
    bool undoInterrupted() const { return m_undoInterrupted; }
    // What the run, or the undo, had in hand at the crash: files not recorded as moved, and
    // moves not recorded as settled.
    const std::vector<InHand> &filesInHand() const { return m_inHand; }
    const std::vector<std::uint32_t> &movesInHand() const { return m_movesInHand; }
    // The move with the number record, when it is not settled; null else.
    const Move *moveNumbered(std::uint32_t record) const;

    // What a journal file tells of its run, for a list of the runs; read only.
    struct Summary
    {
        QDateTime started;
        std::filesystem::path source;
        std::filesystem::path destination; // the root the group folders were made in
        int moved = 0;                     // files the run moved
        int left = 0;                      // of them, not yet taken back
        bool finished = false;             // the run got to its end
        bool stoppedByCrash = false;       // it got there only as a crashed run kept later
        bool undoInterrupted = false;      // an undo began and did not end
        bool damaged = false; // part of it is no whole record: what that told is not known
        // Of the moves undone, those an undo settled by leaving them where they were (changed
        // since, their names taken, gone), and the group folder the first of them is in.
        int leftBehind = 0;
        std::filesystem::path leftIn;
        // Not finished (run or undo) and held by another program that is still running.
        bool elsewhere = false;
    };
    static Summary summaryOf(const std::filesystem::path &file);

private:
    // Reads a journal file into journal (its moves not yet taken back), and what it tells of
    // its run; false when it is no journal.
    static bool parse(const std::filesystem::path &file, RunJournal &journal, Summary &summary);

    void write(char type, const QByteArray &payload);

    std::filesystem::path m_source;
    std::vector<Folder> m_folders;
    std::vector<Move> m_moves;
    std::uint32_t m_recorded = 0; // moves written, taken back or not
    bool m_runFinished = false;
    bool m_undoInterrupted = false;
    std::vector<InHand> m_inHand;
    std::vector<std::uint32_t> m_movesInHand;
    std::unique_ptr<JournalFile> m_file;
    QString m_error;
    int m_errorCode = 0;
};
