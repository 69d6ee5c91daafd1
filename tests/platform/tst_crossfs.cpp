// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// What a file carries across file systems (extended attributes, ACLs, holes, its length), what
// a disk that refuses a file or a name tells the user, the volume queries, and the moves an
// ordinary user makes.

#include "disk.h"
#include "filesystem.h"
#include "movebatch.h"
#include "nativepath.h"
#include "ordinaryuser.h"
#include "volume.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using MoveStatus = FileSystem::MoveStatus;
using testing::readFile;
using testing::TempTree;
using testing::Tmpfs;
using testing::writeFile;

Q_DECLARE_METATYPE(VolumeFormat)

namespace {

std::string patterned(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4096) & 0xff);
    return data;
}

int entryCount(const fs::path &folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(folder))
        ++n;
    return n;
}

std::string xattr(const fs::path &p, const char *name)
{
    const ssize_t size = getxattr(p.c_str(), name, nullptr, 0);
    if (size < 0)
        return "(none)";
    std::string value(size_t(size), '\0');
    const ssize_t got = getxattr(p.c_str(), name, value.data(), value.size());
    value.resize(size_t(std::max<ssize_t>(got, 0)));
    return value;
}

// A file of 32 MiB with two runs of data, at the start and in the middle, and a hole at the
// end. Each MiB of a run differs from the one before, so a chunk written in another's place
// shows.
bool writeSparse(const fs::path &p, int run)
{
    std::string data = patterned(size_t(run));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(data[i] + char((i >> 20) * 37));
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = pwrite(fd, data.data(), data.size(), 0) == ssize_t(data.size()) &&
                         pwrite(fd, data.data(), data.size(), 16 << 20) == ssize_t(data.size()) &&
                         ftruncate(fd, 32 << 20) == 0;
    return close(fd) == 0 && written;
}

// Makes every copy come out one byte short in its last chunk, as a disk that drops the tail of
// a write without an error would.
class ShortCopyFileSystem : public FileSystem
{
public:
    int copyToNewFile(const fs::path &source, const fs::path &temp, ContentHash &hash) override
    {
        struct stat st;
        m_size = lstat(source.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
        m_temp = temp;
        return FileSystem::copyToNewFile(source, temp, hash);
    }
    void copyProgress(std::uint64_t bytesCopied) override
    {
        if (bytesCopied == m_size && m_size > 0)
            truncate(m_temp.c_str(), off_t(m_size - 1));
    }

private:
    std::uint64_t m_size = 0;
    fs::path m_temp;
};

// What the disk, or its driver, holds: the cached pages are dropped before the read.
std::string readFromDisk(const fs::path &p)
{
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(cannot open)";
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::string data;
    char buffer[64 << 10];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, size_t(n));
    close(fd);
    return data;
}

// Pictures as a camera or a download folder has them: a few prefixes, numbered, 10 KB to
// 500 KB with an odd one of up to 3 MB, content that does not compress.
struct Pictures
{
    std::vector<std::string> groups;
    std::vector<std::string> names;
    std::vector<std::string> contents;

    Pictures(int count, unsigned seed)
    {
        static const char *const prefixes[] = {"holiday", "beach", "IMG_",   "DSC",
                                               "party",   "cat",   "sunset", "wedding"};
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i) {
            const std::string prefix = prefixes[random() % std::size(prefixes)];
            const double top = std::log(random() % 20 == 0 ? 3 << 20 : 500 << 10);
            const double size =
                std::exp(std::uniform_real_distribution<>(std::log(10 << 10), top)(random));
            std::string data(size_t(size), '\0');
            for (char &c : data)
                c = char(random());
            groups.push_back(prefix);
            names.push_back(prefix + std::to_string(1000 + i).substr(1) + ".jpg");
            contents.push_back(std::move(data));
        }
    }
};

} // namespace

class TestCrossFs : public QObject
{
    Q_OBJECT

private slots:
    void extendedAttributesAndAcl();
    void holes_data();
    void holes();
    void holesOntoAFillingDisk();
    void shortCopyIsCaught_data();
    void shortCopyIsCaught();
    void fileTooLargeForDisk();
    void nameTooLong();
    void volumeFormatOf_data();
    void volumeFormatOf();
    void ignoresCaseOnLocalDisk();
    void otherUsersFileAsOrdinaryUser();
    void fatDriverSpoilsNoFile_data();
    void fatDriverSpoilsNoFile();
};

// GNU mv keeps them; a download's origin and the ACL a user set must survive a move too.
void TestCrossFs::extendedAttributesAndAcl()
{
    TempTree s;
    const fs::path from = s.createDir("src");
    Tmpfs &toDisk = s.mountTmpfs("mnt", "16m");
    MOUNT_OR_SKIP(toDisk);
    const fs::path to = toDisk.path();
    const fs::path src = from / "download.jpg";
    writeFile(src, "pixels");
    const char url[] = "https://example.org/picture.jpg";
    if (setxattr(src.c_str(), "user.xdg.origin.url", url, sizeof url - 1, 0) != 0)
        QSKIP("this disk takes no user attributes");
    const QString setfacl = QStandardPaths::findExecutable(QStringLiteral("setfacl"));
    bool acl = false;
    if (!setfacl.isEmpty())
        acl = QProcess::execute(setfacl, {"-m", "u:nobody:r", QString::fromStdString(src)}) == 0;
    const std::string aclBefore = xattr(src, "system.posix_acl_access");

    const fs::path dst = to / "download.jpg";
    QCOMPARE(realFileSystem().moveFile(src, dst).status, MoveStatus::Moved);
    QCOMPARE(readFile(dst), std::string("pixels"));
    QCOMPARE(xattr(dst, "user.xdg.origin.url"), std::string(url));
    if (!acl)
        QSKIP("no setfacl here (package acl): the ACL was not tried");
    QVERIFY(aclBefore != "(none)");
    QCOMPARE(xattr(dst, "system.posix_acl_access"), aclBefore);
}

void TestCrossFs::holes_data()
{
    QTest::addColumn<bool>("sourceOnTmpfs");
    QTest::addColumn<bool>("targetOnTmpfs");
    QTest::addColumn<int>("run");          // bytes in each run of data
    const int longRun = (5 << 20) + 12345; // several of the copy's chunks, and a part of one
    QTest::newRow("disk to tmpfs") << false << true << (64 << 10);
    QTest::newRow("tmpfs to disk") << true << false << (64 << 10);
    QTest::newRow("tmpfs to another tmpfs") << true << true << (64 << 10);
    QTest::newRow("long runs, disk to tmpfs") << false << true << longRun;
    QTest::newRow("long runs, tmpfs to disk") << true << false << longRun;
}

// A file with holes stays sparse: its copy takes no more blocks than it does.
void TestCrossFs::holes()
{
    QFETCH(bool, sourceOnTmpfs);
    QFETCH(bool, targetOnTmpfs);
    QFETCH(int, run);
    TempTree s;
    const fs::path from = s.createDir("a");
    const fs::path to = s.createDir("b");
    if (sourceOnTmpfs) {
        const Tmpfs &disk = s.mountTmpfs("a", "64m");
        MOUNT_OR_SKIP(disk);
    }
    if (targetOnTmpfs) {
        const Tmpfs &disk = s.mountTmpfs("b", "64m");
        MOUNT_OR_SKIP(disk);
    }

    const fs::path src = from / "disk.img";
    QVERIFY(writeSparse(src, run));
    struct stat before;
    QCOMPARE(stat(src.c_str(), &before), 0);
    if (before.st_blocks * 512 >= before.st_size)
        QSKIP("this disk does not keep holes");
    const std::string content = readFile(src);

    const fs::path dst = to / "disk.img";
    QCOMPARE(realFileSystem().moveFile(src, dst).status, MoveStatus::Moved);
    struct stat after;
    QCOMPARE(stat(dst.c_str(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QVERIFY(readFile(dst) == content);
    // Allocation may round up a little, never to the whole length (65,536 blocks).
    QVERIFY2(after.st_blocks <= 2 * before.st_blocks + 64,
             qPrintable(QStringLiteral("%1 blocks, the source had %2")
                            .arg(after.st_blocks)
                            .arg(before.st_blocks)));
}

// A file with holes onto a disk that fills up in its last run of data: the move fails as a full
// disk, the file stays whole at its source, and nothing is left on the disk.
void TestCrossFs::holesOntoAFillingDisk()
{
    TempTree s;
    const fs::path from = s.createDir("a");
    Tmpfs &toDisk = s.mountTmpfs("b", "8m"); // the first run fits, the second does not
    MOUNT_OR_SKIP(toDisk);
    const fs::path to = toDisk.path();
    const fs::path src = from / "disk.img";
    QVERIFY(writeSparse(src, (5 << 20) + 12345));
    struct stat before;
    QCOMPARE(stat(src.c_str(), &before), 0);
    if (before.st_blocks * 512 >= before.st_size)
        QSKIP("this disk does not keep holes");
    const std::string content = readFile(src);

    const FileSystem::MoveResult r = realFileSystem().moveFile(src, to / "disk.img");
    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY2(r.error.contains(QStringLiteral("the disk is full")), qPrintable(r.error));
    QVERIFY(readFile(src) == content);
    QCOMPARE(entryCount(to), 0);
}

void TestCrossFs::shortCopyIsCaught_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one chunk") << 1000;
    QTest::newRow("last of several chunks") << (3 << 20) + 17;
}

// The copy's length is checked before its source can go: a copy that came out short fails the
// move and leaves no file behind.
void TestCrossFs::shortCopyIsCaught()
{
    QFETCH(int, size);
    TempTree s;
    const fs::path from = s.createDir("src");
    Tmpfs &toDisk = s.mountTmpfs("mnt", "16m");
    MOUNT_OR_SKIP(toDisk);
    const fs::path to = toDisk.path();
    const fs::path src = from / "pic.jpg";
    const std::string content = patterned(size_t(size));
    writeFile(src, content);

    ShortCopyFileSystem fsys;
    const FileSystem::MoveResult r = fsys.moveFile(src, to / "pic.jpg");
    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY2(
        r.error.contains(QStringLiteral("came out short (%1 of %2 bytes)").arg(size - 1).arg(size)),
        qPrintable(r.error));
    QVERIFY(readFile(src) == content);
    QCOMPARE(entryCount(to), 0);
}

// A file larger than the disk takes in one file (FAT32: 4 GiB) fails in words, here made real
// by the process's file size limit, which fails writes with EFBIG on any file system.
void TestCrossFs::fileTooLargeForDisk()
{
    TempTree s;
    const fs::path from = s.createDir("src");
    Tmpfs &toDisk = s.mountTmpfs("mnt", "16m");
    MOUNT_OR_SKIP(toDisk);
    const fs::path to = toDisk.path();
    const fs::path src = from / "video.mp4";
    const std::string content = patterned(3 << 20);
    writeFile(src, content);

    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileSystem::MoveResult r = realFileSystem().moveFile(src, to / "video.mp4");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY2(r.error.contains(QStringLiteral("the file is too large for this disk")),
             qPrintable(r.error));
    QVERIFY(readFile(src) == content);
    QCOMPARE(entryCount(to), 0);
}

// A name the disk refuses is named in the message, not "File name too long".
void TestCrossFs::nameTooLong()
{
    TempTree s;
    const std::string name(300, 'x');
    QString error;
    QVERIFY(!realFileSystem().createFolder(s.root() / name, &error));
    QCOMPARE(error,
             QStringLiteral("\u201C%1\u201D is not allowed on this disk (the name is too long)")
                 .arg(QString::fromStdString(name)));
}

void TestCrossFs::volumeFormatOf_data()
{
    QTest::addColumn<qulonglong>("type");
    QTest::addColumn<QString>("mountType");
    QTest::addColumn<VolumeFormat>("format");
    QTest::newRow("vfat") << 0x4d44ull << "vfat" << VolumeFormat::Fat;
    QTest::newRow("kernel exfat") << 0x2011bab0ull << "exfat" << VolumeFormat::ExFat;
    QTest::newRow("ntfs3") << 0x7366746eull << "ntfs3" << VolumeFormat::Ntfs;
    QTest::newRow("fusefat") << 0x65735546ull << "fuse.fusefat" << VolumeFormat::Fat;
    QTest::newRow("ntfs-3g on a device") << 0x65735546ull << "fuseblk" << VolumeFormat::Ntfs;
    QTest::newRow("exfat-fuse with subtype")
        << 0x65735546ull << "fuseblk.exfat" << VolumeFormat::ExFat;
    QTest::newRow("sshfs") << 0x65735546ull << "fuse.sshfs" << VolumeFormat::Other;
    QTest::newRow("bare fuse") << 0x65735546ull << "fuse" << VolumeFormat::Other;
    QTest::newRow("ext4") << 0xef53ull << "ext4" << VolumeFormat::Other;
    QTest::newRow("tmpfs") << 0x01021994ull << "tmpfs" << VolumeFormat::Other;
}

void TestCrossFs::volumeFormatOf()
{
    QFETCH(qulonglong, type);
    QFETCH(QString, mountType);
    QFETCH(VolumeFormat, format);
    QCOMPARE(::volumeFormatOf(type, mountType.toStdString()), format);
}

// A disk that keeps case apart: a folder alone, and one beside its twin in other case (which
// a case-blind disk could not hold).
void TestCrossFs::ignoresCaseOnLocalDisk()
{
    TempTree s;
    fs::create_directory(s.root() / "Frondel");
    QVERIFY(!volumeIgnoresCase(s.root() / "Frondel" / ""));
    QVERIFY(!volumeUsesWindowsNames(s.root() / "Frondel"));
    fs::create_directory(s.root() / "fRONDEL");
    QVERIFY(!volumeIgnoresCase(s.root() / "Frondel"));
    // No letter to swap: the format decides.
    fs::create_directory(s.root() / "2024");
    QVERIFY(!volumeIgnoresCase(s.root() / "2024"));
}

// An ordinary user moving a file that belongs to someone else onto another file system: the
// owner cannot be kept, and that must not fail the move. Root never takes this path.
void TestCrossFs::otherUsersFileAsOrdinaryUser()
{
    if (geteuid() != 0)
        QSKIP("only root can make a file of another user to move");
    TempTree s;
    QCOMPARE(chmod(s.root().c_str(), 0755), 0);
    const fs::path from = s.createDir("src");
    Tmpfs &toDisk = s.mountTmpfs("mnt", "8m", "0777");
    MOUNT_OR_SKIP(toDisk);
    const fs::path to = toDisk.path();
    QCOMPARE(chmod(from.c_str(), 0777), 0);
    const fs::path src = from / "theirs.jpg";
    writeFile(src, "their pixels");
    QCOMPARE(chmod(src.c_str(), 0644), 0);
    const timespec times[2] = {{1'500'000'000, 0}, {1'600'000'000, 5}};
    QCOMPARE(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    const fs::path dst = to / "theirs.jpg";

    const testing::OrdinaryRun run = testing::runAsOrdinaryUser([&]() -> std::string {
        const FileSystem::MoveResult r = realFileSystem().moveFile(src, dst);
        if (r.status != MoveStatus::Moved)
            return "not moved: " + r.error.toStdString();
        struct stat st;
        if (lstat(dst.c_str(), &st) != 0)
            return "no file at the target";
        if (st.st_uid != testing::ordinaryUid())
            return "the copy does not belong to the user who made it";
        if ((st.st_mode & 07777) != 0644 || st.st_mtim.tv_sec != 1'600'000'000 ||
            st.st_mtim.tv_nsec != 5)
            return "mode or time not kept";
        return {};
    });
    if (!run.ran)
        QSKIP(qPrintable(run.failure));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QCOMPARE(readFile(dst), std::string("their pixels"));
    QVERIFY(!fs::exists(src));
}

void TestCrossFs::fatDriverSpoilsNoFile_data()
{
    QTest::addColumn<bool>("ordinaryUser");
    QTest::newRow("as root") << false;
    QTest::newRow("as an ordinary user") << true;
}

// 303 pictures onto a 64 MB FAT16 stick through fusefat, which takes every write and, when a
// folder's later names are written, puts them into the clusters of a file written earlier.
// Whatever the driver does: every file reported moved reads back as its original, and every
// other one is whole at its source.
void TestCrossFs::fatDriverSpoilsNoFile()
{
    QFETCH(bool, ordinaryUser);
    if (!ordinaryUser && geteuid() != 0)
        QSKIP("the ordinary user's row covers a run without root");
    TempTree s;
    const fs::path source = s.createDir("src");
    const fs::path stick = s.createDir("stick");
    if (ordinaryUser && geteuid() == 0) {
        QCOMPARE(chmod(s.root().c_str(), 0755), 0);
        QCOMPARE(chown(source.c_str(), testing::ordinaryUid(), testing::ordinaryGid()), 0);
        QCOMPARE(chown(stick.c_str(), testing::ordinaryUid(), testing::ordinaryGid()), 0);
    }
    const Pictures pictures(303, 3);

    const auto body = [&]() -> std::string {
        testing::DiskImage disk(testing::DiskImage::Format::Fat16, stick, 64);
        if (!disk.mounted())
            return "skip: " + disk.error().toStdString();
        const size_t n = pictures.names.size();
        for (size_t i = 0; i < n; ++i)
            writeFile(source / pictures.names[i], pictures.contents[i]);
        const fs::path root = disk.path() / "Frondel";
        std::vector<FileSystem::MoveResult> results(n);
        {
            // Placed in rounds of 20, as a long run is, so that later rounds write into the
            // folders of earlier ones.
            MoveBatch::Limits limits;
            limits.files = 20;
            MoveBatch batch(
                realFileSystem(),
                [&](std::size_t i, const FileSystem::MoveResult &r) { results[i] = r; }, limits);
            fs::create_directory(root);
            for (size_t i = 0; i < n; ++i) {
                const fs::path group = root / pictures.groups[i];
                std::error_code ec;
                fs::create_directory(group, ec);
                batch.add(source / pictures.names[i], group / pictures.names[i], i);
            }
            batch.commit();
        }
        int moved = 0;
        int spoiled = 0;
        std::map<QString, int> reasons;
        for (size_t i = 0; i < n; ++i) {
            const fs::path from = source / pictures.names[i];
            const fs::path to = root / pictures.groups[i] / pictures.names[i];
            if (results[i].status == MoveStatus::Moved) {
                ++moved;
                if (fs::exists(from))
                    return pictures.names[i] + ": moved, but still at its source";
                if (readFromDisk(to) != pictures.contents[i])
                    return pictures.names[i] + ": moved, but the copy differs";
                continue;
            }
            if (readFile(from) != pictures.contents[i])
                return pictures.names[i] + ": not moved, and its source is not whole";
            if (results[i].error.contains(QLatin1String("differs from the original"))) {
                ++spoiled;
                // No wrong file is left under a real name.
                if (fs::exists(to))
                    return pictures.names[i] + ": its spoiled copy is still there";
            }
            ++reasons[results[i].error];
        }
        qInfo("%d of %zu moved; %d copies came back from the disk spoiled and were removed, "
              "their originals kept",
              moved, n, spoiled);
        for (const auto &[why, count] : reasons)
            qInfo("%d not moved: %s", count, qPrintable(why));
        if (moved == 0)
            return "nothing moved";
        return {};
    };
    const testing::OrdinaryRun run =
        ordinaryUser ? testing::runAsOrdinaryUser(body)
                     : testing::OrdinaryRun{true, QString::fromStdString(body())};
    if (!run.ran)
        QSKIP(qPrintable(run.failure));
    if (run.failure.startsWith(QLatin1String("skip: ")))
        QSKIP(qPrintable(run.failure.mid(6)));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
}

QTEST_GUILESS_MAIN(TestCrossFs)
#include "tst_crossfs.moc"
