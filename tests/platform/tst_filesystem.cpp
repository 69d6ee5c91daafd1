// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "disk.h"
#include "fileenumerator.h"
#include "filesystem.h"
#include "movebatch.h"
#include "nativepath.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using MoveStatus = FileSystem::MoveStatus;
using testing::readBytes;
using testing::TempTree;
using testing::Tmpfs;
using testing::writeFile;
using EntryKind = FileSystem::EntryKind;

Q_DECLARE_METATYPE(FileSystem::EntryKind)
Q_DECLARE_METATYPE(FileSystem::MoveStatus)

namespace {

fs::path native(const QByteArray &bytes)
{
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
}

// Content that shows a mix-up or a cut at any offset.
QByteArray patterned(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4096) & 0xff);
    return data;
}

bool entryExists(const fs::path &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Every name in a folder, hidden ones included: nothing may be left behind.
QStringList allEntries(const fs::path &folder)
{
    QStringList names;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        names << displayName(e.path().filename());
    names.sort();
    return names;
}

// A source folder and a target folder, on one file system or on two.
struct Fixture
{
    TempTree tree;
    fs::path base = tree.root();
    fs::path source;
    fs::path target;
    Tmpfs *tmpfs = nullptr;

    explicit Fixture(bool crossFs, const QByteArray &tmpfsSize = "8m")
    {
        source = tree.createDir("src");
        if (crossFs) {
            tmpfs = &tree.mountTmpfs("mnt", tmpfsSize);
            target = base / "mnt" / "group";
            if (tmpfs->mounted())
                fs::create_directory(target);
        } else {
            target = tree.createDir("group");
        }
    }
};

// Every step is the real one unless a test says otherwise.
class FaultyFileSystem : public FileSystem
{
public:
    fs::path failRemoveOf;     // removeFile of this path fails
    bool forceCrossFs = false; // the first rename reports another file system
    bool throwInProgress = false;
    bool killInProgress = false;
    fs::path createDuringCopy;        // a file that turns up at this path while copying
    fs::path throwWhileCopying;       // copying this source throws
    fs::path killWhileCopying;        // the process dies while copying this source
    int killAtPlacing = 0;            // the process dies at the n-th rename of a copy into place
    fs::path killAtRemoveOf;          // the process dies instead of removing this path
    int syncFsErr = 0;                // syncFileSystem fails with this
    fs::path failSyncOf;              // syncFile of this path fails
    fs::path failSyncOfCopyOf;        // syncFile of this source's temporary copy fails
    fs::path spoilCopyOf;             // the copy of this source gets a wrong byte as it is written
    fs::path spoilEarlierCopyOf;      // ... this source's copy, when the next file is copied
    fs::path spoilWhenCopying;        // that next file
    fs::path failReadBackOf;          // reading this path back from its disk fails
    long writeCap = -1;               // each write of a copy takes at most this many bytes
    std::vector<fs::path> readBackOf; // every path read back
    std::uint64_t lastProgress = 0;
    int progressCalls = 0;
    int syncFsCalls = 0;
    std::vector<fs::path> synced;        // every path given to syncFile
    std::map<fs::path, fs::path> copyOf; // source -> its temporary copy

    int removeFile(const fs::path &p) override
    {
        if (!killAtRemoveOf.empty() && p == killAtRemoveOf)
            raise(SIGKILL);
        if (!failRemoveOf.empty() && p == failRemoveOf)
            return EACCES;
        return FileSystem::removeFile(p);
    }
    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        if (isTemporary(*from.name) && ++m_placings == killAtPlacing)
            raise(SIGKILL);
        if (forceCrossFs && !isTemporary(*from.name))
            return EXDEV;
        const int err = FileSystem::renameNoReplace(from, to);
        if (err == 0 && isTemporary(*from.name) && afterPlacing)
            afterPlacing();
        return err;
    }
    std::function<void()> afterPlacing; // another program at work once a copy is in place
    int copyToNewFile(const fs::path &source, const fs::path &temp, ContentHash &hash) override
    {
        m_copying = source;
        copyOf[source] = temp;
        const int err = FileSystem::copyToNewFile(source, temp, hash);
        m_copying.clear();
        if (err == 0 && source == spoilCopyOf)
            spoil(temp);
        // A driver that writes a later file into an earlier one's clusters: the earlier copy
        // is spoiled wherever it is now, under its hidden name or its real one.
        if (err == 0 && source == spoilWhenCopying) {
            const fs::path &earlier = copyOf.at(spoilEarlierCopyOf);
            spoil(entryExists(earlier) ? earlier : finalTarget);
        }
        return err;
    }
    long writeSome(int fd, const char *data, std::size_t size, std::int64_t at) override
    {
        if (writeCap >= 0)
            size = std::min(size, std::size_t(writeCap));
        return FileSystem::writeSome(fd, data, size, at);
    }
    int readBack(const fs::path &p, ContentHash &hash) override
    {
        readBackOf.push_back(p);
        if (p == failReadBackOf)
            return EIO;
        return FileSystem::readBack(p, hash);
    }
    fs::path finalTarget; // where spoilEarlierCopyOf's copy goes

    // One byte in the middle changed, the length kept: only the content tells.
    static void spoil(const fs::path &p)
    {
        const int fd = open(p.c_str(), O_RDWR);
        QVERIFY(fd >= 0);
        struct stat st;
        QCOMPARE(fstat(fd, &st), 0);
        char c = 0;
        QCOMPARE(pread(fd, &c, 1, st.st_size / 2), ssize_t(1));
        c = char(c ^ 0x5a);
        QCOMPARE(pwrite(fd, &c, 1, st.st_size / 2), ssize_t(1));
        close(fd);
    }
    void copyProgress(std::uint64_t bytesCopied) override
    {
        lastProgress = bytesCopied;
        ++progressCalls;
        if (killInProgress || (!killWhileCopying.empty() && m_copying == killWhileCopying))
            raise(SIGKILL);
        if (throwInProgress || (!throwWhileCopying.empty() && m_copying == throwWhileCopying))
            throw std::runtime_error("stopped");
        if (!createDuringCopy.empty() && !entryExists(createDuringCopy))
            writeFile(createDuringCopy, "intruder");
    }
    int syncFileSystem(int fd) override
    {
        ++syncFsCalls;
        return syncFsErr != 0 ? syncFsErr : FileSystem::syncFileSystem(fd);
    }
    int syncFile(const fs::path &p) override
    {
        synced.push_back(p);
        if (!failSyncOf.empty() && p == failSyncOf)
            return EIO;
        if (auto it = copyOf.find(failSyncOfCopyOf); it != copyOf.end() && p == it->second)
            return EIO;
        return FileSystem::syncFile(p);
    }

    static bool isTemporary(const fs::path &p)
    {
        return p.filename().native().starts_with(".frondel-");
    }

private:
    fs::path m_copying;
    int m_placings = 0;
};

// Files for one batch in a fixture, each with content, mode and time of its own.
struct BatchFiles
{
    std::vector<fs::path> sources;
    std::vector<fs::path> targets;
    std::vector<QByteArray> contents;

    BatchFiles(const Fixture &f, int count, qsizetype size = 0)
    {
        for (int i = 0; i < count; ++i) {
            const std::string name = "pic" + std::to_string(i) + ".jpg";
            sources.push_back(f.source / name);
            targets.push_back(f.target / name);
            contents.push_back(size > 0 ? patterned(size) + QByteArray::number(i)
                                        : "content of " + QByteArray::fromStdString(name));
            writeFile(sources.back(), contents.back());
            chmod(sources.back().c_str(), mode_t(0600 + 040 * (i % 2)));
            const timespec times[2] = {{1'000'000'000 + i, 111},
                                       {1'100'000'000 + i * 1000, 222'333'444 + i}};
            utimensat(AT_FDCWD, sources.back().c_str(), times, 0);
        }
    }
    int size() const { return int(sources.size()); }
};

// What a batch reports, by tag, and how often each tag was reported.
struct Reports
{
    std::map<std::size_t, FileSystem::MoveResult> results;
    std::map<std::size_t, int> times;

    MoveBatch::Finished callback()
    {
        return [this](std::size_t tag, const FileSystem::MoveResult &r) {
            results[tag] = r;
            ++times[tag];
        };
    }
    bool eachOnce(int count) const
    {
        if (times.size() != size_t(count))
            return false;
        for (int i = 0; i < count; ++i) {
            const auto it = times.find(size_t(i));
            if (it == times.end() || it->second != 1)
                return false;
        }
        return true;
    }
    MoveStatus status(int tag) const { return results.at(size_t(tag)).status; }
};

// Hidden temporary copies in a folder: what a stopped move may leave, never shown in a listing.
int temporaryCount(const fs::path &folder)
{
    int n = 0;
    for (const QString &name : allEntries(folder)) {
        if (name.startsWith(QLatin1String(".frondel-")) && name.endsWith(QLatin1String(".part")))
            ++n;
    }
    return n;
}

// An ext4 image on a loop device, mounted at folder/"disk": a disk whose blocks a test can
// change under the file system, in the image, while the file system's cache holds the file.
class LoopDisk
{
public:
    explicit LoopDisk(const fs::path &folder) : m_image(folder / "disk.img"), m_at(folder / "disk")
    {
        std::error_code ec;
        fs::create_directories(m_at, ec);
        QProcess losetup;
        if (!run("truncate", {"-s", "16M", path(m_image)}) ||
            !run("mkfs.ext4", {"-q", "-F", path(m_image)}))
            return;
        losetup.start(QStringLiteral("losetup"), {"-f", "--show", path(m_image)});
        if (!losetup.waitForFinished() || losetup.exitCode() != 0)
            return;
        m_loop = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
        m_mounted = run("mount", {m_loop, path(m_at)});
    }
    ~LoopDisk()
    {
        if (m_mounted)
            run("umount", {path(m_at)});
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
    }
    bool mounted() const { return m_mounted; }
    const fs::path &at() const { return m_at; }
    const fs::path &image() const { return m_image; }

private:
    static QString path(const fs::path &p) { return QString::fromStdString(p.string()); }
    static bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    fs::path m_image;
    fs::path m_at;
    QString m_loop;
    bool m_mounted = false;
};

// Where a file's first byte lies on its disk; -1 when the file system does not say.
std::int64_t physicalStart(const fs::path &p)
{
    const int fd = open(p.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    alignas(fiemap) char buffer[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
    auto *map = reinterpret_cast<fiemap *>(buffer);
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 1;
    const int r = ioctl(fd, FS_IOC_FIEMAP, map);
    close(fd);
    if (r != 0 || map->fm_mapped_extents < 1 ||
        (map->fm_extents[0].fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)))
        return -1;
    return std::int64_t(map->fm_extents[0].fe_physical);
}

} // namespace

class TestFileSystem : public QObject
{
    Q_OBJECT

private slots:
    void errorWordsNeverUnknown_data();
    void errorWordsNeverUnknown();
    void entryKind_data();
    void entryKind();
    void createFolder_data();
    void createFolder();
    void move_data();
    void move();
    void targetExists_data();
    void targetExists();
    void sourceMissing_data();
    void sourceMissing();
    void linkLoop_data();
    void linkLoop();
    void targetAppearsDuringCopy();
    void diskFullDuringCopy();
    void readBackReadsTheDisk();
    void shortWrites_data();
    void shortWrites();
    void failingSourceDelete_data();
    void failingSourceDelete();
    void copyStoppedByException_data() { copyPaths(); }
    void copyStoppedByException();
    void copyStoppedByKill_data() { copyPaths(); }
    void copyStoppedByKill();
    void staleTemporaries_data() { copyPaths(); }
    void staleTemporaries();
    void batchMovesTogether_data() { copyPaths(); }
    void batchMovesTogether();
    void batchFinalAtOnce();
    void batchFailingSourceDelete_data() { copyPaths(); }
    void batchFailingSourceDelete();
    void batchFlushFallback_data();
    void batchFlushFallback();
    void batchChangeBeforeCommit_data();
    void batchChangeBeforeCommit();
    void groupFolderRemoved_data();
    void groupFolderRemoved();
    void batchKilled_data();
    void batchKilled();
    void batchLimits_data();
    void batchLimits();
    void batchAbandoned_data();
    void batchAbandoned();
    void batchProvesCopies_data();
    void batchProvesCopies();
    void batchProvesOnlyCopies();
    void batchLeavesAnotherProgramsFile_data();
    void batchLeavesAnotherProgramsFile();

private:
    // The copy runs across a real file system boundary, or on one file system with the
    // first rename made to claim there is one.
    static void copyPaths()
    {
        QTest::addColumn<bool>("crossFs");
        QTest::newRow("other fs") << true;
        QTest::newRow("forced copy") << false;
    }
};

void TestFileSystem::entryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<EntryKind>("kind");
    QTest::newRow("missing") << "missing" << EntryKind::None;
    QTest::newRow("file") << "file" << EntryKind::File;
    QTest::newRow("folder") << "folder" << EntryKind::Folder;
    QTest::newRow("link to file") << "linkfile" << EntryKind::File;
    QTest::newRow("link to folder") << "linkfolder" << EntryKind::File;
    QTest::newRow("dangling link") << "dangling" << EntryKind::File;
    QTest::newRow("pipe") << "pipe" << EntryKind::Other;
    // A trailing separator follows a final link, which is how callers ask where it leads.
    QTest::newRow("link to folder, trailing separator") << "linkfolder/" << EntryKind::Folder;
    QTest::newRow("link to file, trailing separator") << "linkfile/" << EntryKind::None;
}

void TestFileSystem::entryKind()
{
    QFETCH(QString, name);
    QFETCH(EntryKind, kind);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = nativePath(tmp.path());
    writeFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "linkfile");
    fs::create_symlink(dir / "folder", dir / "linkfolder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    QCOMPARE(mkfifo((dir / "pipe").c_str(), 0644), 0);

    QCOMPARE(realFileSystem().entryKind(dir / nativePath(name)), kind);
}

void TestFileSystem::createFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("created");
    QTest::newRow("new") << "new" << true;
    QTest::newRow("existing folder") << "folder" << false;
    QTest::newRow("plain file in the way") << "file" << false;
    QTest::newRow("two levels") << "missing/new" << false;
}

void TestFileSystem::createFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, created);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = nativePath(tmp.path());
    writeFile(dir / "file", "keep");
    fs::create_directory(dir / "folder");
    writeFile(dir / "folder" / "inside", "keep");

    QString error = QStringLiteral("untouched");
    const fs::path p = dir / nativePath(name);
    QCOMPARE(realFileSystem().createFolder(p, &error), created);
    if (created) {
        QVERIFY(fs::is_directory(fs::symlink_status(p)));
        QCOMPARE(error, QStringLiteral("untouched"));
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY(error != QStringLiteral("untouched"));
    }
    // Whatever was there stays as it was.
    QCOMPARE(readBytes(dir / "file"), QByteArray("keep"));
    QCOMPARE(readBytes(dir / "folder" / "inside"), QByteArray("keep"));
    QVERIFY(!entryExists(dir / "missing"));
}

void TestFileSystem::move_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<QString>("kind"); // file, link, relative link or dangling
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("same fs: file") << false << "file" << QByteArray("beach01.jpg");
    QTest::newRow("same fs: link") << false << "link" << QByteArray("link.jpg");
    QTest::newRow("same fs: dangling link") << false << "dangling" << QByteArray("gone.jpg");
    QTest::newRow("same fs: relative link") << false << "relative" << QByteArray("rel.jpg");
    QTest::newRow("same fs: non-UTF-8 name") << false << "file" << QByteArray("caf\xff.jpg");
    QTest::newRow("other fs: file") << true << "file" << QByteArray("beach01.jpg");
    QTest::newRow("other fs: empty file") << true << "empty" << QByteArray("empty.jpg");
    QTest::newRow("other fs: large file") << true << "large" << QByteArray("large.jpg");
    QTest::newRow("other fs: link") << true << "link" << QByteArray("link.jpg");
    QTest::newRow("other fs: dangling link") << true << "dangling" << QByteArray("gone.jpg");
    QTest::newRow("other fs: relative link") << true << "relative" << QByteArray("rel.jpg");
    QTest::newRow("other fs: non-UTF-8 name") << true << "file" << QByteArray("caf\xff.jpg");
}

void TestFileSystem::move()
{
    QFETCH(bool, crossFs);
    QFETCH(QString, kind);
    QFETCH(QByteArray, name);

    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / native(name);
    const fs::path dst = f.target / native(name);
    const fs::path linked = f.base / "linked.jpg";
    writeFile(linked, "what the link leads to");

    QByteArray content;
    if (kind == "link") {
        fs::create_symlink(linked, src);
    } else if (kind == "relative") {
        fs::create_symlink("../linked.jpg", src);
    } else if (kind == "dangling") {
        fs::create_symlink("../nowhere.jpg", src);
    } else {
        content = kind == "empty"   ? QByteArray()
                  : kind == "large" ? patterned(3 << 20) + "end"
                                    : QByteArray("pixels");
        writeFile(src, content);
        QCOMPARE(chmod(src.c_str(), 0640), 0);
        // A time well in the past, with nanoseconds, so a fresh time cannot pass for it.
        const timespec times[2] = {{1'000'000'000, 123'456'789}, {1'200'000'000, 987'654'321}};
        QCOMPARE(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    }
    struct stat before;
    QCOMPARE(lstat(src.c_str(), &before), 0);

    FaultyFileSystem fsys;
    const FileSystem::MoveResult r = fsys.moveFile(src, dst);
    QCOMPARE(r.status, MoveStatus::Moved);
    QVERIFY(r.error.isEmpty());
    QVERIFY(!entryExists(src));

    struct stat after;
    QCOMPARE(lstat(dst.c_str(), &after), 0);
    if (kind == "link" || kind == "dangling") {
        QVERIFY(S_ISLNK(after.st_mode));
        QCOMPARE(fs::read_symlink(dst), kind == "link" ? linked : fs::path("../nowhere.jpg"));
    } else if (kind == "relative") {
        // Still relative, and still leading to the same file from the target's folder (on the
        // tmpfs one folder deeper).
        QVERIFY(S_ISLNK(after.st_mode));
        QCOMPARE(fs::read_symlink(dst), fs::path(crossFs ? "../../linked.jpg" : "../linked.jpg"));
        QVERIFY(fs::equivalent(dst, linked));
    } else {
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(readBytes(dst), content);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (crossFs)
            QVERIFY(fsys.progressCalls > 0 || content.isEmpty());
    }
    // What the link leads to is never touched.
    QCOMPARE(readBytes(linked), QByteArray("what the link leads to"));
    QCOMPARE(allEntries(f.target), QStringList{displayName(native(name))});
    QCOMPARE(allEntries(f.source), QStringList());
}

void TestFileSystem::targetExists_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<bool>("danglingTarget");
    QTest::newRow("same fs: file there") << false << false;
    QTest::newRow("same fs: dangling link there") << false << true;
    QTest::newRow("other fs: file there") << true << false;
    QTest::newRow("other fs: dangling link there") << true << true;
}

void TestFileSystem::targetExists()
{
    QFETCH(bool, crossFs);
    QFETCH(bool, danglingTarget);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "a.jpg";
    const fs::path dst = f.target / "a.jpg";
    writeFile(src, "source");
    if (danglingTarget)
        fs::create_symlink("nowhere", dst);
    else
        writeFile(dst, "already there");

    FaultyFileSystem fsys;
    const FileSystem::MoveResult r = fsys.moveFile(src, dst);
    QCOMPARE(r.status, MoveStatus::TargetExists);
    QCOMPARE(readBytes(src), QByteArray("source"));
    if (danglingTarget)
        QCOMPARE(fs::read_symlink(dst), fs::path("nowhere"));
    else
        QCOMPARE(readBytes(dst), QByteArray("already there"));
    QCOMPARE(allEntries(f.target), QStringList{"a.jpg"});
    QCOMPARE(fsys.progressCalls, 0); // no copy was even started
}

void TestFileSystem::sourceMissing_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::newRow("same fs") << false;
    QTest::newRow("other fs") << true;
}

void TestFileSystem::sourceMissing()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());

    const FileSystem::MoveResult r =
        realFileSystem().moveFile(f.source / "gone.jpg", f.target / "gone.jpg");
    QCOMPARE(r.status, MoveStatus::SourceMissing);
    QCOMPARE(allEntries(f.target), QStringList());
}

void TestFileSystem::linkLoop_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<bool>("forced");
    QTest::newRow("same fs") << false << false;
    QTest::newRow("other fs") << true << false;
    QTest::newRow("forced copy") << false << true;
}

// A link that leads round to itself is there: it is never taken for a file gone.
void TestFileSystem::linkLoop()
{
    QFETCH(bool, crossFs);
    QFETCH(bool, forced);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path a = f.source / "a.jpg";
    const fs::path b = f.source / "b.jpg";
    QCOMPARE(symlink("b.jpg", a.c_str()), 0);
    QCOMPARE(symlink("a.jpg", b.c_str()), 0);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = forced;
    const FileSystem::MoveResult r = fsys.moveFile(a, f.target / "a.jpg");
    // It moves as any link that leads nowhere does, its text kept.
    QVERIFY2(r.status == MoveStatus::Moved, qPrintable(r.error));
    QVERIFY(r.link);
    QCOMPARE(fs::read_symlink(f.target / "a.jpg"), fs::path("b.jpg"));
    QCOMPARE(allEntries(f.source), QStringList{"b.jpg"});
    QCOMPARE(allEntries(f.target), QStringList{"a.jpg"});
}

void TestFileSystem::targetAppearsDuringCopy()
{
    // The copy path without a second file system: the first rename claims EXDEV.
    Fixture f(false);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "a.jpg";
    const fs::path dst = f.target / "a.jpg";
    const QByteArray content = patterned(3 << 20);
    writeFile(src, content);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = true;
    fsys.createDuringCopy = dst;
    const FileSystem::MoveResult r = fsys.moveFile(src, dst);
    QCOMPARE(r.status, MoveStatus::TargetExists);
    QVERIFY(fsys.progressCalls > 0);
    // The newcomer is not replaced, the source is whole, the copy is gone.
    QCOMPARE(readBytes(dst), QByteArray("intruder"));
    QCOMPARE(readBytes(src), content);
    QCOMPARE(allEntries(f.target), QStringList{"a.jpg"});
}

void TestFileSystem::diskFullDuringCopy()
{
    Fixture f(true, "256k");
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "big.jpg";
    const fs::path dst = f.target / "big.jpg";
    const QByteArray content = patterned(2 << 20);
    writeFile(src, content);

    const FileSystem::MoveResult r = realFileSystem().moveFile(src, dst);
    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY(!r.error.isEmpty());
    QVERIFY2(r.error.contains(QStringLiteral("the disk is full")), qPrintable(r.error));
    QCOMPARE(readBytes(src), content);
    // Neither the final name nor a temporary copy is left.
    QCOMPARE(allEntries(f.target), QStringList());
}

// The copy is spoiled on the disk after it was written and flushed, while the page cache still
// holds the right bytes: only a read that goes to the disk sees it.
void TestFileSystem::readBackReadsTheDisk()
{
    TempTree tree;
    QVERIFY(tree.isValid());
    LoopDisk disk(tree.root());
    if (!disk.mounted())
        QSKIP("no loop device can be mounted here");
    const fs::path src = tree.createDir("src") / "pic.jpg";
    const fs::path dst = disk.at() / "pic.jpg";
    const QByteArray content = patterned(256 << 10);
    writeFile(src, content);

    struct SpoilingFileSystem : FileSystem
    {
        fs::path image;
        bool spoiled = false;
        bool cacheRight = false;
        QByteArray content;
        void prepareReadBack(const fs::path &p) override
        {
            const std::int64_t at = physicalStart(p);
            const int fd = open(image.c_str(), O_RDWR);
            if (at >= 0 && fd >= 0) {
                char c = 0;
                spoiled = pread(fd, &c, 1, at + 1000) == 1 && (c = char(c ^ 0x5a), true) &&
                          pwrite(fd, &c, 1, at + 1000) == 1 && fsync(fd) == 0;
            }
            if (fd >= 0)
                close(fd);
            cacheRight = readBytes(p) == content;
            FileSystem::prepareReadBack(p);
        }
    } fsys;
    fsys.image = disk.image();
    fsys.content = content;
    const FileSystem::MoveResult r = fsys.moveFile(src, dst);
    if (!fsys.spoiled)
        QSKIP("the copy's place on the disk is not known here");
    QVERIFY(fsys.cacheRight);
    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY2(r.error.contains(QStringLiteral("differs from the original")), qPrintable(r.error));
    QCOMPARE(readBytes(src), content);
    QVERIFY(!entryExists(dst));
}

void TestFileSystem::shortWrites_data()
{
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("moved");
    // Writes cut short at offsets that never meet a buffer's end: what follows a short write
    // must go on where it stopped.
    QTest::newRow("plain, 1000 bytes a write") << false << 1000 << true;
    QTest::newRow("plain, 1 byte a write") << false << 1 << true;
    QTest::newRow("sparse, 1000 bytes a write") << true << 1000 << true;
    QTest::newRow("sparse, 1 byte a write") << true << 1 << true;
    // A disk that takes nothing and says no error.
    QTest::newRow("plain, nothing written") << false << 0 << false;
    QTest::newRow("sparse, nothing written") << true << 0 << false;
}

void TestFileSystem::shortWrites()
{
    QFETCH(bool, sparse);
    QFETCH(int, cap);
    QFETCH(bool, moved);
    Fixture f(false);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "pic.jpg";
    const fs::path dst = f.target / "pic.jpg";
    // More than one buffer of data; the sparse one has a hole between its two parts.
    const QByteArray head = patterned(150 << 10);
    const qsizetype holeSize = 2 << 20;
    QByteArray content = head;
    writeFile(src, head);
    if (sparse) {
        const QByteArray tail = patterned(70 << 10).right((70 << 10) - 3);
        const int fd = open(src.c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(pwrite(fd, tail.constData(), size_t(tail.size()), off_t(head.size() + holeSize)),
                 ssize_t(tail.size()));
        close(fd);
        content += QByteArray(holeSize, '\0') + tail;
        struct stat st;
        QCOMPARE(lstat(src.c_str(), &st), 0);
        if (std::uint64_t(st.st_blocks) * 512 >= std::uint64_t(st.st_size))
            QSKIP("this file system keeps no holes");
    }
    QCOMPARE(readBytes(src), content);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = true;
    fsys.writeCap = cap;
    const FileSystem::MoveResult r = fsys.moveFile(src, dst);
    if (moved) {
        QVERIFY2(r.status == MoveStatus::Moved, qPrintable(r.error));
        QVERIFY(r.hashed);
        QVERIFY(!entryExists(src));
        QCOMPARE(readBytes(dst), content);
        QCOMPARE(allEntries(f.target), QStringList{QStringLiteral("pic.jpg")});
    } else {
        QCOMPARE(r.status, MoveStatus::Failed);
        QVERIFY2(r.error.contains(QStringLiteral("the disk is full")), qPrintable(r.error));
        QCOMPARE(readBytes(src), content);
        QCOMPARE(allEntries(f.target), QStringList());
    }
}

void TestFileSystem::failingSourceDelete_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<QString>("kind");
    QTest::newRow("other fs: file") << true << "file";
    QTest::newRow("other fs: link") << true << "link";
    QTest::newRow("forced copy: file") << false << "file";
}

void TestFileSystem::failingSourceDelete()
{
    QFETCH(bool, crossFs);
    QFETCH(QString, kind);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "a.jpg";
    const fs::path dst = f.target / "a.jpg";
    if (kind == "link")
        fs::create_symlink("elsewhere.jpg", src);
    else
        writeFile(src, "keep me");

    FaultyFileSystem fsys;
    fsys.forceCrossFs = !crossFs;
    fsys.failRemoveOf = src;
    const FileSystem::MoveResult r = fsys.moveFile(src, dst);
    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY2(r.error.contains(errorText(EACCES)), qPrintable(r.error));
    // The file is there exactly once: at its source.
    if (kind == "link")
        QCOMPARE(fs::read_symlink(src), fs::path("elsewhere.jpg"));
    else
        QCOMPARE(readBytes(src), QByteArray("keep me"));
    QCOMPARE(allEntries(f.target), QStringList());
}

void TestFileSystem::copyStoppedByException()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "a.jpg";
    const fs::path dst = f.target / "a.jpg";
    const QByteArray content = patterned(3 << 20);
    writeFile(src, content);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = !crossFs;
    fsys.throwInProgress = true;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, fsys.moveFile(src, dst));
    QCOMPARE(fsys.progressCalls, 1);
    QVERIFY(fsys.lastProgress < std::uint64_t(content.size()));
    QCOMPARE(readBytes(src), content);
    // The partial copy is cleaned up on the way out.
    QCOMPARE(allEntries(f.target), QStringList());
}

void TestFileSystem::copyStoppedByKill()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path src = f.source / "a.jpg";
    const fs::path dst = f.target / "a.jpg";
    const QByteArray content = patterned(3 << 20);
    writeFile(src, content);

    // The process dies in the middle of the copy, so nothing can clean up.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        FaultyFileSystem fsys;
        fsys.forceCrossFs = !crossFs;
        fsys.killInProgress = true;
        fsys.moveFile(src, dst);
        _exit(0); // only reached if no copy happened
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);

    QCOMPARE(readBytes(src), content);
    QVERIFY(!entryExists(dst));
    // What is left is a hidden partial copy that no listing shows.
    const QStringList left = allEntries(f.target);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith(".frondel-") && left[0].endsWith(".part"), qPrintable(left[0]));
    QCOMPARE(countFiles(f.target), qint64(0));

    // Nobody works there any more: the next run takes the leftover away, and the file still
    // moves whole.
    FaultyFileSystem fsys;
    fsys.forceCrossFs = !crossFs;
    QCOMPARE(MoveBatch::removeStaleTemporaries(fsys, f.target), 1);
    QCOMPARE(allEntries(f.target), QStringList());
    QCOMPARE(readBytes(src), content);
    QCOMPARE(fsys.moveFile(src, dst).status, MoveStatus::Moved);
    QCOMPARE(readBytes(dst), content);
    QCOMPARE(allEntries(f.target), QStringList{"a.jpg"});
}

void TestFileSystem::staleTemporaries()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    // Left by killed runs: a partial copy and a link; and names that only look like them.
    writeFile(f.target / ".frondel-aB3xY9.part", "partial");
    fs::create_symlink("../x.jpg", f.target / ".frondel-Link00.part");
    const QStringList kept = {".frondel-abc.part", ".frondel-aB3xY9.part.jpg",
                              ".frondel-ab_xy9.part", "frondel-aB3xY9.part", "pic.jpg"};
    for (const QString &name : kept)
        writeFile(f.target / nativePath(name), "keep");
    fs::create_directory(f.target / ".frondel-Dir000.part");

    // A batch of another process is copying into the folder right now (it holds the lock on
    // the folder above): nothing may be taken from it.
    int ready[2];
    int release[2];
    QCOMPARE(pipe(ready), 0);
    QCOMPARE(pipe(release), 0);
    const pid_t other = fork();
    QVERIFY(other >= 0);
    if (other == 0) {
        close(ready[0]);
        close(release[1]);
        const int fd = open(f.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        const char ok = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1); // until the parent closes its end
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    QCOMPARE(read(ready[0], &ok, 1), ssize_t(1));
    QCOMPARE(ok, 'y');
    FaultyFileSystem fsys;
    fsys.forceCrossFs = !crossFs;
    QCOMPARE(MoveBatch::removeStaleTemporaries(fsys, f.target), 0);
    close(release[1]);
    close(ready[0]);
    waitpid(other, nullptr, 0);
    // The lookalikes, the two stale ones and the folder.
    QCOMPARE(allEntries(f.target).size(), kept.size() + 3);

    // This process's own batch is copying there: a run cleans the group folders it comes to
    // after its first copies too, and leaves its own waiting copy alone.
    const fs::path src = f.source / "b.jpg";
    writeFile(src, "moving");
    Reports reports;
    {
        MoveBatch working(fsys, reports.callback());
        working.add(src, f.target / "b.jpg", 0);
        QCOMPARE(working.pendingCount(), size_t(1));
        QCOMPARE(MoveBatch::removeStaleTemporaries(fsys, f.target), 2);
        QVERIFY(!entryExists(f.target / ".frondel-aB3xY9.part"));
        // The lookalikes, the folder and the working copy.
        QCOMPARE(allEntries(f.target).size(), kept.size() + 2);
        working.commit();
    }
    QCOMPARE(reports.status(0), MoveStatus::Moved);
    QCOMPARE(readBytes(f.target / "b.jpg"), QByteArray("moving"));
    QCOMPARE(MoveBatch::removeStaleTemporaries(fsys, f.target), 0);
    // The folder and the lookalikes stay.
    QStringList expected = kept;
    expected << ".frondel-Dir000.part"
             << "b.jpg";
    expected.sort();
    QCOMPARE(allEntries(f.target), expected);
}

void TestFileSystem::batchMovesTogether()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 5);
    files.contents[1] = patterned(3 << 20) + "large";
    writeFile(files.sources[1], files.contents[1]);
    files.contents[2].clear();
    writeFile(files.sources[2], QByteArray());
    const fs::path link = f.source / "link.jpg";
    fs::create_symlink("../elsewhere.jpg", link);
    std::vector<struct stat> before(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(lstat(files.sources[size_t(i)].c_str(), &before[size_t(i)]), 0);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = !crossFs;
    Reports reports;
    {
        MoveBatch batch(fsys, reports.callback());
        for (int i = 0; i < files.size(); ++i)
            batch.add(files.sources[size_t(i)], files.targets[size_t(i)], size_t(i));
        batch.add(link, f.target / "link.jpg", size_t(files.size()));
        QCOMPARE(batch.pendingCount(), size_t(files.size() + 1));

        // Until the commit every source is whole and no real name leads to an unflushed copy.
        QVERIFY(reports.results.empty());
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(readBytes(files.sources[size_t(i)]), files.contents[size_t(i)]);
        QCOMPARE(countFiles(f.target), qint64(0));
        QCOMPARE(temporaryCount(f.target), files.size() + 1);
        QCOMPARE(fsys.syncFsCalls, 0);

        batch.commit();
        QCOMPARE(batch.pendingCount(), size_t(0));
    }
    QVERIFY(reports.eachOnce(files.size() + 1));
    for (const auto &[tag, r] : reports.results) {
        QCOMPARE(r.status, MoveStatus::Moved);
        QVERIFY(r.error.isEmpty());
    }
    for (int i = 0; i < files.size(); ++i) {
        const fs::path &dst = files.targets[size_t(i)];
        QVERIFY(!entryExists(files.sources[size_t(i)]));
        QCOMPARE(readBytes(dst), files.contents[size_t(i)]);
        struct stat after;
        QCOMPARE(lstat(dst.c_str(), &after), 0);
        QCOMPARE(after.st_mode, before[size_t(i)].st_mode);
        QCOMPARE(after.st_mtim.tv_sec, before[size_t(i)].st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before[size_t(i)].st_mtim.tv_nsec);
    }
    QCOMPARE(fs::read_symlink(f.target / "link.jpg"), fs::path("../elsewhere.jpg"));
    QCOMPARE(allEntries(f.source), QStringList());
    QCOMPARE(allEntries(f.target).size(), files.size() + 1); // no temporary copy left
    // One flush of the file system for the copies and one for their names, whatever the
    // number of files; no file was flushed on its own.
    QCOMPARE(fsys.syncFsCalls, 2);
    for (const fs::path &p : fsys.synced)
        QVERIFY2(p.parent_path() != f.target, p.c_str());
}

void TestFileSystem::batchFinalAtOnce()
{
    // Moves within one file system, and moves that cannot be made, are final when add()
    // returns; only the copy waits for the commit.
    Fixture f(true);
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path local = f.base / "local";
    fs::create_directory(local);
    writeFile(f.source / "same.jpg", "same fs");
    writeFile(f.source / "other.jpg", "other fs");
    writeFile(f.source / "taken.jpg", "new");
    writeFile(local / "taken.jpg", "already there");

    FaultyFileSystem fsys;
    Reports reports;
    MoveBatch batch(fsys, reports.callback());
    batch.add(f.source / "same.jpg", local / "same.jpg", 0);
    QCOMPARE(reports.results.size(), size_t(1));
    QCOMPARE(reports.status(0), MoveStatus::Moved);
    QCOMPARE(readBytes(local / "same.jpg"), QByteArray("same fs"));
    QVERIFY(!entryExists(f.source / "same.jpg"));

    batch.add(f.source / "other.jpg", f.target / "other.jpg", 1);
    batch.add(f.source / "taken.jpg", local / "taken.jpg", 2);
    batch.add(f.source / "gone.jpg", local / "gone.jpg", 3);
    batch.add(f.source / "taken.jpg", f.target / "taken.jpg", 4);
    writeFile(f.target / "late.jpg", "in the way");
    batch.add(f.source / "taken.jpg", f.target / "late.jpg", 5);
    QCOMPARE(reports.results.size(), size_t(4));
    QVERIFY(!reports.results.contains(1));
    QVERIFY(!reports.results.contains(4));
    QCOMPARE(reports.status(2), MoveStatus::TargetExists);
    QCOMPARE(reports.status(3), MoveStatus::SourceMissing);
    QCOMPARE(reports.status(5), MoveStatus::TargetExists);
    QCOMPARE(readBytes(local / "taken.jpg"), QByteArray("already there"));
    QCOMPARE(batch.pendingCount(), size_t(2));

    batch.commit();
    QVERIFY(reports.eachOnce(6));
    QCOMPARE(reports.status(1), MoveStatus::Moved);
    QCOMPARE(readBytes(f.target / "other.jpg"), QByteArray("other fs"));
    QCOMPARE(reports.status(4), MoveStatus::Moved);
    QCOMPARE(readBytes(f.target / "taken.jpg"), QByteArray("new"));
    QCOMPARE(readBytes(f.target / "late.jpg"), QByteArray("in the way"));
    QCOMPARE(allEntries(f.source), QStringList());
    QCOMPARE(allEntries(f.target), (QStringList{"late.jpg", "other.jpg", "taken.jpg"}));
}

void TestFileSystem::batchFailingSourceDelete()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 3);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = !crossFs;
    fsys.failRemoveOf = files.sources[1];
    Reports reports;
    MoveBatch batch(fsys, reports.callback());
    for (int i = 0; i < files.size(); ++i)
        batch.add(files.sources[size_t(i)], files.targets[size_t(i)], size_t(i));
    batch.commit();

    QVERIFY(reports.eachOnce(3));
    QCOMPARE(reports.status(0), MoveStatus::Moved);
    QCOMPARE(reports.status(2), MoveStatus::Moved);
    QCOMPARE(reports.status(1), MoveStatus::Failed);
    const QString &error = reports.results.at(1).error;
    QVERIFY2(error.contains(errorText(EACCES)), qPrintable(error));
    // That one file is there exactly once, at its source; the others moved.
    QCOMPARE(readBytes(files.sources[1]), files.contents[1]);
    QCOMPARE(allEntries(f.source), QStringList{"pic1.jpg"});
    QCOMPARE(allEntries(f.target), (QStringList{"pic0.jpg", "pic2.jpg"}));
    QCOMPARE(readBytes(files.targets[2]), files.contents[2]);
}

void TestFileSystem::batchFlushFallback_data()
{
    QTest::addColumn<int>("syncFsErr");
    QTest::addColumn<QString>("failing"); // which per-file flush fails: none, copy, folder
    QTest::addColumn<QList<int>>("moved");

    QTest::newRow("file system flush fails") << EIO << "none" << QList<int>{0, 1, 2};
    QTest::newRow("file system flush not offered") << ENOTSUP << "none" << QList<int>{0, 1, 2};
    QTest::newRow("one copy cannot be flushed either") << EIO << "copy" << QList<int>{0, 2};
    QTest::newRow("target folder cannot be flushed") << EIO << "folder" << QList<int>{};
}

void TestFileSystem::batchFlushFallback()
{
    QFETCH(int, syncFsErr);
    QFETCH(QString, failing);
    QFETCH(QList<int>, moved);
    Fixture f(false);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 3);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = true;
    fsys.syncFsErr = syncFsErr;
    if (failing == "copy")
        fsys.failSyncOfCopyOf = files.sources[1];
    else if (failing == "folder")
        fsys.failSyncOf = f.target;
    Reports reports;
    MoveBatch batch(fsys, reports.callback());
    for (int i = 0; i < files.size(); ++i)
        batch.add(files.sources[size_t(i)], files.targets[size_t(i)], size_t(i));
    batch.commit();

    QVERIFY(reports.eachOnce(3));
    // Without a flush of the whole file system every copy was flushed on its own.
    for (int i = 0; i < files.size(); ++i) {
        const fs::path &copy = fsys.copyOf.at(files.sources[size_t(i)]);
        QVERIFY(std::find(fsys.synced.begin(), fsys.synced.end(), copy) != fsys.synced.end());
    }
    QStringList inTarget;
    for (int i = 0; i < files.size(); ++i) {
        if (moved.contains(i)) {
            QCOMPARE(reports.status(i), MoveStatus::Moved);
            QVERIFY(!entryExists(files.sources[size_t(i)]));
            QCOMPARE(readBytes(files.targets[size_t(i)]), files.contents[size_t(i)]);
            inTarget << displayName(files.targets[size_t(i)].filename());
        } else {
            QCOMPARE(reports.status(i), MoveStatus::Failed);
            QVERIFY2(reports.results.at(size_t(i)).error.contains(errorText(EIO)),
                     qPrintable(reports.results.at(size_t(i)).error));
            QCOMPARE(readBytes(files.sources[size_t(i)]), files.contents[size_t(i)]);
        }
    }
    QCOMPARE(allEntries(f.target), inTarget); // no copy of a failed one, no temporary
}

void TestFileSystem::groupFolderRemoved_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::newRow("one file system") << false;
    QTest::newRow("across file systems") << true;
}

// Another program removes the group folder while the run holds it: "no such file" then
// speaks of the folder, not of the source, so the move fails and is not "source gone".
void TestFileSystem::groupFolderRemoved()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (crossFs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    const fs::path name = "pic1.jpg";
    writeFile(f.source / name, "pixels");
    const HeldFolder from(f.source);
    const HeldFolder to(f.target);
    fs::remove(f.target);

    Reports reports;
    MoveBatch batch(realFileSystem(), reports.callback());
    batch.add(from, to, name, 0);
    batch.commit();
    QVERIFY(reports.eachOnce(1));
    QCOMPARE(reports.status(0), MoveStatus::Failed);
    QVERIFY(!reports.results.at(0).error.isEmpty());
    QCOMPARE(readBytes(f.source / name), QByteArray("pixels"));
}

void TestFileSystem::batchChangeBeforeCommit_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<MoveStatus>("status");
    QTest::addColumn<QByteArray>("source"); // what is at the source afterwards; "-" for nothing

    QTest::newRow("source rewritten") << "rewrite" << MoveStatus::Failed << QByteArray("newer");
    QTest::newRow("source rewritten, time set back")
        << "rewrite, keep time" << MoveStatus::Failed << QByteArray("newer");
    // Its size alone would not tell: the same length, written over the old bytes.
    QTest::newRow("source rewritten in place, same size")
        << "rewrite in place" << MoveStatus::Failed << QByteArray("CONTENT OF PIC0.JPG");
    QTest::newRow("source rewritten in place, same size, time set back")
        << "rewrite in place, keep time" << MoveStatus::Failed << QByteArray("CONTENT OF PIC0.JPG");
    QTest::newRow("source replaced") << "replace" << MoveStatus::Failed << QByteArray("other");
    QTest::newRow("source removed") << "remove" << MoveStatus::SourceMissing << QByteArray("-");
    QTest::newRow("target appears")
        << "target" << MoveStatus::TargetExists << QByteArray("content of pic0.jpg");
}

void TestFileSystem::batchChangeBeforeCommit()
{
    // Another program works on a file while its copy waits: the source is deleted only if it
    // is still the file that was copied, and the copy never replaces what turned up.
    QFETCH(QString, change);
    QFETCH(MoveStatus, status);
    QFETCH(QByteArray, source);
    Fixture f(true);
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 2);
    const fs::path &src = files.sources[0];

    FaultyFileSystem fsys;
    Reports reports;
    MoveBatch batch(fsys, reports.callback());
    batch.add(src, files.targets[0], 0);
    batch.add(files.sources[1], files.targets[1], 1);
    QVERIFY(reports.results.empty());
    if (change.startsWith(QLatin1String("rewrite"))) {
        struct stat st;
        QCOMPARE(lstat(src.c_str(), &st), 0);
        if (change.contains(QLatin1String("in place"))) {
            const int fd = open(src.c_str(), O_WRONLY);
            QVERIFY(fd >= 0);
            const std::string newer = "CONTENT OF PIC0.JPG";
            QCOMPARE(std::uint64_t(st.st_size), std::uint64_t(newer.size()));
            QCOMPARE(pwrite(fd, newer.data(), newer.size(), 0), ssize_t(newer.size()));
            close(fd);
        } else {
            writeFile(src, "newer");
        }
        if (change.endsWith(QLatin1String("keep time"))) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            QCOMPARE(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
        }
    } else if (change == "replace") {
        fs::remove(src);
        writeFile(src, "other");
    } else if (change == "remove") {
        fs::remove(src);
    } else {
        writeFile(files.targets[0], "intruder");
    }
    batch.commit();

    QVERIFY(reports.eachOnce(2));
    QCOMPARE(reports.status(0), status);
    if (status == MoveStatus::Failed)
        QVERIFY(!reports.results.at(0).error.isEmpty());
    if (source == "-")
        QVERIFY(!entryExists(src));
    else
        QCOMPARE(readBytes(src), source);
    if (change == "target") {
        QCOMPARE(readBytes(files.targets[0]), QByteArray("intruder"));
    } else {
        QVERIFY(!entryExists(files.targets[0])); // the copy of the old file is taken back
    }
    // The other file of the batch is not held up.
    QCOMPARE(reports.status(1), MoveStatus::Moved);
    QCOMPARE(readBytes(files.targets[1]), files.contents[1]);
    QCOMPARE(temporaryCount(f.target), 0);
}

void TestFileSystem::batchKilled_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("placed");  // files under their real name in the target
    QTest::addColumn<int>("removed"); // sources already deleted

    QTest::newRow("while copying the third file") << "copying" << 0 << 0;
    QTest::newRow("after the copies, before the commit") << "before commit" << 0 << 0;
    QTest::newRow("placing the second copy") << "placing" << 1 << 0;
    QTest::newRow("deleting the second source") << "deleting" << 4 << 1;
}

void TestFileSystem::batchKilled()
{
    QFETCH(QString, when);
    QFETCH(int, placed);
    QFETCH(int, removed);
    Fixture f(true, "32m");
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 4, 3 << 20);

    // The process dies, so nothing can clean up after it.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        FaultyFileSystem fsys;
        if (when == "copying")
            fsys.killWhileCopying = files.sources[2];
        else if (when == "placing")
            fsys.killAtPlacing = 2;
        else if (when == "deleting")
            fsys.killAtRemoveOf = files.sources[1];
        MoveBatch batch(fsys, [](std::size_t, const FileSystem::MoveResult &) {});
        for (int i = 0; i < files.size(); ++i)
            batch.add(files.sources[size_t(i)], files.targets[size_t(i)], size_t(i));
        if (when == "before commit")
            raise(SIGKILL);
        batch.commit();
        _exit(0); // only reached if the process was not killed
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);

    // Every file is whole at its source or under its real name, or both; never cut short.
    int placedNow = 0;
    int removedNow = 0;
    for (int i = 0; i < files.size(); ++i) {
        const bool atSource = entryExists(files.sources[size_t(i)]);
        const bool atTarget = entryExists(files.targets[size_t(i)]);
        QVERIFY(atSource || atTarget);
        if (atSource)
            QCOMPARE(readBytes(files.sources[size_t(i)]), files.contents[size_t(i)]);
        if (atTarget)
            QCOMPARE(readBytes(files.targets[size_t(i)]), files.contents[size_t(i)]);
        placedNow += atTarget;
        removedNow += !atSource;
    }
    QCOMPARE(placedNow, placed);
    QCOMPARE(removedNow, removed);
    // What else is left is hidden temporary copies, no listing shows them.
    QCOMPARE(countFiles(f.target), qint64(placed));
    QCOMPARE(allEntries(f.target).size(), placed + temporaryCount(f.target));
}

void TestFileSystem::batchLimits_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("placedAfterAdd"); // copies under their names after each add()

    QTest::newRow("by count") << 2 << (1 << 30) << QList<int>{6, 6, 6, 6, 6}
                              << QList<int>{0, 2, 2, 4, 4};
    QTest::newRow("by size") << 1000 << 10 << QList<int>{6, 6, 6, 6, 6}
                             << QList<int>{0, 2, 2, 4, 4};
    QTest::newRow("one file over the size")
        << 1000 << 10 << QList<int>{6, 20, 0, 6, 6} << QList<int>{0, 2, 2, 2, 5};
    QTest::newRow("one at a time") << 1 << (1 << 30) << QList<int>{6, 6, 6} << QList<int>{1, 2, 3};
}

void TestFileSystem::batchLimits()
{
    QFETCH(int, files);
    QFETCH(int, bytes);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, placedAfterAdd);
    Fixture f(true);
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    std::vector<fs::path> sources;
    std::vector<fs::path> targets;
    for (int i = 0; i < sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(i);
        sources.push_back(f.source / name);
        targets.push_back(f.target / name);
        writeFile(sources.back(), QByteArray(sizes[i], char('a' + i)));
    }

    FaultyFileSystem fsys;
    Reports reports;
    MoveBatch::Limits limits;
    limits.files = size_t(files);
    limits.bytes = std::uint64_t(bytes);
    MoveBatch batch(fsys, reports.callback(), limits);
    for (int i = 0; i < sizes.size(); ++i) {
        batch.add(sources[size_t(i)], targets[size_t(i)], size_t(i));
        const int placed = placedAfterAdd[i];
        // A limit flushes and places the copies; every source waits for the commit, which
        // reads the copies back after the last write.
        QVERIFY(reports.results.empty());
        for (int j = 0; j <= i; ++j) {
            QVERIFY(entryExists(sources[size_t(j)]));
            QCOMPARE(entryExists(targets[size_t(j)]), j < placed);
        }
        QCOMPARE(temporaryCount(f.target), i + 1 - placed);
    }
    batch.commit();
    QVERIFY(reports.eachOnce(int(sizes.size())));
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(reports.status(i), MoveStatus::Moved);
        QCOMPARE(readBytes(targets[size_t(i)]), QByteArray(sizes[i], char('a' + i)));
    }
    QCOMPARE(allEntries(f.source), QStringList());
}

void TestFileSystem::batchAbandoned_data()
{
    QTest::addColumn<bool>("throwing");
    QTest::newRow("a later copy throws") << true;
    QTest::newRow("never committed") << false;
}

void TestFileSystem::batchAbandoned()
{
    QFETCH(bool, throwing);
    Fixture f(true);
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 3, 3 << 20);

    FaultyFileSystem fsys;
    Reports reports;
    {
        MoveBatch batch(fsys, reports.callback());
        batch.add(files.sources[0], files.targets[0], 0);
        batch.add(files.sources[1], files.targets[1], 1);
        if (throwing) {
            fsys.throwWhileCopying = files.sources[2];
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     batch.add(files.sources[2], files.targets[2], 2));
        }
        QCOMPARE(batch.pendingCount(), size_t(2));
        QCOMPARE(temporaryCount(f.target), 2);
    }
    // The waiting copies go with the batch; every source is untouched.
    QVERIFY(reports.results.empty());
    QCOMPARE(allEntries(f.target), QStringList());
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(readBytes(files.sources[size_t(i)]), files.contents[size_t(i)]);
}

void TestFileSystem::batchProvesCopies_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("limit"); // copies placed together
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("size"); // of each file, before its number is appended
    const QString differs = QStringLiteral(
        "the copy read back from the disk differs from the original; the original was kept");
    constexpr int Small = 200 << 10;
    QTest::newRow("spoiled as it is written") << "write" << 1000 << differs << Small;
    QTest::newRow("spoiled by a later copy") << "later" << 1000 << differs << Small;
    // The earlier copy was flushed, placed and read right before the later write spoils it.
    QTest::newRow("spoiled by a later copy after it was placed")
        << "later" << 1 << differs << Small;
    QTest::newRow("cannot be read back")
        << "read" << 1000
        << QStringLiteral("the copy could not be read back from the disk (%1); the original was "
                          "kept")
               .arg(errorText(EIO))
        << Small;
    // Large copies are handed to the disk while they are written, before the flush.
    QTest::newRow("large, spoiled as it is written") << "write" << 1000 << differs << (8 << 20) - 1;
    QTest::newRow("large, spoiled by a later copy") << "later" << 1000 << differs << (9 << 20);
}

// A disk that takes a copy and still does not hold it: the copy goes, its source stays, and
// the others move.
void TestFileSystem::batchProvesCopies()
{
    QFETCH(QString, fault);
    QFETCH(int, limit);
    QFETCH(QString, error);
    QFETCH(int, size);
    Fixture f(false);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 4, size);

    FaultyFileSystem fsys;
    fsys.forceCrossFs = true;
    if (fault == QLatin1String("write")) {
        fsys.spoilCopyOf = files.sources[1];
    } else if (fault == QLatin1String("later")) {
        fsys.spoilEarlierCopyOf = files.sources[1];
        fsys.finalTarget = files.targets[1];
        fsys.spoilWhenCopying = files.sources[3];
    } else {
        fsys.failReadBackOf = files.targets[1];
    }
    Reports reports;
    MoveBatch::Limits limits;
    limits.files = size_t(limit);
    {
        MoveBatch batch(fsys, reports.callback(), limits);
        for (int i = 0; i < files.size(); ++i)
            batch.add(files.sources[size_t(i)], files.targets[size_t(i)], size_t(i));
        QVERIFY(reports.results.empty());
        batch.commit();
    }
    QVERIFY(reports.eachOnce(files.size()));
    QCOMPARE(reports.status(1), MoveStatus::Failed);
    QCOMPARE(reports.results.at(1).error, error);
    QCOMPARE(readBytes(files.sources[1]), files.contents[1]);
    QVERIFY(!entryExists(files.targets[1]));
    for (int i : {0, 2, 3}) {
        QCOMPARE(reports.status(i), MoveStatus::Moved);
        QVERIFY(!entryExists(files.sources[size_t(i)]));
        QCOMPARE(readBytes(files.targets[size_t(i)]), files.contents[size_t(i)]);
    }
    QCOMPARE(temporaryCount(f.target), 0);
    // Each copy is read once, after the last copy was written; removing the spoiled one is a
    // write too, so the others are read once more.
    QCOMPARE(int(fsys.readBackOf.size()), 4 + 3);
}

// Renames are no copies and a link has no content: neither is read back.
void TestFileSystem::batchProvesOnlyCopies()
{
    Fixture f(false);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 2);
    const fs::path link = f.source / "link.jpg";
    fs::create_symlink("/elsewhere.jpg", link);

    FaultyFileSystem fsys;
    Reports reports;
    {
        MoveBatch batch(fsys, reports.callback());
        batch.add(files.sources[0], files.targets[0], 0); // a rename
        fsys.forceCrossFs = true;
        batch.add(files.sources[1], files.targets[1], 1);
        batch.add(link, f.target / "link.jpg", 2);
        batch.commit();
    }
    QVERIFY(reports.eachOnce(3));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(reports.status(i), MoveStatus::Moved);
    QCOMPARE(fsys.readBackOf, std::vector<fs::path>{files.targets[1]});
    QCOMPARE(fs::read_symlink(f.target / "link.jpg"), fs::path("/elsewhere.jpg"));
}

void TestFileSystem::batchLeavesAnotherProgramsFile_data()
{
    QTest::addColumn<bool>("replace"); // the other program replaces the copy, or moves onto it
    QTest::newRow("a second mv of the same file") << false;
    QTest::newRow("a file manager's Replace") << true;
}

// While the batch's copy waits for its source to go, another program moves the same file
// there itself. The file at the target is then that program's, and the only copy: the batch
// must not take it back by its name.
void TestFileSystem::batchLeavesAnotherProgramsFile()
{
    QFETCH(bool, replace);
    Fixture f(false);
    QVERIFY(f.tree.isValid());
    BatchFiles files(f, 1);
    const fs::path &source = files.sources[0];
    const fs::path &target = files.targets[0];

    FaultyFileSystem fsys;
    fsys.forceCrossFs = true;
    fsys.afterPlacing = [&] {
        if (replace) {
            fs::remove(target);
            writeFile(target, files.contents[0]);
            fs::remove(source);
        } else {
            QCOMPARE(rename(source.c_str(), target.c_str()), 0);
        }
    };
    Reports reports;
    {
        MoveBatch batch(fsys, reports.callback());
        batch.add(source, target, 0);
        batch.commit();
    }
    QVERIFY(reports.eachOnce(1));
    QCOMPARE(reports.status(0), MoveStatus::SourceMissing);
    QCOMPARE(readBytes(target), files.contents[0]);
    QCOMPARE(allEntries(f.target), QStringList{"pic0.jpg"});
}

void TestFileSystem::errorWordsNeverUnknown_data()
{
    QTest::addColumn<int>("err");
    QTest::newRow("name too long") << ENAMETOOLONG;
    QTest::newRow("not supported") << ENOTSUP;
    QTest::newRow("not empty") << ENOTEMPTY;
    QTest::newRow("no device") << ENODEV;
    QTest::newRow("no such value") << 12345;
}

// Whatever errno value a call ends with, the user reads words for it, never "Unknown error".
void TestFileSystem::errorWordsNeverUnknown()
{
    QFETCH(int, err);
    for (const QString &text : {errorText(err), errnoWords(err)}) {
        QVERIFY2(!text.isEmpty(), "no words");
        QVERIFY2(!text.contains(QLatin1String("nknown error"), Qt::CaseInsensitive),
                 qPrintable(text));
    }
    if (err == 12345)
        QVERIFY2(errnoWords(err).contains(QLatin1String("12345")), qPrintable(errnoWords(err)));
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
