// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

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
#include "longpathfiles.h"
#include "movebatch.h"
#include "nativepath.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <windows.h>

// The Shell interface uses the shell's own names; windows.h makes them macros.
#undef ShellExecute
#undef SHFileOperation

using namespace testing;
namespace fs = std::filesystem;

namespace {

fs::path wide(const QString &s)
{
    return fs::path(s.toStdWString());
}

bool onDisk(const fs::path &p)
{
    return GetFileAttributesW(longPath(p).c_str()) != INVALID_FILE_ATTRIBUTES;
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
    void foldersAroundMaxPathSideBySide();
    void onlyTheLongFormReachesAFinalDot();
    void lockedFileInWindowsWords();
    void windowsWordsForErrors();
    void refusedNamesAreNeverCreated_data();
    void refusedNamesAreNeverCreated();
    void namesIgnoreCase();
    void recycleBin();
    void openMissingFileFails();
    void openPastMaxPath();
    void recycleBinPastMaxPath();
};

void TestPlatformWin::listingLeavesOutHiddenAndSystem()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    for (const char *name : {"visible.jpg", "hidden.jpg", "system.jpg", "both.jpg", ".dot.jpg"})
        writeLongFile(dir / name, name);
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
        writeLongFile(dir / wide(n), "x");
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
    writeLongFile(dir / "a.jpg", "new");
    writeLongFile(dir / "out" / "a.jpg", "old");
    writeLongFile(dir / "b.jpg", "b");

    FileSystem &fsys = realFileSystem();
    QCOMPARE(fsys.renameNoReplace(dir / "a.jpg", dir / "out" / "a.jpg"), EEXIST);
    QCOMPARE(fsys.moveFile(dir / "a.jpg", dir / "out" / "a.jpg").status,
             FileSystem::MoveStatus::TargetExists);
    QCOMPARE(readLongFile(dir / "a.jpg"), std::string("new"));
    QCOMPARE(readLongFile(dir / "out" / "a.jpg"), std::string("old"));

    QCOMPARE(fsys.moveFile(dir / "b.jpg", dir / "out" / "b.jpg").status,
             FileSystem::MoveStatus::Moved);
    QVERIFY(!onDisk(dir / "b.jpg"));
    QCOMPARE(readLongFile(dir / "out" / "b.jpg"), std::string("b"));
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
    writeLongFile(dir / "pic.jpg", content);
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
    QCOMPARE(readLongFile(other.folder / "pic.jpg"), content);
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
    writeLongFile(dir / "pic.jpg", "second");
    QCOMPARE(fsys.moveFile(dir / "pic.jpg", other.folder / "pic.jpg").status,
             FileSystem::MoveStatus::TargetExists);
    QCOMPARE(readLongFile(dir / "pic.jpg"), std::string("second"));
    QCOMPARE(readLongFile(other.folder / "pic.jpg"), content);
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
    writeLongFile(dir / "a.jpg", "aaaa");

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
    writeLongFile(dir / "big.jpg", big);
    RecordingFileSystem stopping;
    stopping.stopAfter = 1;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             stopping.moveFile(dir / "big.jpg", other.folder / "big.jpg"));
    QCOMPARE(readLongFile(dir / "big.jpg"), big);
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
    writeLongFile(wide(tmp.path()) / "long.jpg", "long");
    QCOMPARE(fsys.moveFile(wide(tmp.path()) / "long.jpg", deep / "long.jpg").status,
             FileSystem::MoveStatus::Moved);
    QCOMPARE(readLongFile(deep / "long.jpg"), std::string("long"));
    QCOMPARE(fsys.entryKind(deep / "long.jpg"), FileSystem::EntryKind::File);

    OtherVolume other;
    if (!other.folder.empty()) {
        QCOMPARE(fsys.moveFile(deep / "long.jpg", other.folder / "long.jpg").status,
                 FileSystem::MoveStatus::Moved);
        QCOMPARE(fsys.moveFile(other.folder / "long.jpg", deep / "long.jpg").status,
                 FileSystem::MoveStatus::Moved);
        QCOMPARE(readLongFile(deep / "long.jpg"), std::string("long"));
    }
    // QTemporaryDir removes by the plain form, which cannot reach all of it.
    removeLongTree(wide(QDir::toNativeSeparators(tmp.path())));
}

// Folders just under, at and over MAX_PATH beside each other, each with content of its own:
// a call that takes the plain form reads the wrong folder, or none, for one of them. Even
// the one of 259 characters needs the long form for what is inside it.
void TestPlatformWin::foldersAroundMaxPathSideBySide()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    FileSystem &fsys = realFileSystem();
    QString error;
    fs::path parent = wide(QDir::toNativeSeparators(tmp.path()));
    while (parent.native().size() < 200) {
        parent /= std::wstring(std::min<size_t>(60, 200 - parent.native().size()), L'p');
        QVERIFY2(fsys.createFolder(parent, &error), qPrintable(error));
    }
    struct Case
    {
        size_t length; // of the folder's whole path
        fs::path folder;
        QStringList files;
        QStringList subfolders;
    };
    std::vector<Case> cases;
    for (const size_t length : {size_t(240), size_t(259), size_t(260), size_t(261), size_t(300)}) {
        Case c;
        c.length = length;
        const wchar_t letter = wchar_t(L'a' + cases.size());
        c.folder = parent / std::wstring(length - parent.native().size() - 1, letter);
        QCOMPARE(c.folder.native().size(), length);
        QVERIFY2(fsys.createFolder(c.folder, &error), qPrintable(error));
        // Each folder has one file and one sub-folder more than the one before.
        for (size_t i = 0; i <= cases.size(); ++i) {
            const QString n = QStringLiteral("%1-%2.jpg").arg(QChar(letter)).arg(i);
            writeLongFile(c.folder / wide(n), n.toStdString());
            c.files << n;
            const QString sub = QStringLiteral("%1-sub%2").arg(QChar(letter)).arg(i);
            QVERIFY2(fsys.createFolder(c.folder / wide(sub), &error), qPrintable(error));
            for (size_t k = 0; k <= i; ++k)
                writeLongFile(c.folder / wide(sub) / ("f" + std::to_string(k) + ".jpg"), "f");
            c.subfolders << sub;
        }
        writeLongFile(c.folder / "hidden.jpg", "hidden");
        QVERIFY(
            SetFileAttributesW(longPath(c.folder / "hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN));
        writeLongFile(c.folder / "system.jpg", "system");
        QVERIFY(
            SetFileAttributesW(longPath(c.folder / "system.jpg").c_str(), FILE_ATTRIBUTE_SYSTEM));
        QVERIFY2(fsys.createFolder(c.folder / "hiddensub", &error), qPrintable(error));
        QVERIFY(SetFileAttributesW(longPath(c.folder / "hiddensub").c_str(),
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
        cases.push_back(std::move(c));
    }

    for (const Case &c : cases) {
        const QByteArray where = QByteArray::number(qulonglong(c.length)) + " characters";
        const FolderListing files = listFiles(c.folder);
        QVERIFY2(files.error.isEmpty(), where + ": " + files.error.toUtf8());
        QVERIFY2(files.names == c.files, where + ": " + files.names.join(u'|').toUtf8());
        QVERIFY2(countFiles(c.folder) == c.files.size(), where);
        FileEnumerator e;
        e.setPath(c.folder);
        QVERIFY2(e.refresh(), where + ": " + e.errorString().toUtf8());
        QVERIFY2(e.names() == c.files, where);

        const CountedFolders counted = listSubfoldersCounted(c.folder);
        QStringList subs = counted.listing.names;
        subs.sort();
        QVERIFY2(subs == c.subfolders, where + ": " + subs.join(u'|').toUtf8());
        for (size_t i = 0; i < counted.counts.size(); ++i) {
            const QString &name = counted.listing.names[qsizetype(i)];
            QVERIFY2(counted.counts[i] == c.subfolders.indexOf(name) + 1,
                     where + ": " + name.toUtf8());
        }
        QVERIFY2(listSubfolders(c.folder).names.size() == c.subfolders.size(), where);

        QVERIFY2(isHiddenOrSystem(c.folder / "hidden.jpg"), where);
        QVERIFY2(isHiddenOrSystem(c.folder / "system.jpg"), where);
        QVERIFY2(!isHiddenOrSystem(c.folder / wide(c.files[0])), where);
        QVERIFY2(fsys.entryKind(c.folder) == FileSystem::EntryKind::Folder, where);
        QVERIFY2(fsys.entryKind(c.folder / wide(c.files[0])) == FileSystem::EntryKind::File, where);
        QVERIFY2(folderExists(c.folder) && !folderExists(c.folder / wide(c.files[0])), where);
        // A name refused in a folder that is there is the name's fault, not the folder's.
        QVERIFY2(isNameRefused(ENOENT, c.folder / "x.jpg"), where);
        QVERIFY2(!isNameRefused(ENOENT, c.folder / "gone" / "x.jpg"), where);

        // Only an empty folder goes, and never one with files in it.
        const fs::path sub = c.folder / wide(c.subfolders[0]);
        QVERIFY2(fsys.removeFolder(sub) == ENOTEMPTY, where);
        QVERIFY2(fsys.removeFile(sub / "f0.jpg") == 0, where);
        QVERIFY2(fsys.removeFolder(sub) == 0, where);
        QVERIFY2(!onDisk(sub), where);
    }
    // QTemporaryDir removes by the plain form, which cannot reach all of it.
    removeLongTree(wide(QDir::toNativeSeparators(tmp.path())));
}

// "pics." beside "pics": the plain Win32 form drops a folder's final dot, so any call that
// takes it lands in "pics" and sees the other folder's content. Only "\\?\" paths keep
// the name (such folders come from other systems; Explorer cannot make them).
void TestPlatformWin::onlyTheLongFormReachesAFinalDot()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path base = wide(QDir::toNativeSeparators(tmp.path()));
    const fs::path decoy = base / "pics";
    const fs::path dot = base / "pics.";
    for (const fs::path &f : {decoy, dot, decoy / "decoysub", dot / "s", dot / "e"})
        QVERIFY(CreateDirectoryW(longPath(f).c_str(), nullptr));
    writeLongFile(decoy / "decoy.jpg", "decoy");
    writeLongFile(decoy / ".frondel-abcdef.part", "stale, but not here");
    for (const char *n : {"a1.jpg", "a2.jpg", "h.jpg", ".frondel-abcdef.part"})
        writeLongFile(dot / n, n);
    QVERIFY(SetFileAttributesW(longPath(dot / "h.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN));
    writeLongFile(dot / "s" / "s1.jpg", "s1");
    FileSystem &fsys = realFileSystem();

    QCOMPARE(listFiles(dot).names, (QStringList{".frondel-abcdef.part", "a1.jpg", "a2.jpg"}));
    QCOMPARE(countFiles(dot), 3);
    FileEnumerator e;
    e.setPath(dot);
    QVERIFY(e.refresh());
    QCOMPARE(e.count(), 3);
    const CountedFolders counted = listSubfoldersCounted(dot);
    QStringList subs;
    for (size_t i = 0; i < counted.counts.size(); ++i)
        subs << counted.listing.names[qsizetype(i)] + u'=' + QString::number(counted.counts[i]);
    subs.sort();
    QCOMPARE(subs, (QStringList{"e=0", "s=1"}));
    QVERIFY(isHiddenOrSystem(dot / "h.jpg"));
    QCOMPARE(fsys.entryKind(dot), FileSystem::EntryKind::Folder);
    QCOMPARE(fsys.entryKind(dot / "a1.jpg"), FileSystem::EntryKind::File);
    QCOMPARE(fsys.entryKind(dot / "decoy.jpg"), FileSystem::EntryKind::None);
    FileIdentity id;
    QCOMPARE(identityOf(dot / "a1.jpg", id), 0);
    QCOMPARE(id.size, std::uint64_t(6));
    QVERIFY(folderExists(dot / "s") && !folderExists(dot / "decoysub"));
    QVERIFY(isNameRefused(ENOENT, dot / "s" / "x.jpg"));
    QCOMPARE(fsys.removeFolder(dot / "e"), 0);
    QVERIFY(!onDisk(dot / "e"));
    QVERIFY(fsys.createFolder(dot / "new", nullptr));
    QVERIFY(onDisk(dot / "new") && !onDisk(decoy / "new"));
    QCOMPARE(MoveBatch::removeStaleTemporaries(fsys, dot), 1);
    QCOMPARE(allNames(decoy), (QStringList{".frondel-abcdef.part", "decoy.jpg", "decoysub"}));

    QCOMPARE(fsys.moveFile(dot / "a2.jpg", dot / "s" / "a2.jpg").status,
             FileSystem::MoveStatus::Moved);
    QCOMPARE(readLongFile(dot / "s" / "a2.jpg"), std::string("a2.jpg"));
    OtherVolume other;
    if (!other.folder.empty()) {
        const fs::path out = other.folder / "out.";
        QVERIFY(CreateDirectoryW(longPath(out).c_str(), nullptr));
        QCOMPARE(fsys.moveFile(dot / "a1.jpg", out / "a1.jpg").status,
                 FileSystem::MoveStatus::Moved);
        QCOMPARE(allNames(out), QStringList{"a1.jpg"});
        QCOMPARE(readLongFile(out / "a1.jpg"), std::string("a1.jpg"));
        QVERIFY(!onDisk(dot / "a1.jpg"));
        // OtherVolume removes its folder by the plain form, which cannot reach "out.".
        fsys.removeFile(out / "a1.jpg");
        fsys.removeFolder(out);
    }
    QCOMPARE(allNames(decoy), (QStringList{".frondel-abcdef.part", "decoy.jpg", "decoysub"}));
    // QTemporaryDir removes by the plain form, which cannot reach all of it.
    removeLongTree(wide(QDir::toNativeSeparators(tmp.path())));
}

// A file another program holds open without sharing: the move fails in Windows' own words
// and the file stays whole.
void TestPlatformWin::lockedFileInWindowsWords()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = wide(tmp.path());
    fs::create_directory(dir / "out");
    writeLongFile(dir / "held.jpg", "held");
    OtherVolume other;

    const QString words = win32ErrorText(ERROR_SHARING_VIOLATION);
    // Windows says "...being used by another process.", Wine "Sharing violation.": either
    // is the system's, not the C library's "Device or resource busy".
    QVERIFY2(!words.isEmpty() &&
                 words != QString::fromLocal8Bit(std::generic_category().message(EBUSY)),
             qPrintable(words));
    const HANDLE h = CreateFileW(longPath(dir / "held.jpg").c_str(), GENERIC_READ | GENERIC_WRITE,
                                 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(h != INVALID_HANDLE_VALUE);
    const FileSystem::MoveResult same =
        realFileSystem().moveFile(dir / "held.jpg", dir / "out" / "held.jpg");
    FileSystem::MoveResult across;
    if (!other.folder.empty())
        across = realFileSystem().moveFile(dir / "held.jpg", other.folder / "held.jpg");
    CloseHandle(h);

    QCOMPARE(same.status, FileSystem::MoveStatus::Failed);
    QCOMPARE(same.error, words);
    QCOMPARE(readLongFile(dir / "held.jpg"), std::string("held"));
    QCOMPARE(allNames(dir / "out"), QStringList());
    if (other.folder.empty())
        QSKIP("no second volume (FRONDEL_TEST_OTHER_VOLUME)");
    QCOMPARE(across.status, FileSystem::MoveStatus::Failed);
    QVERIFY2(across.error.endsWith(words), qPrintable(across.error));
    QCOMPARE(allNames(other.folder), QStringList());
}

// Each errno value a primitive hands out speaks with the words of the Win32 error behind it;
// one from no Win32 call with those of an error that says the same.
void TestPlatformWin::windowsWordsForErrors()
{
    QCOMPARE(errnoFromWin32(ERROR_WRITE_PROTECT), EACCES);
    QCOMPARE(errorText(EACCES), win32ErrorText(ERROR_WRITE_PROTECT));
    QCOMPARE(errnoFromWin32(ERROR_ACCESS_DENIED), EACCES);
    QCOMPARE(errorText(EACCES), win32ErrorText(ERROR_ACCESS_DENIED));
    QVERIFY(win32ErrorText(ERROR_WRITE_PROTECT) != win32ErrorText(ERROR_ACCESS_DENIED));
    // A value from elsewhere (another errno since) gets the words of its own kind.
    QCOMPARE(errnoFromWin32(ERROR_DISK_FULL), ENOSPC);
    QCOMPARE(errorText(EBUSY), win32ErrorText(ERROR_SHARING_VIOLATION));
    QCOMPARE(errorText(ENOENT), win32ErrorText(ERROR_FILE_NOT_FOUND));
    // The system's sentence, whole, without the line break FormatMessageW ends it with.
    const QString full = win32ErrorText(ERROR_FILE_NOT_FOUND);
    QVERIFY2(!full.isEmpty() && !full.endsWith(u'\n') && !full.endsWith(u' '), qPrintable(full));
    // A missing folder is told so when it is listed.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const FolderListing gone = listFiles(wide(tmp.path()) / "gone");
    QCOMPARE(gone.error, win32ErrorText(ERROR_PATH_NOT_FOUND));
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
    writeLongFile(dir / "x.jpg", "x");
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
    writeLongFile(dir / "beach01.jpg", "1");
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
    writeLongFile(dir / wide(a), "a");
    writeLongFile(dir / wide(b), "b");
    writeLongFile(dir / "stays.jpg", "s");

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

namespace {

// A folder of the test's own whose path is past 300 characters.
fs::path deepFolder(const QTemporaryDir &tmp)
{
    fs::path deep = wide(QDir::toNativeSeparators(tmp.path()));
    QString error;
    while (deep.native().size() < 300) {
        deep /= std::wstring(60, L'd');
        if (!realFileSystem().createFolder(deep, &error))
            qFatal("%s", qPrintable(error));
    }
    return deep;
}

} // namespace

// Enter on a file in a folder past 300 characters opens it: the program of its type (here
// cmd, registered for a type of the test's own, which leaves a mark beside the file it was
// given) gets a path it can take; failing that, the reason says the path is too long.
void TestPlatformWin::openPastMaxPath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path deep = deepFolder(tmp);
    writeLongFile(deep / "picture.fdt", "p");
    const std::wstring type = L".fdt";
    const std::wstring command = L"frondel.fdtfile\\shell\\open\\command";
    const std::wstring program = L"cmd.exe /c echo opened> \"%1.mark\"";
    const std::wstring kind = L"frondel.fdtfile";
    QCOMPARE(RegSetKeyValueW(HKEY_CLASSES_ROOT, type.c_str(), nullptr, REG_SZ, kind.c_str(),
                             DWORD((kind.size() + 1) * sizeof(wchar_t))),
             LONG(ERROR_SUCCESS));
    QCOMPARE(RegSetKeyValueW(HKEY_CLASSES_ROOT, command.c_str(), nullptr, REG_SZ, program.c_str(),
                             DWORD((program.size() + 1) * sizeof(wchar_t))),
             LONG(ERROR_SUCCESS));
    DesktopShell shell({}, {});
    const bool opened = shell.ShellExecute(nullptr, QStringLiteral("open"), L"picture.fdt",
                                           QString(), deep, SW_HIDE);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"frondel.fdtfile");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, type.c_str());
    // Where the disk keeps short names (as Wine's do) the file must open by them.
    wchar_t shortName[MAX_PATH];
    const DWORD shortLength =
        GetShortPathNameW(longPath(deep / "picture.fdt").c_str(), shortName, MAX_PATH);
    QVERIFY(opened || shortLength == 0 || shortLength >= MAX_PATH);
    if (!opened) {
        QCOMPARE(shell.openFailure(),
                 QStringLiteral("the path is too long for the program that opens it"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(onDisk(deep / "picture.fdt.mark"), 20000);
        QVERIFY(shell.openFailure().isEmpty());
    }
    // A missing file as deep is not there, whatever its length.
    QVERIFY(!shell.ShellExecute(nullptr, QStringLiteral("open"), L"gone.jpg", QString(), deep,
                                SW_HIDE));
    QVERIFY(!shell.openFailure().isEmpty());
    removeLongTree(wide(QDir::toNativeSeparators(tmp.path())));
}

// Deleting a file in a folder past 300 characters puts it in the recycle bin, or leaves it
// where it is with a non-zero result: never gone without a trace, never a false success.
void TestPlatformWin::recycleBinPastMaxPath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path deep = deepFolder(tmp);
    const QString name = QStringLiteral("deep-bin-%1.jpg").arg(GetCurrentProcessId());
    writeLongFile(deep / wide(name), "deep");
    writeLongFile(deep / "stays.jpg", "s");
    ShellFileOperation op;
    op.pFrom = (deep / wide(name)).native() + L'\0' + L'\0';
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    QString reported;
    DesktopShell shell([](const std::vector<fs::path> &) { return true; },
                       [&](const QString &text) { reported = text; });
    const int result = shell.SHFileOperation(op);
    if (result != 0) {
        QCOMPARE(allNames(deep), (QStringList{name, "stays.jpg"}));
        QVERIFY2(!reported.isEmpty(), "refused without a reason");
    } else {
        QCOMPARE(allNames(deep), QStringList{"stays.jpg"});
        const QString trash = qEnvironmentVariable("FRONDEL_TEST_TRASH_FILES");
        if (!trash.isEmpty())
            QVERIFY2(allNames(wide(trash)).contains(name),
                     qPrintable(allNames(wide(trash)).join(u'|')));
    }
    removeLongTree(wide(QDir::toNativeSeparators(tmp.path())));
}

QTEST_GUILESS_MAIN(TestPlatformWin)
#include "tst_platform_win.moc"
