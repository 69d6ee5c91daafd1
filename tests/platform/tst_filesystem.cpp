#include "fileenumerator.h"
#include "filesystem.h"
#include "nativepath.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using MoveStatus = FileSystem::MoveStatus;
using EntryKind = FileSystem::EntryKind;

Q_DECLARE_METATYPE(FileSystem::EntryKind)
Q_DECLARE_METATYPE(FileSystem::MoveStatus)

namespace {

fs::path native(const QByteArray &bytes)
{
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
}

void writeFile(const fs::path &p, const QByteArray &content)
{
    std::ofstream out(p, std::ios::binary);
    out.write(content.constData(), content.size());
    out.close();
    QVERIFY2(out.good(), p.c_str());
}

QByteArray readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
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

// A small file system of its own, so a move crosses file systems and a disk can fill up.
class Tmpfs
{
public:
    Tmpfs(const fs::path &at, const QByteArray &size) : m_at(at)
    {
        fs::create_directories(at);
        const QByteArray options = "size=" + size + ",mode=0755";
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = errorText(errno);
    }
    ~Tmpfs()
    {
        if (m_mounted && umount(m_at.c_str()) != 0)
            umount2(m_at.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    const fs::path &path() const { return m_at; }

private:
    fs::path m_at;
    bool m_mounted = false;
    QString m_error;
};

#define MOUNT_OR_SKIP(tmpfs)                                                                       \
    do {                                                                                           \
        if (!(tmpfs).mounted())                                                                    \
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + (tmpfs).error()));    \
    } while (false)

// A source folder and a target folder, on one file system or on two.
struct Fixture
{
    QTemporaryDir tmp;
    fs::path base;
    fs::path source;
    fs::path target;
    std::unique_ptr<Tmpfs> tmpfs;

    explicit Fixture(bool crossFs, const QByteArray &tmpfsSize = "8m")
    {
        base = nativePath(tmp.path());
        source = base / "src";
        fs::create_directory(source);
        if (crossFs) {
            tmpfs = std::make_unique<Tmpfs>(base / "mnt", tmpfsSize);
            target = base / "mnt" / "group";
            if (tmpfs->mounted())
                fs::create_directory(target);
        } else {
            target = base / "group";
            fs::create_directory(target);
        }
    }
    ~Fixture()
    {
        // Unmount first; then remove with std::filesystem, which, unlike QTemporaryDir,
        // deletes names that are not valid UTF-8.
        tmpfs.reset();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
};

// Every step is the real one unless a test says otherwise.
class FaultyFileSystem : public FileSystem
{
public:
    fs::path failRemoveOf;     // removeFile of this path fails
    bool forceCrossFs = false; // the first rename reports another file system
    bool throwInProgress = false;
    bool killInProgress = false;
    fs::path createDuringCopy; // a file that turns up at this path while copying
    std::uint64_t lastProgress = 0;
    int progressCalls = 0;

    int removeFile(const fs::path &p) override
    {
        if (!failRemoveOf.empty() && p == failRemoveOf)
            return EACCES;
        return FileSystem::removeFile(p);
    }
    int renameNoReplace(const fs::path &from, const fs::path &to) override
    {
        if (forceCrossFs && !isTemporary(from))
            return EXDEV;
        return FileSystem::renameNoReplace(from, to);
    }
    void copyProgress(std::uint64_t bytesCopied) override
    {
        lastProgress = bytesCopied;
        ++progressCalls;
        if (killInProgress)
            raise(SIGKILL);
        if (throwInProgress)
            throw std::runtime_error("stopped");
        if (!createDuringCopy.empty() && !entryExists(createDuringCopy))
            writeFile(createDuringCopy, "intruder");
    }

    static bool isTemporary(const fs::path &p)
    {
        return p.filename().native().starts_with(".frondel-");
    }
};

} // namespace

class TestFileSystem : public QObject
{
    Q_OBJECT

private slots:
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
    void targetAppearsDuringCopy();
    void diskFullDuringCopy();
    void failingSourceDelete_data();
    void failingSourceDelete();
    void copyStoppedByException_data() { copyPaths(); }
    void copyStoppedByException();
    void copyStoppedByKill_data() { copyPaths(); }
    void copyStoppedByKill();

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
    QCOMPARE(readFile(dir / "file"), QByteArray("keep"));
    QCOMPARE(readFile(dir / "folder" / "inside"), QByteArray("keep"));
    QVERIFY(!entryExists(dir / "missing"));
}

void TestFileSystem::move_data()
{
    QTest::addColumn<bool>("crossFs");
    QTest::addColumn<QString>("kind"); // file, link or dangling
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("same fs: file") << false << "file" << QByteArray("beach01.jpg");
    QTest::newRow("same fs: link") << false << "link" << QByteArray("link.jpg");
    QTest::newRow("same fs: dangling link") << false << "dangling" << QByteArray("gone.jpg");
    QTest::newRow("same fs: non-UTF-8 name") << false << "file" << QByteArray("caf\xff.jpg");
    QTest::newRow("other fs: file") << true << "file" << QByteArray("beach01.jpg");
    QTest::newRow("other fs: empty file") << true << "empty" << QByteArray("empty.jpg");
    QTest::newRow("other fs: large file") << true << "large" << QByteArray("large.jpg");
    QTest::newRow("other fs: link") << true << "link" << QByteArray("link.jpg");
    QTest::newRow("other fs: dangling link") << true << "dangling" << QByteArray("gone.jpg");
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
    QVERIFY(f.tmp.isValid());
    const fs::path src = f.source / native(name);
    const fs::path dst = f.target / native(name);
    const fs::path linked = f.base / "linked.jpg";
    writeFile(linked, "what the link leads to");

    QByteArray content;
    if (kind == "link") {
        fs::create_symlink(linked, src);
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
    } else {
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(readFile(dst), content);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (crossFs)
            QVERIFY(fsys.progressCalls > 0 || content.isEmpty());
    }
    // What the link leads to is never touched.
    QCOMPARE(readFile(linked), QByteArray("what the link leads to"));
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
    QVERIFY(f.tmp.isValid());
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
    QCOMPARE(readFile(src), QByteArray("source"));
    if (danglingTarget)
        QCOMPARE(fs::read_symlink(dst), fs::path("nowhere"));
    else
        QCOMPARE(readFile(dst), QByteArray("already there"));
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
    QVERIFY(f.tmp.isValid());

    const FileSystem::MoveResult r =
        realFileSystem().moveFile(f.source / "gone.jpg", f.target / "gone.jpg");
    QCOMPARE(r.status, MoveStatus::SourceMissing);
    QCOMPARE(allEntries(f.target), QStringList());
}

void TestFileSystem::targetAppearsDuringCopy()
{
    // The copy path without a second file system: the first rename claims EXDEV.
    Fixture f(false);
    QVERIFY(f.tmp.isValid());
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
    QCOMPARE(readFile(dst), QByteArray("intruder"));
    QCOMPARE(readFile(src), content);
    QCOMPARE(allEntries(f.target), QStringList{"a.jpg"});
}

void TestFileSystem::diskFullDuringCopy()
{
    Fixture f(true, "256k");
    MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tmp.isValid());
    const fs::path src = f.source / "big.jpg";
    const fs::path dst = f.target / "big.jpg";
    const QByteArray content = patterned(2 << 20);
    writeFile(src, content);

    const FileSystem::MoveResult r = realFileSystem().moveFile(src, dst);
    QCOMPARE(r.status, MoveStatus::Failed);
    QVERIFY(!r.error.isEmpty());
    QVERIFY2(r.error.contains(errorText(ENOSPC)), qPrintable(r.error));
    QCOMPARE(readFile(src), content);
    // Neither the final name nor a temporary copy is left.
    QCOMPARE(allEntries(f.target), QStringList());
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
    QVERIFY(f.tmp.isValid());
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
        QCOMPARE(readFile(src), QByteArray("keep me"));
    QCOMPARE(allEntries(f.target), QStringList());
}

void TestFileSystem::copyStoppedByException()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tmp.isValid());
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
    QCOMPARE(readFile(src), content);
    // The partial copy is cleaned up on the way out.
    QCOMPARE(allEntries(f.target), QStringList());
}

void TestFileSystem::copyStoppedByKill()
{
    QFETCH(bool, crossFs);
    Fixture f(crossFs);
    if (f.tmpfs)
        MOUNT_OR_SKIP(*f.tmpfs);
    QVERIFY(f.tmp.isValid());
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

    QCOMPARE(readFile(src), content);
    QVERIFY(!entryExists(dst));
    // What is left is a hidden partial copy that no listing shows.
    const QStringList left = allEntries(f.target);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith(".frondel-") && left[0].endsWith(".part"), qPrintable(left[0]));
    QCOMPARE(countFiles(f.target), qint64(0));
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
