// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "appendfile.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class FileSystem;
class FileLock;

// One journal file on disk: a header, then records appended one after the other, each framed
// by a marker, its type, its length and a checksum, so that a file cut short or ending in
// garbage (a crash, a full disk) is read up to its last whole record, and a record damaged
// in the middle costs that record alone: reading finds the next whole one after it again.
// What is on disk is never cut: a journal reopened is appended to after all it holds. Records are
// kept in memory until sync(), which writes them and makes them durable in one go: the caller syncs
// once per batch of moves, never per file.
class JournalFile
{
public:
    struct Record
    {
        char type = 0;
        QByteArray payload;
        bool afterDamage = false; // bytes that were no whole record came right before it
    };
    struct Contents
    {
        std::vector<Record> records;
        qint64 wholeLength = 0;    // bytes up to the end of the last whole record
        qint64 length = 0;         // bytes in the file
        bool damaged = false;      // something in it was not a whole record
        qint64 unread = 0;         // bytes of it that were no whole record (skipped)
        bool valid = false;        // the header was there
        bool otherVersion = false; // the header of another version of the journal
    };

    JournalFile();
    ~JournalFile();

    // A new journal in folder (made with its parents when missing), named so that names sort
    // by the time they were made. False with a reason when it cannot be made. While it is
    // open, the journal is locked (a lock file beside it), so that another start of the
    // program does not take the run in hand for one a crash stopped. The system drops the lock
    // when the program ends, killed or not.
    bool create(FileSystem &fs, const std::filesystem::path &folder, QString *error);
    // An existing journal, appended to after everything it holds: a damaged tail stays (it
    // may be all that is left of a record), and the records written after it are found
    // again when it is read.
    bool reopen(FileSystem &fs, const std::filesystem::path &file, QString *error);

    void append(char type, const QByteArray &payload);
    // Appends a record whose payload fields writeFields(Writer &) writes in place, without a
    // buffer of its own: what a run writes per file.
    template <typename Fields> void append(char type, Fields &&writeFields);
    // Writes what was appended and waits for the disk; false with the system's words for why
    // (and its errno value, ENOSPC for a full disk) when it cannot. What could not be written is
    // kept, and written by the next sync(): none of it is lost to a disk that was full for a while.
    bool sync(QString *error, int *code = nullptr);

    const std::filesystem::path &path() const { return m_path; }
    // Whether the file on disk is longer than what this one wrote: another program appended
    // to it (another window undid the run).
    bool grewElsewhere() const { return m_file.isOpen() && m_file.size() > m_file.end(); }

    static Contents read(const std::filesystem::path &file);
    // The same, each record handed to each as it is read instead of kept (records stays
    // empty): the record's payload is valid only during the call.
    static Contents read(const std::filesystem::path &file,
                         const std::function<void(const Record &)> &each);
    // Whether a live program holds file open for writing (not one that was killed).
    static bool inUse(const std::filesystem::path &file);
    // The lock file beside a journal.
    static std::filesystem::path lockOf(const std::filesystem::path &file);

    // Payload fields, written and read in order. The fields go straight into the array's
    // room at its end, which grows ahead of them and is cut back to what was written when
    // the writer goes or its data() is taken. The writer keeps its place in the array as a
    // pointer, so that a field costs a store or two (a run writes a dozen fields per file).
    class Writer
    {
    public:
        Writer() : m_data(&m_own) {}
        // Appends to out instead.
        explicit Writer(QByteArray &out) : m_data(&out) { place(out.size()); }
        // Appends to out from end on and moves end past what it wrote; out keeps its size,
        // the room for what follows, so that a record costs no resize of it.
        Writer(QByteArray &out, qsizetype &end) : m_data(&out), m_keptEnd(&end) { place(end); }
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;
        ~Writer() { fit(); }

        Writer &u8(std::uint8_t v)
        {
            *room(1) = char(v);
            return *this;
        }
        Writer &u32(std::uint32_t v)
        {
            qToLittleEndian(v, room(4));
            return *this;
        }
        Writer &i64(std::int64_t v)
        {
            qToLittleEndian(v, room(8));
            return *this;
        }
        Writer &u64(std::uint64_t v) { return i64(std::int64_t(v)); }
        Writer &bytes(const QByteArray &b) { return bytes(b.constData(), b.size()); }
        Writer &bytes(const char *data, qsizetype size);
        // The UTF-8 of text, as bytes() of it would write.
        Writer &text(QStringView text);
        // text, or nothing (its length 0) when it is name's own native text read as text:
        // a file's shown name is that but for names that are no valid UTF-8 (UTF-16).
        Writer &nameText(QStringView text, const std::filesystem::path &name);
        Writer &path(const std::filesystem::path &p);
        // The bytes as they are, without their length.
        Writer &raw(const char *data, qsizetype size);
        const QByteArray &data()
        {
            fit();
            return *m_data;
        }

    private:
        friend class JournalFile; // frames its records in the writer's room
        // Where the next n bytes go.
        char *room(qsizetype n)
        {
            if (m_limit - m_at < n)
                grow(n);
            char *at = m_at;
            m_at += n;
            return at;
        }
        void grow(qsizetype n);
        // The array's room from end on (its whole size, which grow() set ahead).
        void place(qsizetype end)
        {
            m_begin = m_data->data();
            m_at = m_begin + end;
            m_limit = m_begin + m_data->size();
        }
        void fit()
        {
            const qsizetype end = m_at - m_begin;
            if (m_keptEnd)
                *m_keptEnd = end;
            else if (m_data->size() != end) {
                m_data->resize(end);
                place(end);
            }
        }

        QByteArray m_own;
        QByteArray *m_data;
        qsizetype *m_keptEnd = nullptr;
        char *m_begin = nullptr; // the array's bytes
        char *m_at = nullptr;    // the end of what was written
        char *m_limit = nullptr; // the end of the array
    };
    class Reader
    {
    public:
        explicit Reader(const QByteArray &data) : m_data(data) {}
        std::uint8_t u8();
        std::uint32_t u32();
        std::int64_t i64();
        std::uint64_t u64() { return std::uint64_t(i64()); }
        QByteArray bytes();
        std::filesystem::path path();
        // What Writer::nameText() wrote for name.
        QString nameText(const std::filesystem::path &name);
        // False once a read ran past the end.
        bool ok() const { return m_ok; }
        bool atEnd() const { return m_at >= m_data.size(); }

    private:
        const char *take(qsizetype n);
        const QByteArray &m_data;
        qsizetype m_at = 0;
        bool m_ok = true;
    };

private:
    // The frame around a payload written between the two, all through one writer: the start
    // of the record, and its end (its length and checksum).
    static qsizetype beginRecord(Writer &out, char type);
    static void endRecord(Writer &out, qsizetype start);
    bool open(AppendFile::Open how, QString *error, int *code = nullptr);
    void lock();

    FileSystem *m_fs = nullptr;
    std::filesystem::path m_path;
    // Written through the platform's own calls: a failure is told in the system's words for
    // its own code, on every system.
    AppendFile m_file;
    // What sync() writes next: the first m_pendingSize bytes (the rest is room).
    QByteArray m_pending;
    qsizetype m_pendingSize = 0;
    std::unique_ptr<FileLock> m_lock;
};

template <typename Fields> void JournalFile::append(char type, Fields &&writeFields)
{
    Writer out(m_pending, m_pendingSize);
    const qsizetype start = beginRecord(out, type);
    writeFields(out);
    endRecord(out, start);
}
