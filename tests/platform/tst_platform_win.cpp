// The Windows side of the platform layer, on the real Win32 calls (under Wine on the build
// machine). A second volume for moves across volumes is named by FRONDEL_TEST_OTHER_VOLUME
// ("Y:\"); the folder the recycle bin keeps deleted files in, where the test can see it, by
// FRONDEL_TEST_TRASH_FILES. Without them those checks skip.
#include "desktopshell.h"
#include "drives.h"
#include "fileenumerator.h"
#include "fileidentity.h"
#include "filesystem.h"
#include "longpath_win.h"
#include "movebatch.h"
#include "nativepath.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <windows.h>

// The Shell interface uses the shell's own names; windows.h makes them macros.
#undef ShellExecute
#undef SHFileOperation

namespace fs = std::filesystem;

namespace {

fs::path wide(const QString &s)
{
    return fs::path(s.toStdWString());
}

void writeFile(const fs::path &p, const std::string &content)
{
    std::ofstream out(fs::path(longPath(p)), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(fs::path(longPath(p)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool onDisk(const fs::path &p)
{
    return GetFileAttributesW(longPath(p).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every name in a folder, hidden ones included, read through the long form.
QStringList allNames(const fs::path &folder)
{
    QStringList names;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW((longPath(folder) + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    } while (FindNextFileW(h, &data));
    FindClose(h);
    names.sort();
    return names;
}

// A folder of the test's own on another volume, removed at the end.
struct OtherVolume
{
    fs::path folder;
    OtherVolume()
    {
        const QString root = qEnvironmentVariable("FRONDEL_TEST_OTHER_VOLUME");
        if (root.isEmpty())
            return;
        static int made = 0;
        folder = wide(root) / ("frondel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++made));
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            folder.clear();
    }
    ~OtherVolume()
    {
        std::error_code ec;
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

// Records the order of the disk steps of a move, and can stop a copy midway.
class RecordingFileSystem : public FileSystem
{
public:
    using FileSystem::renameNoReplace;
    int renameNoReplace(const Entry &fromEntry, const Entry &toEntry) override
    {
        const fs::path from = fromEntry.path();
        const fs::path to = toEntry.path();
        const int err = FileSystem::renameNoReplace(fromEntry, toEntry);
        steps << QStringLiteral("rename %1 -> %2 = %3")
                     .arg(displayName(from.filename()), displayName(to.filename()))
                     .arg(err);
        return err;
    }
    int copyToNewFile(const fs::path &source, const fs::path &temp, ContentHash &hash) override
    {
        const int err = FileSystem::copyToNewFile(source, temp, hash);
        steps << QStringLiteral("copy %1 = %2").arg(displayName(source.filename())).arg(err);
        return err;
    }
    int syncFile(const fs::path &p) override
    {
        const int err = FileSystem::syncFile(p);
        steps << QStringLiteral("flush %1").arg(displayName(p.filename()));
        return err;
    }
    int removeFile(const fs::path &p) override
    {
        const int err = FileSystem::removeFile(p);
        steps << QStringLiteral("remove %1 = %2").arg(displayName(p.filename())).arg(err);
        return err;
    }
    void copyProgress(std::uint64_t bytesCopied) override
    {
        if (stopAfter > 0 && bytesCopied >= stopAfter)
            throw std::runtime_error("stopped");
    }
    QStringList steps;
    std::uint64_t stopAfter = 0;
};

int stepIndex(const QStringList &steps, const QString &prefix)
{
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i].startsWith(prefix))
            return i;
    }
    return -1;
}

} // namespace

class TestPlatformWin : public QObject
{
    Q_OBJECT

private slots:
    void listingLeavesOutHiddenAndSystem();
    void namesAreExactUtf16();
    void driveLetters();
    void moveOnOneVolumeNeverReplaces();
    void moveAcrossVolumes();
    void crossVolumeOrderAndStoppedCopy();
    void pathsOverMaxPath();
    void refusedNamesAreNeverCreated_data();
    void refusedNamesAreNeverCreated();
    void namesIgnoreCase();
    void recycleBin();
    void openMissingFileFails();
};

void TestPlatformWin::listingLeavesOutHiddenAndSystem()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    for (const char *name : {"visible.jpg", "hidden.jpg", "system.jpg", "both.jpg", ".dot.jpg"})
        writeFile(dir / name, name);
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "hiddensub");
    QVERIFY(SetFileAttributesW((dir / "hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(SetFileAttributesW((dir / "system.jpg").c_str(), FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(SetFileAttributesW((dir / "both.jpg").c_str(),
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(SetFileAttributesW((dir / "hiddensub").c_str(),
                               FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));

    // On Windows a leading dot hides nothing; the attributes do.
    const FolderListing files = listFiles(dir);
    QVERIFY2(files.error.isEmpty(), qPrintable(files.error));
    QCOMPARE(files.names, (QStringList{".dot.jpg", "visible.jpg"}));
    QCOMPARE(countFiles(dir), 2);
    const FolderListing folders = listSubfolders(dir);
    QCOMPARE(folders.names, QStringList{"sub"});
}

void TestPlatformWin::namesAreExactUtf16()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    // Outside any ANSI code page, a character beyond the BMP (a surrogate pair), and one that
    // case folding would change.
    const QStringList names = {
        QStringLiteral("Strasse \u00df.jpg"), QStringLiteral("\u5199\u771f01.jpg"),
        QString::fromUtf8("beach \xF0\x9F\x8C\x8A 02.jpg"), QStringLiteral("\u0130stanbul.png")};
    for (const QString &n : names)
        writeFile(dir / wide(n), "x");
    FileEnumerator e;
    e.setPath(dir);
    QVERIFY(e.refresh());
    QStringList listed = e.names();
    listed.sort();
    QStringList expected = names;
    expected.sort();
    QCOMPARE(listed, expected);
    for (int i = 0; i < e.count(); ++i) {
        QCOMPARE(e.nativeName(i).native(), e.name(i).toStdWString());
        QVERIFY(onDisk(dir / e.nativeName(i)));
    }
}

void TestPlatformWin::driveLetters()
{
    const QStringList roots = mountedDriveRoots();
    QVERIFY(!roots.isEmpty());
    QVERIFY2(roots.contains(QStringLiteral("C:\\")), qPrintable(roots.join(u' ')));
    QStringList sorted = roots;
    sorted.sort();
    QCOMPARE(roots, sorted);
    for (const QString &r : roots) {
        QVERIFY2(r.size() == 3 && r[0].isUpper() && r.endsWith(QLatin1String(":\\")),
                 qPrintable(r));
        QCOMPARE(browserForm(r), r);
    }
    QVERIFY(driveAvailable(QStringLiteral("C:\\")));
    QCOMPARE(driveOf(QStringLiteral("c:\\Users\\Pictures"), roots), QStringLiteral("C:\\"));

    // A letter that names no drive is "device unavailable", like a drive without a medium.
    QString unused;
    for (char c = 'Z'; c >= 'D' && unused.isEmpty(); --c) {
        const QString r = QChar(QLatin1Char(c)) + QStringLiteral(":\\");
        if (!roots.contains(r))
            unused = r;
    }
    QVERIFY(!unused.isEmpty());
    QVERIFY(!driveAvailable(unused));
}

void TestPlatformWin::moveOnOneVolumeNeverReplaces()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    fs::create_directory(dir / "out");
    writeFile(dir / "a.jpg", "new");
    writeFile(dir / "out" / "a.jpg", "old");
    writeFile(dir / "b.jpg", "b");

    FileSystem &fsys = realFileSystem();
    QCOMPARE(fsys.renameNoReplace(dir / "a.jpg", dir / "out" / "a.jpg"), EEXIST);
    QCOMPARE(fsys.moveFile(dir / "a.jpg", dir / "out" / "a.jpg").status,
             FileSystem::MoveStatus::TargetExists);
    QCOMPARE(readFile(dir / "a.jpg"), std::string("new"));
    QCOMPARE(readFile(dir / "out" / "a.jpg"), std::string("old"));

    QCOMPARE(fsys.moveFile(dir / "b.jpg", dir / "out" / "b.jpg").status,
             FileSystem::MoveStatus::Moved);
    QVERIFY(!onDisk(dir / "b.jpg"));
    QCOMPARE(readFile(dir / "out" / "b.jpg"), std::string("b"));
    QCOMPARE(fsys.moveFile(dir / "gone.jpg", dir / "out" / "gone.jpg").status,
             FileSystem::MoveStatus::SourceMissing);
}

void TestPlatformWin::moveAcrossVolumes()
{
    OtherVolume other;
    if (other.folder.empty())
        QSKIP("no second volume (FRONDEL_TEST_OTHER_VOLUME)");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    FileSystem &fsys = realFileSystem();

    const std::string content(3 << 20, 'p'); // more than one copy chunk
    writeFile(dir / "pic.jpg", content);
    QVERIFY(SetFileAttributesW((dir / "pic.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
    FileIdentity before;
    QCOMPARE(identityOf(dir / "pic.jpg", before), 0);
    FileIdentity otherFolder;
    QCOMPARE(identityOf(other.folder, otherFolder), 0);
    QVERIFY(before.volume != otherFolder.volume);
    // The plain rename refuses another volume: the copy is ours.
    QCOMPARE(fsys.renameNoReplace(dir / "pic.jpg", other.folder / "pic.jpg"), EXDEV);

    QCOMPARE(fsys.moveFile(dir / "pic.jpg", other.folder / "pic.jpg").status,
             FileSystem::MoveStatus::Moved);
    QVERIFY(!onDisk(dir / "pic.jpg"));
    QCOMPARE(readFile(other.folder / "pic.jpg"), content);
    WIN32_FILE_ATTRIBUTE_DATA data;
    QVERIFY(GetFileAttributesExW(longPath(other.folder / "pic.jpg").c_str(), GetFileExInfoStandard,
                                 &data));
    QVERIFY(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    FileIdentity after;
    QCOMPARE(identityOf(other.folder / "pic.jpg", after), 0);
    QVERIFY(after.modified == before.modified);               // written
    QCOMPARE(allNames(other.folder), QStringList{"pic.jpg"}); // no temporary copy left
    SetFileAttributesW(longPath(other.folder / "pic.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);

    // A target that is there stays, and so does the source.
    writeFile(dir / "pic.jpg", "second");
    QCOMPARE(fsys.moveFile(dir / "pic.jpg", other.folder / "pic.jpg").status,
             FileSystem::MoveStatus::TargetExists);
    QCOMPARE(readFile(dir / "pic.jpg"), std::string("second"));
    QCOMPARE(readFile(other.folder / "pic.jpg"), content);
    QCOMPARE(allNames(other.folder), QStringList{"pic.jpg"});
}

void TestPlatformWin::crossVolumeOrderAndStoppedCopy()
{
    OtherVolume other;
    if (other.folder.empty())
        QSKIP("no second volume (FRONDEL_TEST_OTHER_VOLUME)");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    writeFile(dir / "a.jpg", "aaaa");

    // The copy is flushed and under its name before the source goes.
    RecordingFileSystem rec;
    QCOMPARE(rec.moveFile(dir / "a.jpg", other.folder / "a.jpg").status,
             FileSystem::MoveStatus::Moved);
    const int copy = stepIndex(rec.steps, QStringLiteral("copy a.jpg = 0"));
    const int flush = stepIndex(rec.steps, QStringLiteral("flush .frondel-"));
    const int place = stepIndex(rec.steps, QStringLiteral("rename .frondel-"));
    const int remove = stepIndex(rec.steps, QStringLiteral("remove a.jpg = 0"));
    QVERIFY2(copy >= 0 && copy < flush && flush < place && place < remove,
             qPrintable(rec.steps.join(u'\n')));
    QVERIFY(rec.steps[place].endsWith(QLatin1String("-> a.jpg = 0")));

    // A copy stopped midway leaves the source whole and nothing at the target.
    const std::string big(3 << 20, 'b');
    writeFile(dir / "big.jpg", big);
    RecordingFileSystem stopping;
    stopping.stopAfter = 1;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             stopping.moveFile(dir / "big.jpg", other.folder / "big.jpg"));
    QCOMPARE(readFile(dir / "big.jpg"), big);
    QVERIFY2(allNames(other.folder) == QStringList{"a.jpg"},
             qPrintable(allNames(other.folder).join(u'|')));
}

void TestPlatformWin::pathsOverMaxPath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    fs::path deep = wide(tmp.path());
    FileSystem &fsys = realFileSystem();
    QString error;
    while (deep.native().size() < 300) {
        deep /= std::wstring(60, L'd');
        QVERIFY2(fsys.createFolder(deep, &error), qPrintable(error));
    }
    QVERIFY(deep.native().size() > MAX_PATH);
    QCOMPARE(fsys.entryKind(deep), FileSystem::EntryKind::Folder);
    writeFile(wide(tmp.path()) / "long.jpg", "long");
    QCOMPARE(fsys.moveFile(wide(tmp.path()) / "long.jpg", deep / "long.jpg").status,
             FileSystem::MoveStatus::Moved);
    QCOMPARE(readFile(deep / "long.jpg"), std::string("long"));
    QCOMPARE(fsys.entryKind(deep / "long.jpg"), FileSystem::EntryKind::File);

    OtherVolume other;
    if (!other.folder.empty()) {
        QCOMPARE(fsys.moveFile(deep / "long.jpg", other.folder / "long.jpg").status,
                 FileSystem::MoveStatus::Moved);
        QCOMPARE(fsys.moveFile(other.folder / "long.jpg", deep / "long.jpg").status,
                 FileSystem::MoveStatus::Moved);
        QCOMPARE(readFile(deep / "long.jpg"), std::string("long"));
    }
    // QTemporaryDir cannot remove what lies beyond MAX_PATH.
    std::error_code ec;
    fs::remove_all(fs::path(longPath(wide(tmp.path()))), ec);
}

void TestPlatformWin::refusedNamesAreNeverCreated_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("device") << "con";
    QTest::newRow("device, upper case") << "NUL";
    QTest::newRow("device with extension") << "aux.jpg";
    QTest::newRow("numbered device") << "COM7";
    QTest::newRow("printer port") << "lpt1";
    QTest::newRow("trailing space") << "Family Reunion - ";
    QTest::newRow("trailing dot") << "party.";
    QTest::newRow("question mark") << "what?";
    QTest::newRow("angle brackets") << "<b>";
    QTest::newRow("pipe") << "a|b";
}

void TestPlatformWin::refusedNamesAreNeverCreated()
{
    QFETCH(QString, name);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    writeFile(dir / "x.jpg", "x");
    FileSystem &fsys = realFileSystem();
    QString error;
    QVERIFY(!fsys.createFolder(dir / wide(name), &error));
    QVERIFY2(error.contains(u'\u201c' + name + u'\u201d'), qPrintable(error));
    QCOMPARE(fsys.renameNoReplace(dir / "x.jpg", dir / wide(name)), EINVAL);
    QCOMPARE(allNames(dir), QStringList{"x.jpg"});
}

void TestPlatformWin::namesIgnoreCase()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    FileSystem &fsys = realFileSystem();
    QVERIFY(fsys.createFolder(dir / "Beach", nullptr));
    QCOMPARE(fsys.entryKind(dir / "beach"), FileSystem::EntryKind::Folder);
    QString error;
    QVERIFY(!fsys.createFolder(dir / "BEACH", &error));
    writeFile(dir / "beach01.jpg", "1");
    QCOMPARE(fsys.moveFile(dir / "beach01.jpg", dir / "beach" / "beach01.jpg").status,
             FileSystem::MoveStatus::Moved);
    QCOMPARE(allNames(dir), QStringList{"Beach"});
    QCOMPARE(allNames(dir / "Beach"), QStringList{"beach01.jpg"});
}

void TestPlatformWin::recycleBin()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    const QString a = QStringLiteral("bin \u5199\u771f.jpg");
    const QString b = QStringLiteral("bin-b.jpg");
    writeFile(dir / wide(a), "a");
    writeFile(dir / wide(b), "b");
    writeFile(dir / "stays.jpg", "s");

    ShellFileOperation op;
    op.pFrom = (dir / wide(a)).native() + L'\0' + (dir / wide(b)).native() + L'\0' + L'\0';
    // The program itself asks with FOF_ALLOWUNDO alone, so the shell confirms; here the shell
    // is told not to, as no one is there to answer.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    bool asked = false;
    DesktopShell shell([&](const std::vector<fs::path> &) { return asked = true; },
                       [](const QString &) {});
    QCOMPARE(shell.SHFileOperation(op), 0);
    QVERIFY(!asked); // the shell's own confirmation, never the program's
    QCOMPARE(allNames(dir), QStringList{"stays.jpg"});

    const QString trash = qEnvironmentVariable("FRONDEL_TEST_TRASH_FILES");
    if (trash.isEmpty())
        QSKIP("the recycle bin's folder is not known here (FRONDEL_TEST_TRASH_FILES)");
    const QStringList binned = allNames(wide(trash));
    QVERIFY2(binned.contains(a) && binned.contains(b), qPrintable(binned.join(u'|')));
}

void TestPlatformWin::openMissingFileFails()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    DesktopShell shell({}, {});
    QVERIFY(!shell.ShellExecute(nullptr, QStringLiteral("open"), L"no such picture.jpg", QString(),
                                wide(tmp.path()), SW_SHOWNORMAL));
}

QTEST_GUILESS_MAIN(TestPlatformWin)
#include "tst_platform_win.moc"
