#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class FileSystem;
class QLockFile;

// One journal file on disk: a header, then records appended one after the other, each framed
// by a marker, its type, its length and a checksum, so that a file cut short or ending in
// garbage (a crash, a full disk) is read up to its last whole record. Records are kept in
// memory until sync(), which writes them and makes them durable in one go: the caller syncs
// once per batch of moves, never per file.
class JournalFile
{
public:
    struct Record
    {
        char type = 0;
        QByteArray payload;
    };
    struct Contents
    {
        std::vector<Record> records;
        qint64 wholeLength = 0; // bytes up to the end of the last whole record
        bool damaged = false;   // something followed that was not a whole record
        bool valid = false;     // the header was there
    };

    JournalFile();
    ~JournalFile();

    // A new journal in folder (made with its parents when missing), named so that names sort
    // by the time they were made. False with a reason when it cannot be made. While it is
    // open, the journal is locked (a lock file beside it), so that another start of the
    // program does not take the run in hand for one a crash stopped.
    bool create(FileSystem &fs, const std::filesystem::path &folder, QString *error);
    // An existing journal, appended to after its last whole record (a damaged tail is cut).
    bool reopen(FileSystem &fs, const std::filesystem::path &file, qint64 wholeLength,
                QString *error);

    void append(char type, const QByteArray &payload);
    // Writes what was appended and waits for the disk; false with a reason when it cannot.
    bool sync(QString *error);

    const std::filesystem::path &path() const { return m_path; }

    static Contents read(const std::filesystem::path &file);
    // Whether a live program holds file open for writing (not one that was killed).
    static bool inUse(const std::filesystem::path &file);
    // The lock file beside a journal.
    static std::filesystem::path lockOf(const std::filesystem::path &file);

    // Payload fields, written and read in order.
    class Writer
    {
    public:
        Writer &u8(std::uint8_t v);
        Writer &u32(std::uint32_t v);
        Writer &i64(std::int64_t v);
        Writer &u64(std::uint64_t v) { return i64(std::int64_t(v)); }
        Writer &bytes(const QByteArray &b);
        Writer &path(const std::filesystem::path &p);
        const QByteArray &data() const { return m_data; }

    private:
        QByteArray m_data;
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
    bool open(QIODevice::OpenMode mode, QString *error);
    void lock();

    FileSystem *m_fs = nullptr;
    std::filesystem::path m_path;
    QFile m_file;
    QByteArray m_pending;
    std::unique_ptr<QLockFile> m_lock;
};
