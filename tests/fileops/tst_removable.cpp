// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Sorting onto disks formatted for Windows: USB sticks and SD cards (FAT, exFAT) and Windows
// disks (NTFS), mounted through their FUSE drivers from image files where this machine allows
// it, and the same rules posed on a local disk through the file-system seam everywhere.

#include "accounttext.h"
#include "destination.h"
#include "disk.h"
#include "fakes.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "filesystem.h"
#include "movebatch.h"
#include "organizer.h"
#include "volume.h"
#include "windowsnames.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace testing;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(DiskImage::Format)
Q_DECLARE_METATYPE(VolumeFormat)

namespace {

// The real file system, answering the volume questions as a Windows disk would.
class PosingFileSystem : public FileSystem
{
public:
    bool windowsNames = true;
    bool caseBlind = true;
    bool usesWindowsNames(const fs::path &) const override { return windowsNames; }
    bool ignoresCase(const fs::path &) const override { return caseBlind; }
    bool keepsCaseApart(const fs::path &folder) const override
    {
        return caseBlind && !systemFoldsCase(folder);
    }
};

// The state of one window, driven as the toolbar commands drive it, on a file system of the
// test's choice.
struct Run : ListFixture
{
    FileSystem &fsys;
    RecordingObserver observer{&dest};

    explicit Run(FileSystem &fs = realFileSystem()) : ListFixture(fs), fsys(fs) {}

    bool destination(const fs::path &parent)
    {
        return session.destination(QString::fromStdString(parent.string()), parent);
    }
    OrganizeReport organize() { return session.organize(fsys, &observer); }
};

// Names that show every rule at once: two groups that differ in case only, a group and a
// single file whose names Windows refuses, and a plain single file.
const QStringList SortedNames = {"a:b.jpg",    "beach1.jpg", "beach2.jpg", "Beach3.jpg",
                                 "Beach4.jpg", "sea.jpg",    "what?1.jpg", "what?2.jpg"};

void writeSources(const fs::path &folder)
{
    fs::create_directories(folder);
    for (const QString &name : SortedNames) {
        const fs::path p = folder / native(name);
        writeFile(p, "pixels of " + name.toStdString());
        chmod(p.c_str(), 0640);
        const timespec times[2] = {{1'500'000'000, 0}, {1'600'000'000, 0}};
        utimensat(AT_FDCWD, p.c_str(), times, 0);
        // As a browser marks a download; a disk without extended attributes drops it.
        const char url[] = "https://example.org/pictures";
        setxattr(p.c_str(), "user.xdg.origin.url", url, sizeof url - 1, 0);
    }
}

QStringList failureNames(const OrganizeReport &report)
{
    QStringList names;
    for (const QString &f : report.failures)
        names << f.section(QStringLiteral(": "), 0, 0);
    return names;
}

// Hidden temporary copies anywhere under a folder: a failed move must leave none.
int leftovers(const fs::path &folder)
{
    int n = 0;
    for (const auto &[rel, what] : snapshot(folder))
        if (fs::path(rel).filename().string().starts_with(".frondel-"))
            ++n;
    return n;
}

} // namespace

class TestRemovable : public QObject
{
    Q_OBJECT

private slots:
    void posedWindowsDisk_data();
    void posedWindowsDisk();
    void realDisk_data();
    void realDisk();
    void realDiskFull_data() { disks(); }
    void realDiskFull();
    void realDiskRefusesName_data();
    void realDiskRefusesName();
    void withinOneDisk_data() { disks(); }
    void withinOneDisk();
    void caseFoldedClash_data() { disks(); }
    void caseFoldedClash();
    void trimmedGroups_data();
    void trimmedGroups();
    void tooLargeForFat();
    void caseVariantsPosed_data();
    void caseVariantsPosed();
    void caseVariantsOnDisk_data() { disks(); }
    void caseVariantsOnDisk();
    void caseNameFreedByAFailedCopy();

private:
    static void disks();
};

void TestRemovable::posedWindowsDisk_data()
{
    QTest::addColumn<bool>("windowsNames");
    QTest::addColumn<bool>("caseBlind");
    QTest::addColumn<QStringList>("groupRows");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("failed");

    const QStringList refused = {"a:b.jpg", "what?1.jpg", "what?2.jpg"};
    QTest::newRow("FAT or exFAT: Windows names, no case")
        << true << true << QStringList{"Alown=", "Alown=", "beach=", "what?="}
        << QStringList{"Alown=1", "beach=4"} << refused;
    QTest::newRow("Windows names, case kept")
        << true << false << QStringList{"Alown=", "Alown=", "Beach=", "beach=", "what?="}
        << QStringList{"Alown=1", "Beach=2", "beach=2"} << refused;
    QTest::newRow("local disk") << false << false
                                << QStringList{"Alown=", "Alown=", "Beach=", "beach=", "what?="}
                                << QStringList{"Alown=2", "Beach=2", "beach=2", "what?=2"}
                                << QStringList{};
}

// The rules on a local disk that poses as a Windows one: what a FUSE driver would do with the
// names the disk takes is not needed to see them.
void TestRemovable::posedWindowsDisk()
{
    QFETCH(bool, windowsNames);
    QFETCH(bool, caseBlind);
    QFETCH(QStringList, groupRows);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, failed);

    PosingFileSystem fsys;
    fsys.windowsNames = windowsNames;
    fsys.caseBlind = caseBlind;
    Run r(fsys);
    QVERIFY(r.tmp.isValid());
    writeSources(r.disk("src"));
    fs::create_directory(r.disk("dest"));
    r.source(r.at("src"));
    QCOMPARE(r.listed(), SortedNames);
    QVERIFY(r.destination(r.disk("dest")));
    QCOMPARE(r.dest.usesWindowsNames(), windowsNames);
    QCOMPARE(r.dest.nameCase(), caseBlind ? Qt::CaseInsensitive : Qt::CaseSensitive);

    // Posing as a disk that ignores case on a disk that does not, the folders on disk keep
    // the case apart; the run itself must already put both groups in one folder.
    const OrganizeReport report = r.organize();
    QCOMPARE(r.observer.groupRows.size(), groupRows.size());
    QCOMPARE(failureNames(report), failed);
    for (const QString &f : report.failures) {
        const QString name = f.section(QStringLiteral(": "), 0, 0);
        const QString group = name.startsWith(u'w') ? QStringLiteral("what?") : name;
        QVERIFY2(f.endsWith(windowsNameRefusal(group)), qPrintable(f));
    }
    QCOMPARE(report.failed, failed.size());
    QCOMPARE(report.moved, SortedNames.size() - failed.size());
    QCOMPARE(r.destRows(), folders);
    QCOMPARE(r.listed(), failed);
    if (!failed.isEmpty()) {
        QCOMPARE(r.sink.messages.size(), 1);
        QVERIFY(r.sink.messages[0].text.contains(QStringLiteral("is not allowed on this disk")));
    }
}

void TestRemovable::disks()
{
    QTest::addColumn<DiskImage::Format>("format");
    QTest::addColumn<VolumeFormat>("volumeFormat");
    QTest::addColumn<bool>("caseBlind");
    QTest::addColumn<bool>("keepsTime");       // fusefat stamps a renamed file with the time of day
    QTest::addColumn<bool>("keepsAttributes"); // ntfs-3g keeps user.* ones in streams
    QTest::newRow("FAT16 through fusefat")
        << DiskImage::Format::Fat16 << VolumeFormat::Fat << true << false << false;
    QTest::newRow("exFAT through exfat-fuse")
        << DiskImage::Format::ExFat << VolumeFormat::ExFat << true << true << false;
    QTest::newRow("NTFS through ntfs-3g")
        << DiskImage::Format::Ntfs << VolumeFormat::Ntfs << true << true << true;
}

void TestRemovable::realDisk_data()
{
    disks();
}

// A whole run from a local folder onto the disk: the volume queries, owner and attributes
// the disk refuses, groups that differ in case, names Windows refuses, the counts.
void TestRemovable::realDisk()
{
    QFETCH(DiskImage::Format, format);
    QFETCH(VolumeFormat, volumeFormat);
    QFETCH(bool, caseBlind);
    QFETCH(bool, keepsTime);
    QFETCH(bool, keepsAttributes);

    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(format, r.disk("img"), 16);
    MOUNT_OR_SKIP(disk);
    writeSources(r.disk("src"));
    const bool attributed =
        getxattr((r.disk("src") / "sea.jpg").c_str(), "user.xdg.origin.url", nullptr, 0) > 0;
    r.source(r.at("src"));

    QCOMPARE(::volumeFormat(disk.path()), volumeFormat);
    QVERIFY(volumeUsesWindowsNames(disk.path()));
    QVERIFY(!volumeUsesWindowsNames(r.disk("src")));
    QVERIFY(r.destination(disk.path()));
    QVERIFY(r.dest.usesWindowsNames());
    QCOMPARE(volumeIgnoresCase(r.dest.destRootNative()), caseBlind);
    const fs::path destRoot = r.dest.destRootNative();
    QCOMPARE(volumeKeepsCaseApart(destRoot),
             volumeIgnoresCase(destRoot) && !systemFoldsCase(destRoot));
    QCOMPARE(r.dest.nameCase(), caseBlind ? Qt::CaseInsensitive : Qt::CaseSensitive);

    const OrganizeReport report = r.organize();
    const QStringList refused = {"a:b.jpg", "what?1.jpg", "what?2.jpg"};
    QCOMPARE(failureNames(report), refused);
    for (const QString &f : report.failures)
        QVERIFY2(f.contains(QStringLiteral("is not allowed on this disk")), qPrintable(f));
    QCOMPARE(report.moved, 5);
    QCOMPARE(report.skipped, 0);
    QCOMPARE(r.listed(), refused);
    // Moved all the same; the account tells how many lost their attributes.
    const int lost = attributed && !keepsAttributes ? 5 : 0;
    QCOMPARE(report.attributesLost, lost);
    QCOMPARE(accountSummary(report).contains(
                 QStringLiteral("could not keep the extended attributes of 5 files")),
             lost > 0);
    QCOMPARE(r.destRows(), caseBlind ? QStringList({"Alown=1", "beach=4"})
                                     : QStringList({"Alown=1", "Beach=2", "beach=2"}));
    // What moved is whole and kept its time (FAT keeps it to two seconds).
    const fs::path root = r.dest.destRootNative();
    const fs::path beach3 = root / (caseBlind ? "beach" : "Beach") / "Beach3.jpg";
    QCOMPARE(readFile(beach3), std::string("pixels of Beach3.jpg"));
    struct stat st;
    QCOMPARE(stat(beach3.c_str(), &st), 0);
    if (keepsTime)
        QVERIFY2(std::abs(st.st_mtim.tv_sec - 1'600'000'000) <= 2,
                 qPrintable(QString::number(st.st_mtim.tv_sec)));
    QVERIFY(!fs::exists(root / "what?"));
    QCOMPARE(leftovers(root), 0);
}

// A run from a folder on the disk into its own destination: these drivers cannot rename
// without replacing, so the moves take the way round (a hard link, or a check and a rename)
// and still never overwrite a file that is there.
void TestRemovable::withinOneDisk()
{
    QFETCH(DiskImage::Format, format);
    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(format, r.disk("img"), 16);
    MOUNT_OR_SKIP(disk);
    const fs::path src = disk.path() / "download";
    fs::create_directories(src);
    for (const char *n : {"beach1.jpg", "beach2.jpg", "beach3.jpg"})
        writeFile(src / n, std::string("pixels of ") + n);
    fs::create_directories(disk.path() / "Frondel" / "beach");
    writeFile(disk.path() / "Frondel" / "beach" / "beach2.jpg", "kept");
    r.source(QString::fromStdString(src.string()));
    QVERIFY(r.destination(disk.path()));

    const OrganizeReport report = r.organize();
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.moved, 2);
    QCOMPARE(report.skippedFor(SkipReason::DifferentFile), 1);
    const fs::path group = disk.path() / "Frondel" / "beach";
    QCOMPARE(entries(group), (QStringList{"beach1.jpg", "beach2.jpg", "beach3.jpg"}));
    QCOMPARE(readFile(group / "beach2.jpg"), std::string("kept"));
    QCOMPARE(readFile(group / "beach3.jpg"), std::string("pixels of beach3.jpg"));
    QCOMPARE(entries(src), QStringList{"beach2.jpg"});
    QCOMPARE(readFile(src / "beach2.jpg"), std::string("pixels of beach2.jpg"));
}

// A full stick: told in words, the source kept, no partial file left.
void TestRemovable::realDiskFull()
{
    QFETCH(DiskImage::Format, format);
    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(format, r.disk("img"), 12);
    MOUNT_OR_SKIP(disk);
    const fs::path src = r.disk("big.jpg");
    std::string content(14 << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    writeFile(src, content);
    fs::create_directory(disk.path() / "group");

    const FileSystem::MoveResult result =
        realFileSystem().moveFile(src, disk.path() / "group" / "big.jpg");
    QCOMPARE(result.status, FileSystem::MoveStatus::Failed);
    QVERIFY2(result.error.contains(QStringLiteral("the disk is full")), qPrintable(result.error));
    QVERIFY(readFile(src) == content);
    QCOMPARE(entries(disk.path() / "group"), QStringList());
}

void TestRemovable::realDiskRefusesName_data()
{
    QTest::addColumn<DiskImage::Format>("format");
    // What each driver does with names it cannot store: words where the errno says so.
    QTest::addColumn<QString>("folderWords"); // on making the folder "what?"
    QTest::addColumn<QString>("fileWords");   // on moving a file named "caf\xff.jpg" there
    QTest::addColumn<bool>("folderMade");
    const QString refusedQuestionMark = windowsNameRefusal(QStringLiteral("what?"));
    const QString characters = QStringLiteral("(the disk cannot store one of its characters)");
    // fusefat answers EPERM, which says nothing but that its driver minds the name.
    const QString driver = QStringLiteral("this disk\u2019s driver refused the name");
    QTest::newRow("FAT16 through fusefat")
        << DiskImage::Format::Fat16 << refusedQuestionMark << driver << false;
    QTest::newRow("exFAT through exfat-fuse")
        << DiskImage::Format::ExFat << refusedQuestionMark << characters << false;
    QTest::newRow("NTFS through ntfs-3g")
        << DiskImage::Format::Ntfs << QString() << characters << true;
}

// Names the disk itself refuses, asked for without the Windows rule in front: the user is
// told about the name, not "No such file or directory", and the file stays.
void TestRemovable::realDiskRefusesName()
{
    QFETCH(DiskImage::Format, format);
    QFETCH(QString, folderWords);
    QFETCH(QString, fileWords);
    QFETCH(bool, folderMade);

    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(format, r.disk("img"), 16);
    MOUNT_OR_SKIP(disk);

    QString error;
    QCOMPARE(realFileSystem().createFolder(disk.path() / "what?", &error), folderMade);
    if (!folderMade)
        QVERIFY2(error.contains(folderWords), qPrintable(error));

    const fs::path src = r.disk("src") / "caf\xff.jpg";
    fs::create_directory(r.disk("src"));
    writeFile(src, "pixels");
    fs::create_directory(disk.path() / "group");
    const FileSystem::MoveResult result =
        realFileSystem().moveFile(src, disk.path() / "group" / "caf\xff.jpg");
    QCOMPARE(result.status, FileSystem::MoveStatus::Failed);
    QVERIFY2(result.error.contains(fileWords), qPrintable(result.error));
    QCOMPARE(readFile(src), std::string("pixels"));
    QCOMPARE(entries(disk.path() / "group"),
             QStringList()); // EPERM is the driver's word on a name only on such a disk; elsewhere
                             // it keeps its own.
    QVERIFY(isNameRefused(EPERM, disk.path() / "group" / "x.jpg"));
    QVERIFY(!isNameRefused(EPERM, r.disk("src") / "x.jpg"));
}

// A file of 4 GiB onto FAT is refused before its copy, for the reason FAT has; one byte less
// is copied (here it does not fit the small disk, which says so in its own words).
void TestRemovable::tooLargeForFat()
{
    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(DiskImage::Format::Fat16, r.disk("img"), 16);
    MOUNT_OR_SKIP(disk);
    const fs::path src = r.disk("src");
    fs::create_directory(src);
    fs::create_directory(disk.path() / "big");
    for (const std::uint64_t size : {std::uint64_t(4) << 30, (std::uint64_t(4) << 30) - 1}) {
        const fs::path file = src / "big1.jpg";
        writeFile(file, "pixels");
        fs::resize_file(file, size); // a hole: no room needed here
        const FileSystem::MoveResult result =
            realFileSystem().moveFile(file, disk.path() / "big" / "big1.jpg");
        QCOMPARE(result.status, FileSystem::MoveStatus::Failed);
        const bool refused = result.error.contains(QStringLiteral("a FAT32 disk takes files"));
        QVERIFY2(refused == (size == std::uint64_t(4) << 30), qPrintable(result.error));
        QCOMPARE(fs::file_size(file), size);
        QCOMPARE(entries(disk.path() / "big"), QStringList());
    }
}

namespace {

// Moves pic1.jpg and then PIC1.JPG from src into one folder, both in one batch; the results.
std::vector<FileSystem::MoveStatus> moveCaseVariants(FileSystem &fsys, const fs::path &src,
                                                     const fs::path &group)
{
    fs::create_directories(src);
    writeFile(src / "pic1.jpg", "first");
    writeFile(src / "PIC1.JPG", "second");
    std::vector<FileSystem::MoveStatus> got(2);
    MoveBatch batch(fsys, [&](std::size_t i, const FileSystem::MoveResult &r) {
        got[i] = r.status;
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    });
    batch.add(src / "pic1.jpg", group / "pic1.jpg", 0);
    batch.add(src / "PIC1.JPG", group / "PIC1.JPG", 1);
    batch.commit();
    return got;
}

} // namespace

void TestRemovable::caseVariantsPosed_data()
{
    QTest::addColumn<bool>("caseBlind");
    QTest::newRow("posing as a disk without case") << true;
    QTest::newRow("local disk") << false;
}

// Names that differ in case only never end up side by side where the disk counts names
// without case, also where its driver would keep them apart; and on one that keeps case,
// both move.
void TestRemovable::caseVariantsPosed()
{
    QFETCH(bool, caseBlind);
    PosingFileSystem fsys;
    fsys.caseBlind = caseBlind;
    Run r(fsys);
    QVERIFY(r.tmp.isValid());
    const fs::path group = r.disk("dest") / "pic";
    fs::create_directories(group);
    const auto got = moveCaseVariants(fsys, r.disk("src"), group);
    QCOMPARE(got[0], FileSystem::MoveStatus::Moved);
    if (caseBlind) {
        QCOMPARE(got[1], FileSystem::MoveStatus::TargetExists);
        QCOMPARE(entries(group), QStringList{"pic1.jpg"});
        QCOMPARE(readFile(r.disk("src") / "PIC1.JPG"), std::string("second"));
    } else {
        QCOMPARE(got[1], FileSystem::MoveStatus::Moved);
        QCOMPARE(entries(group), (QStringList{"PIC1.JPG", "pic1.jpg"}));
    }
    // A name there before the batch counts as well.
    writeFile(r.disk("src") / "Pic1.jpg", "third");
    QCOMPARE(fsys.moveFile(r.disk("src") / "Pic1.jpg", group / "Pic1.jpg").status,
             caseBlind ? FileSystem::MoveStatus::TargetExists : FileSystem::MoveStatus::Moved);
}

// The same onto each disk from a local folder: ntfs-3g itself would keep both names.
void TestRemovable::caseVariantsOnDisk()
{
    QFETCH(DiskImage::Format, format);
    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(format, r.disk("img"), 16);
    MOUNT_OR_SKIP(disk);
    const fs::path group = disk.path() / "pic";
    fs::create_directory(group);
    const auto got = moveCaseVariants(realFileSystem(), r.disk("src"), group);
    QCOMPARE(got[0], FileSystem::MoveStatus::Moved);
    QCOMPARE(got[1], FileSystem::MoveStatus::TargetExists);
    QCOMPARE(entries(group), QStringList{"pic1.jpg"});
    QCOMPARE(readFile(group / "pic1.jpg"), std::string("first"));
    QCOMPARE(readFile(r.disk("src") / "PIC1.JPG"), std::string("second"));
}

// On these disks "BEACH1.JPG" takes the name of "beach1.jpg": the clash is found and the two
// files compared whatever the driver does with letter case.
void TestRemovable::caseFoldedClash()
{
    QFETCH(DiskImage::Format, format);
    Run r;
    QVERIFY(r.tmp.isValid());
    DiskImage disk(format, r.disk("img"), 16);
    MOUNT_OR_SKIP(disk);
    const fs::path src = disk.path() / "download";
    const fs::path group = disk.path() / "Frondel" / "beach";
    fs::create_directories(src);
    fs::create_directories(group);
    writeFile(src / "beach1.jpg", "same pixels");
    writeFile(src / "beach2.jpg", "new pixels");
    writeFile(src / "beach3.jpg", "moves");
    writeFile(group / "BEACH1.JPG", "same pixels");
    writeFile(group / "Beach2.jpg", "old pixels");
    r.source(QString::fromStdString(src.string()));
    QVERIFY(r.destination(disk.path()));

    const OrganizeReport report = r.organize();
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.moved, 1);
    QCOMPARE(report.skippedFor(SkipReason::IdenticalCopy), 1);
    QCOMPARE(report.skippedFor(SkipReason::DifferentFile), 1);
    QCOMPARE(report.identical.front().fileName, QStringLiteral("beach1.jpg"));
    QCOMPARE(report.different.front().fileName, QStringLiteral("beach2.jpg"));
    QCOMPARE(entries(group), (QStringList{"BEACH1.JPG", "Beach2.jpg", "beach3.jpg"}));
    QCOMPARE(readFile(group / "Beach2.jpg"), std::string("old pixels"));
    QCOMPARE(entries(src), (QStringList{"beach1.jpg", "beach2.jpg"}));
}

namespace {

// A case-blind disk in another folder tree, whose placing of a copy under "pic1.jpg" fails once.
class FailingPlaceFileSystem : public PosingFileSystem
{
public:
    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        const fs::path a = from.path();
        const fs::path b = to.path();
        if (a.parent_path() != b.parent_path())
            return EXDEV;
        if (failPlacing && b.filename() == "pic1.jpg") {
            failPlacing = false;
            return EIO;
        }
        return PosingFileSystem::renameNoReplace(from, to);
    }
    bool failPlacing = true;
};

} // namespace

// A copy that could not take its name leaves the name free: a later file of that name, in any
// case, still goes into the folder.
void TestRemovable::caseNameFreedByAFailedCopy()
{
    FailingPlaceFileSystem fsys;
    Run r(fsys);
    QVERIFY(r.tmp.isValid());
    const fs::path src = r.disk("src");
    const fs::path group = r.disk("dest") / "pic";
    fs::create_directories(src);
    fs::create_directories(group);
    writeFile(src / "pic1.jpg", "first");
    writeFile(src / "PIC1.JPG", "second");
    std::vector<FileSystem::MoveResult> got(2);
    MoveBatch batch(fsys, [&](std::size_t i, const FileSystem::MoveResult &res) { got[i] = res; });
    batch.add(src / "pic1.jpg", group / "pic1.jpg", 0);
    batch.commit();
    QCOMPARE(got[0].status, FileSystem::MoveStatus::Failed);
    QCOMPARE(entries(group), QStringList());
    batch.add(src / "PIC1.JPG", group / "PIC1.JPG", 1);
    batch.commit();
    QVERIFY2(got[1].error.isEmpty(), qPrintable(got[1].error));
    QCOMPARE(got[1].status, FileSystem::MoveStatus::Moved);
    QCOMPARE(entries(group), QStringList{"PIC1.JPG"});
    QCOMPARE(readFile(group / "PIC1.JPG"), std::string("second"));
    QCOMPARE(readFile(src / "pic1.jpg"), std::string("first"));
}

void TestRemovable::trimmedGroups_data()
{
    QTest::addColumn<int>("image"); // a DiskImage::Format, or -1 for a local folder
    QTest::addColumn<bool>("windowsNames");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("failed");

    // "Holiday " and "Holiday" share the folder the disk stores for both; "CON " is still the
    // device once trimmed; the single "sea 1.jpg" keeps its exact prefix "sea ", which is
    // not the folder "sea".
    const QStringList windows = {"Alown=1", "Holiday=4", "my pic=2", "sea=0"};
    const QStringList refused = {"CON 1.jpg", "CON 2.jpg"};
    QTest::newRow("posed Windows disk") << -1 << true << windows << refused;
    QTest::newRow("local disk keeps the names")
        << -1 << false
        << QStringList{"Alown=1", "CON =2", "Holiday=2", "Holiday =2", "my pic =2", "sea=0"}
        << QStringList{};
    QTest::newRow("FAT16 through fusefat")
        << int(DiskImage::Format::Fat16) << true << windows << refused;
    QTest::newRow("exFAT through exfat-fuse")
        << int(DiskImage::Format::ExFat) << true << windows << refused;
    QTest::newRow("NTFS through ntfs-3g")
        << int(DiskImage::Format::Ntfs) << true << windows << refused;
}

// Groups whose prefix ends in a space go into the folder the disk stores for them, on disks
// that store names as Windows does; elsewhere the names stay as they are.
void TestRemovable::trimmedGroups()
{
    QFETCH(int, image);
    QFETCH(bool, windowsNames);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, failed);

    PosingFileSystem posing;
    posing.windowsNames = windowsNames;
    posing.caseBlind = false;
    Run r(image < 0 ? static_cast<FileSystem &>(posing) : realFileSystem());
    QVERIFY(r.tmp.isValid());
    std::unique_ptr<DiskImage> disk;
    fs::path parent = r.disk("dest");
    if (image >= 0) {
        disk = std::make_unique<DiskImage>(DiskImage::Format(image), r.disk("img"), 16);
        MOUNT_OR_SKIP(*disk);
        parent = disk->path();
    }
    fs::create_directories(parent / "Frondel" / "sea");
    const QStringList names = {"CON 1.jpg",       "CON 2.jpg",     "Holiday 98 (2).jpeg",
                               "Holiday 99.jpeg", "Holiday01.jpg", "Holiday02.jpg",
                               "my pic 01.jpg",   "my pic 02.jpg", "sea 1.jpg"};
    fs::create_directory(r.disk("src"));
    for (const QString &n : names)
        writeFile(r.disk("src") / native(n), "pixels of " + n.toStdString());
    r.source(r.at("src"));
    QCOMPARE(r.listed(), names);
    QVERIFY(r.destination(parent));
    QCOMPARE(r.dest.usesWindowsNames(), windowsNames);

    const OrganizeReport report = r.organize();
    QCOMPARE(failureNames(report), failed);
    for (const QString &f : report.failures)
        QVERIFY2(f.endsWith(windowsFolderNameRefusal(QStringLiteral("CON "))), qPrintable(f));
    QCOMPARE(report.moved, names.size() - failed.size());
    // Every folder that received files is counted once, however many groups filled it.
    QCOMPARE(report.folders,
             int(std::count_if(folders.begin(), folders.end(),
                               [](const QString &f) { return !f.endsWith(QLatin1String("=0")); })));
    // The list shows the folders as the disk holds them.
    QCOMPARE(r.destRows(), folders);
    QStringList onDisk;
    for (const QString &row : folders)
        onDisk << row.section(u'=', 0, 0);
    onDisk.sort();
    QCOMPARE(entries(r.dest.destRootNative()), onDisk);
    QCOMPARE(r.listed(), failed);
    const fs::path holiday = r.dest.destRootNative() / (windowsNames ? "Holiday" : "Holiday ");
    QCOMPARE(readFile(holiday / "Holiday 98 (2).jpeg"),
             std::string("pixels of Holiday 98 (2).jpeg"));
    QCOMPARE(readFile(r.dest.destRootNative() / "Alown" / "sea 1.jpg"),
             std::string("pixels of sea 1.jpg"));
}

QTEST_GUILESS_MAIN(TestRemovable)
#include "tst_removable.moc"
