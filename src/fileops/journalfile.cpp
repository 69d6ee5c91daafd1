// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "journalfile.h"

#include "filesystem.h"
#include "statefolder.h"

#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QByteArray Header("FRONDEL JOURNAL 1\n");
constexpr char Marker = char(0xA5);
// Marker, type and length before the payload; the checksum after it.
constexpr qsizetype Head = 6;
constexpr qsizetype Tail = 2;
// No record is larger: a length above it is garbage, not a record to wait for.
constexpr std::uint32_t MaxPayload = 1u << 20;

QString shown(const fs::path &p)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(p.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
#endif
}

// qChecksum()'s CRC (ISO 3309, as journals have always been framed), eight bytes at a time
// from tables rather than Qt's four bits at a time: it is taken over every byte a run writes.
quint16 checksumOf(const char *data, qsizetype size)
{
    // t[k][i]: the register after byte i followed by k zero bytes.
    static const auto t = [] {
        std::array<std::array<quint16, 256>, 8> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
            t[0][i] = quint16(c);
        }
        for (std::size_t k = 1; k < t.size(); ++k) {
            for (unsigned i = 0; i < 256; ++i)
                t[k][i] = quint16((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff]);
        }
        return t;
    }();
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    unsigned crc = 0xffff;
    for (; size >= 8; size -= 8, p += 8)
        crc = t[7][(crc ^ p[0]) & 0xff] ^ t[6][((crc >> 8) ^ p[1]) & 0xff] ^ t[5][p[2]] ^
              t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    for (; size > 0; --size, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xff];
    return quint16(~crc);
}

} // namespace

JournalFile::JournalFile() = default;
JournalFile::~JournalFile()
{
    // A lock file left behind would do no harm (its lock went), but a closed journal needs
    // none.
    if (m_lock) {
        m_lock->unlock();
        std::error_code ec;
        fs::remove(lockOf(m_path), ec);
    }
}

fs::path JournalFile::lockOf(const fs::path &file)
{
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

bool JournalFile::inUse(const fs::path &file)
{
    // The lock of a process that is gone went with it, whatever number the process had; a
    // live one's holds however long its run.
    return FileLock::isLocked(lockOf(file));
}

void JournalFile::lock()
{
    // Best effort: without it a run in hand elsewhere could only be offered as unfinished.
    m_lock = std::make_unique<FileLock>();
    if (!m_lock->tryLock(lockOf(m_path)))
        m_lock.reset();
}

bool JournalFile::open(AppendFile::Open how, QString *error, int *code)
{
    const int err = m_file.open(m_path, how);
    if (err == 0)
        return true;
    if (error)
        *error = errorText(err);
    if (code)
        *code = err;
    return false;
}

bool JournalFile::create(FileSystem &fsys, const fs::path &folder, QString *error)
{
    m_fs = &fsys;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        if (error)
            *error = errorText(errnoOf(ec));
        return false;
    }
    const QString stamp =
        QString::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(13, u'0');
    for (int n = 0; n < 1000; ++n) {
        const QString name =
            QStringLiteral("run-%1-%2.journal").arg(stamp).arg(n, 3, 10, QChar(u'0'));
#ifdef Q_OS_WIN
        m_path = folder / name.toStdWString();
#else
        m_path = folder / QFile::encodeName(name).toStdString();
#endif
        int err = 0;
        if (open(AppendFile::Open::New, error, &err)) {
            Writer(m_pending, m_pendingSize).raw(Header.constData(), Header.size());
            lock();
            return sync(error);
        }
        if (err == EEXIST)
            continue; // a journal made in the same millisecond
        return false;
    }
    return false;
}

bool JournalFile::reopen(FileSystem &fsys, const fs::path &file, QString *error)
{
    m_fs = &fsys;
    m_path = file;
    if (!open(AppendFile::Open::Existing, error))
        return false;
    lock();
    return true;
}

qsizetype JournalFile::beginRecord(Writer &out, char type)
{
    const qsizetype start = out.m_at - out.m_begin;
    char *head = out.room(Head);
    head[0] = Marker;
    head[1] = type;
    std::memset(head + 2, 0, Head - 2); // the length, filled in by endRecord()
    return start;
}

void JournalFile::endRecord(Writer &out, qsizetype start)
{
    char *record = out.m_begin + start;
    const qsizetype length = out.m_at - record;
    qToLittleEndian(std::uint32_t(length - Head), record + 2);
    const quint16 sum = checksumOf(record + 1, length - 1);
    qToLittleEndian(sum, out.room(Tail));
}

void JournalFile::append(char type, const QByteArray &payload)
{
    Writer out(m_pending, m_pendingSize);
    const qsizetype start = beginRecord(out, type);
    out.raw(payload.constData(), payload.size());
    endRecord(out, start);
}

bool JournalFile::sync(QString *error, int *code)
{
    auto fail = [&](int err, const QString &text) {
        if (error)
            *error = text;
        if (code)
            *code = err;
        return false;
    };
    if (!m_file.isOpen())
        return fail(EBADF, QStringLiteral("the journal is not open"));
    if (m_pendingSize > 0) {
        // What a failed write got to write is cut off again: the whole goes next time.
        if (const int err = m_file.write(m_pending.constData(), std::size_t(m_pendingSize));
            err != 0)
            return fail(err, errorText(err));
        m_pendingSize = 0; // the array keeps its room for the next batch
    }
    if (const int err = m_fs->syncFile(m_path); err != 0)
        return fail(err, errorText(err));
    return true;
}

JournalFile::Contents JournalFile::read(const fs::path &file)
{
    std::vector<Record> records;
    Contents c = read(file, [&records](const Record &r) {
        records.push_back(
            {r.type, QByteArray(r.payload.constData(), r.payload.size()), r.afterDamage});
    });
    c.records = std::move(records);
    return c;
}

JournalFile::Contents JournalFile::read(const fs::path &file,
                                        const std::function<void(const Record &)> &each)
{
    // Read in pieces: a journal of a million moves is a hundred megabytes and more, and
    // nothing of it is needed once its record was handed on.
    constexpr qint64 Piece = qint64(1) << 20;
    Contents c;
    QFile in(shown(file));
    if (!in.open(QIODevice::ReadOnly))
        return c;
    c.length = in.size();
    QByteArray buffer = in.read(Header.size());
    if (buffer != Header) {
        // The header up to its version's number.
        c.otherVersion = buffer.startsWith(Header.left(Header.indexOf(" 1\n") + 1));
        return c;
    }
    c.valid = true;
    qint64 base = Header.size(); // where the buffer's first byte lies in the file
    buffer.clear();
    bool atEof = in.atEnd();
    // At least wanted bytes more in the buffer, or all that is left.
    auto readMore = [&](qint64 wanted) {
        const qint64 n = std::max(Piece, wanted);
        const qsizetype had = buffer.size();
        buffer.resize(had + qsizetype(n));
        const qint64 got = in.read(buffer.data() + had, n);
        buffer.resize(had + qsizetype(std::max<qint64>(got, 0)));
        if (got < n)
            atEof = true;
    };
    enum class At
    {
        Whole,
        Bad,
        More
    };
    // What the bytes at at hold: a whole record of length whole, none, or too few bytes yet.
    auto recordAt = [&](qsizetype at, qsizetype &whole) -> At {
        const qsizetype left = buffer.size() - at;
        const char *p = buffer.constData() + at;
        if (left >= 1 && p[0] != Marker)
            return At::Bad;
        if (left < Head + Tail)
            return atEof ? At::Bad : At::More;
        const std::uint32_t length = qFromLittleEndian<std::uint32_t>(p + 2);
        if (length > MaxPayload)
            return At::Bad;
        if (qsizetype(length) > left - Head - Tail)
            return atEof ? At::Bad : At::More;
        const quint16 sum = qFromLittleEndian<quint16>(p + Head + length);
        if (sum != checksumOf(p + 1, Head - 1 + length))
            return At::Bad;
        whole = Head + qsizetype(length) + Tail;
        return At::Whole;
    };
    c.wholeLength = base;
    qsizetype at = 0;
    bool skipping = false; // in bytes that are no whole record, since skipFrom
    qint64 skipFrom = 0;
    for (;;) {
        // What was handed on goes; the rest moves to the front.
        if (at >= Piece) {
            buffer.remove(0, at);
            base += at;
            at = 0;
        }
        if (at >= buffer.size()) {
            if (atEof)
                break;
            readMore(0);
            continue;
        }
        qsizetype whole = 0;
        const At found = recordAt(at, whole);
        if (found == At::More) {
            readMore(Head + Tail + MaxPayload);
            continue;
        }
        if (found == At::Bad) {
            // Not a whole record: the next marker that begins one is where reading goes on.
            if (!skipping) {
                skipping = true;
                skipFrom = base + at;
            }
            const qsizetype next = buffer.indexOf(Marker, at + 1);
            at = next < 0 ? buffer.size() : next;
            continue;
        }
        if (skipping) {
            skipping = false;
            c.damaged = true;
            c.unread += base + at - skipFrom;
        }
        const char *p = buffer.constData() + at;
        Record record;
        record.type = p[1];
        record.payload = QByteArray::fromRawData(p + Head, whole - Head - Tail);
        record.afterDamage = c.wholeLength != base + at;
        each(record);
        at += whole;
        c.wholeLength = base + at;
    }
    if (skipping) {
        c.damaged = true;
        c.unread += base + at - skipFrom;
    }
    return c;
}

void JournalFile::Writer::grow(qsizetype n)
{
    // Room for a whole record or more at once; the array itself grows by halves and more.
    constexpr qsizetype Ahead = 256;
    const qsizetype end = m_at - m_begin;
    // An array kept at its size grows to all the room it has (it grew by halves and more).
    m_data->resize(std::max(end + n + Ahead, m_keptEnd ? m_data->capacity() : 0));
    place(end);
}

JournalFile::Writer &JournalFile::Writer::bytes(const char *data, qsizetype size)
{
    u32(std::uint32_t(size));
    if (size > 0)
        std::memcpy(room(size), data, std::size_t(size));
    return *this;
}

JournalFile::Writer &JournalFile::Writer::raw(const char *data, qsizetype size)
{
    if (size > 0)
        std::memcpy(room(size), data, std::size_t(size));
    return *this;
}

JournalFile::Writer &JournalFile::Writer::text(QStringView text)
{
    // Encoded straight into the record: no string of its own per name. The length goes
    // before the text once the text is written.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype space = utf8.requiredSpace(text.size());
    char *length = room(4 + space);
    char *begin = length + 4;
    char *end = utf8.appendToBuffer(begin, text);
    qToLittleEndian(std::uint32_t(end - begin), length);
    m_at = end;
    return *this;
}

JournalFile::Writer &JournalFile::Writer::nameText(QStringView text, const fs::path &name)
{
    // Most names are the same text twice; the journal says so in four bytes, not twenty.
    const auto &native = name.native();
#ifdef Q_OS_WIN
    if (text ==
        QStringView(reinterpret_cast<const char16_t *>(native.data()), qsizetype(native.size())))
        return u32(0);
    return this->text(text);
#else
    // Most names are ASCII: compared char by byte first, without encoding them (a loop
    // without branches, which the compiler takes many chars at a time).
    if (qsizetype(native.size()) == text.size()) {
        const char16_t *shown = text.utf16();
        unsigned differ = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            differ |= (shown[i] ^ uchar(native[i])) | (shown[i] & 0xff80u);
        if (differ == 0)
            return u32(0);
    }
    const qsizetype at = m_at - m_begin;
    this->text(text);
    char *begin = m_begin + at + 4;
    const qsizetype n = m_at - begin;
    if (n == qsizetype(native.size()) && std::memcmp(begin, native.data(), std::size_t(n)) == 0) {
        qToLittleEndian(std::uint32_t(0), begin - 4);
        m_at = begin;
    }
    return *this;
#endif
}

JournalFile::Writer &JournalFile::Writer::path(const fs::path &p)
{
    // The native text as it is: bytes on Linux, UTF-16 code units on Windows.
    const auto &text = p.native();
    return bytes(reinterpret_cast<const char *>(text.data()),
                 qsizetype(text.size() * sizeof(text[0])));
}

QString JournalFile::Reader::nameText(const fs::path &name)
{
    const QByteArray text = bytes();
    if (!text.isEmpty())
        return QString::fromUtf8(text);
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.native());
#else
    return QString::fromUtf8(name.native().data(), qsizetype(name.native().size()));
#endif
}

const char *JournalFile::Reader::take(qsizetype n)
{
    if (!m_ok || n < 0 || m_data.size() - m_at < n) {
        m_ok = false;
        return nullptr;
    }
    const char *p = m_data.constData() + m_at;
    m_at += n;
    return p;
}

std::uint8_t JournalFile::Reader::u8()
{
    const char *p = take(1);
    return p ? std::uint8_t(*p) : 0;
}

std::uint32_t JournalFile::Reader::u32()
{
    const char *p = take(4);
    return p ? qFromLittleEndian<std::uint32_t>(p) : 0;
}

std::int64_t JournalFile::Reader::i64()
{
    const char *p = take(8);
    return p ? qFromLittleEndian<std::int64_t>(p) : 0;
}

QByteArray JournalFile::Reader::bytes()
{
    const std::uint32_t n = u32();
    const char *p = take(qsizetype(n));
    return p ? QByteArray(p, qsizetype(n)) : QByteArray();
}

fs::path JournalFile::Reader::path()
{
    const QByteArray b = bytes();
    using Char = fs::path::value_type;
    if (b.size() % qsizetype(sizeof(Char)) != 0) {
        m_ok = false;
        return {};
    }
    fs::path::string_type text(std::size_t(b.size()) / sizeof(Char), Char(0));
    std::memcpy(text.data(), b.constData(), std::size_t(b.size()));
    return fs::path(std::move(text));
}
