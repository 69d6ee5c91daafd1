// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Whole sorting runs on the Windows build, on the real Win32 calls (under Wine on the build
// machine): folders past MAX_PATH, names Windows stores trimmed, and Windows' own words for a
// file another program holds. A second volume is named by FRONDEL_TEST_OTHER_VOLUME ("Y:\").
#include "fakes.h"
#include "longpath_win.h"
#include "longpathfiles.h"
#include "nativepath.h"
#include "organizer.h"
#include "windowsnames.h"

#include <QDir>
#include <QTest>

#include <memory>
#include <system_error>

#include <windows.h>

using namespace testing;
namespace fs = std::filesystem;

namespace {

// A folder at least length characters deep under base, made level by level.
fs::path deepFolder(const fs::path &base, size_t length, wchar_t letter)
{
    fs::path p = base;
    while (p.native().size() < length) {
        p /= std::wstring(std::min<size_t>(80, length - p.native().size()), letter);
        if (!CreateDirectoryW(longPath(p).c_str(), nullptr))
            return {};
    }
    return p;
}

struct Run : ListFixture
{
    RecordingObserver observer{&dest};

    ~Run() { removeLongTree(base()); }
    fs::path base() const { return native(QDir::toNativeSeparators(tmp.path())); }
    void source(const fs::path &folder) { session.source(displayName(folder), folder); }
    bool destination(const fs::path &parent)
    {
        return session.destination(displayName(parent), parent);
    }
    OrganizeReport organize() { return session.organize(realFileSystem(), &observer); }
    OrganizeReport undo() { return session.undo(realFileSystem(), &observer); }
};

// Holds a file open as another program does, letting others do only what share allows.
class Locked
{
public:
    Locked(const fs::path &p, DWORD share)
        : m_h(CreateFileW(longPath(p).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {}
    ~Locked()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    bool held() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

} // namespace

class TestWindowsRun : public QObject
{
    Q_OBJECT

private slots:
    void runAndUndoOnTheLongForm_data();
    void runAndUndoOnTheLongForm();
    void groupsWindowsStoresTrimmed();
    void lockedFileInWindowsWords_data();
    void lockedFileInWindowsWords();
};

void TestWindowsRun::runAndUndoOnTheLongForm_data()
{
    QTest::addColumn<bool>("deep");
    // Source, destination root and group folders each past 260 characters.
    QTest::newRow("past MAX_PATH") << true;
    // "src." and "out." beside "src" and "out": the plain form drops the final dots and
    // lands in the other folders, whose content differs.
    QTest::newRow("folders with a final dot") << false;
}

// A whole run and its undo where only "\\?\" paths name the folders: listed, counted,
// moved into and taken back from, with hidden files left out as everywhere.
void TestWindowsRun::runAndUndoOnTheLongForm()
{
    QFETCH(bool, deep);
    Run r;
    QVERIFY(r.tmp.isValid());
    fs::path src, parent;
    if (deep) {
        src = deepFolder(r.base(), 300, L's');
        parent = deepFolder(r.base(), 300, L'd');
    } else {
        src = r.base() / "src.";
        parent = r.base() / "out.";
        for (const fs::path &f :
             {src, parent, r.base() / "src", r.base() / "out", r.base() / "out" / "Frondel",
              r.base() / "out" / "Frondel" / "sea"})
            QVERIFY(CreateDirectoryW(longPath(f).c_str(), nullptr));
        writeLongFile(r.base() / "src" / "decoy1.jpg", "decoy");
        writeLongFile(r.base() / "out" / "Frondel" / "sea" / "decoy2.jpg", "decoy");
    }
    QVERIFY(!src.empty() && !parent.empty());
    const QStringList names = {"beach1.jpg", "beach2.jpg", "sea1.jpg", "sea2.jpg", "single.jpg"};
    for (const QString &n : names)
        writeLongFile(src / native(n), "pixels of " + n.toStdString());
    writeLongFile(src / "hidden1.jpg", "hidden");
    SetFileAttributesW(longPath(src / "hidden1.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // A group folder of an earlier run, holding two files and a hidden one.
    const fs::path root = parent / "Frondel";
    QVERIFY(CreateDirectoryW(longPath(root).c_str(), nullptr));
    QVERIFY(CreateDirectoryW(longPath(root / "sea").c_str(), nullptr));
    writeLongFile(root / "sea" / "sea8.jpg", "8");
    writeLongFile(root / "sea" / "sea9.jpg", "9");
    writeLongFile(root / "sea" / "hidden2.jpg", "h");
    SetFileAttributesW(longPath(root / "sea" / "hidden2.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    if (deep)
        QVERIFY(root.native().size() > MAX_PATH && src.native().size() > MAX_PATH);

    r.source(src);
    QCOMPARE(r.listed(), names);
    QVERIFY(r.destination(parent));
    QCOMPARE(r.destRows(), QStringList{"sea=2"});
    QVERIFY(r.dest.usable());

    const OrganizeReport report = r.organize();
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(report.moved, names.size());
    QCOMPARE(r.destRows(), (QStringList{"Alown=1", "beach=2", "sea=4"}));
    QCOMPARE(allNames(root / "beach"), (QStringList{"beach1.jpg", "beach2.jpg"}));
    QCOMPARE(readLongFile(root / "sea" / "sea1.jpg"), std::string("pixels of sea1.jpg"));
    QCOMPARE(allNames(src), QStringList{"hidden1.jpg"});
    QVERIFY(r.listed().isEmpty());

    const OrganizeReport undone = r.undo();
    QVERIFY2(undone.failures.isEmpty(), qPrintable(undone.failures.join(u'\n')));
    QCOMPARE(undone.moved, names.size());
    QCOMPARE(undone.folders, 2); // "Alown" and "beach" were made by the run
    QCOMPARE(r.listed(), names);
    QCOMPARE(readLongFile(src / "single.jpg"), std::string("pixels of single.jpg"));
    QCOMPARE(allNames(root), QStringList{"sea"});
    QCOMPARE(allNames(root / "sea"), (QStringList{"hidden2.jpg", "sea8.jpg", "sea9.jpg"}));
    QCOMPARE(r.destRows(), QStringList{"sea=2"});
    if (!deep) {
        QCOMPARE(allNames(r.base() / "src"), QStringList{"decoy1.jpg"});
        QCOMPARE(allNames(r.base() / "out" / "Frondel"), QStringList{"sea"});
    }
}

// Windows stores "Holiday " as "Holiday": the files go there, into one folder with the group
// "Holiday", and the list shows the folder by its name on disk. A group that is a device
// name once trimmed is still refused.
void TestWindowsRun::groupsWindowsStoresTrimmed()
{
    Run r;
    QVERIFY(r.tmp.isValid());
    const fs::path src = r.base() / "src";
    QVERIFY(CreateDirectoryW(src.c_str(), nullptr));
    const QStringList names = {"CON 1.jpg",       "CON 2.jpg",     "Holiday 98 (2).jpeg",
                               "Holiday 99.jpeg", "Holiday01.jpg", "Holiday02.jpg",
                               "my pic 01.jpg",   "my pic 02.jpg"};
    for (const QString &n : names)
        writeLongFile(src / native(n), "pixels of " + n.toStdString());
    r.source(src);
    QCOMPARE(r.listed(), names);
    QVERIFY(r.destination(r.base()));

    const OrganizeReport report = r.organize();
    QCOMPARE(report.failed, 2);
    for (const QString &f : report.failures)
        QVERIFY2(f.endsWith(windowsFolderNameRefusal(QStringLiteral("CON "))), qPrintable(f));
    QCOMPARE(report.moved, 6);
    QCOMPARE(report.folders, 2); // "Holiday " and "Holiday" filled one
    const fs::path root = r.dest.destRootNative();
    QCOMPARE(allNames(root), (QStringList{"Holiday", "my pic"}));
    QCOMPARE(allNames(root / "Holiday"), (QStringList{"Holiday 98 (2).jpeg", "Holiday 99.jpeg",
                                                      "Holiday01.jpg", "Holiday02.jpg"}));
    QCOMPARE(readLongFile(root / "my pic" / "my pic 01.jpg"),
             std::string("pixels of my pic 01.jpg"));
    QCOMPARE(r.destRows(), (QStringList{"Holiday=4", "my pic=2"}));
    QCOMPARE(r.listed(), (QStringList{"CON 1.jpg", "CON 2.jpg"}));
}

void TestWindowsRun::lockedFileInWindowsWords_data()
{
    QTest::addColumn<bool>("otherVolume");
    QTest::addColumn<int>("share");    // what the other program lets others do with the file
    QTest::addColumn<QString>("lead"); // what the reason begins with before Windows' words
    // With no sharing at all even the rename, and so a move to another volume, is refused.
    QTest::newRow("no sharing, one volume") << false << 0 << QString();
    QTest::newRow("no sharing, across volumes") << true << 0 << QString();
    // A program writing the file lets it be renamed, not read: the copy fails.
    QTest::newRow("being written, across volumes")
        << true << int(FILE_SHARE_DELETE) << QStringLiteral("copy failed: ");
}

// A file another program holds open stays whole where it is, and the reason is Windows' own
// sentence for the error, not a C library's.
void TestWindowsRun::lockedFileInWindowsWords()
{
    QFETCH(bool, otherVolume);
    QFETCH(int, share);
    QFETCH(QString, lead);

    Run r;
    QVERIFY(r.tmp.isValid());
    fs::path parent = r.base();
    const QString volume = qEnvironmentVariable("FRONDEL_TEST_OTHER_VOLUME");
    std::unique_ptr<QTemporaryDir> other;
    if (otherVolume) {
        if (volume.isEmpty())
            QSKIP("no second volume (FRONDEL_TEST_OTHER_VOLUME)");
        other = std::make_unique<QTemporaryDir>(volume + QStringLiteral("frondel-XXXXXX"));
        QVERIFY(other->isValid());
        parent = native(QDir::toNativeSeparators(other->path()));
    }
    const fs::path src = r.base() / "src";
    QVERIFY(CreateDirectoryW(src.c_str(), nullptr));
    for (const char *n : {"beach1.jpg", "beach2.jpg"})
        writeLongFile(src / n, std::string("pixels of ") + n);
    r.source(src);
    QVERIFY(r.destination(parent));

    OrganizeReport report;
    {
        Locked locked(src / "beach2.jpg", DWORD(share));
        QVERIFY(locked.held());
        report = r.organize();
    }
    QCOMPARE(report.moved, 1);
    QCOMPARE(report.failed, 1);
    const QString words = win32ErrorText(ERROR_SHARING_VIOLATION);
    QVERIFY2(!words.isEmpty() &&
                 words != QString::fromLocal8Bit(std::generic_category().message(EBUSY)),
             qPrintable(words));
    QCOMPARE(report.failures[0], QStringLiteral("beach2.jpg: ") + lead + words);
    QCOMPARE(r.sink.messages.size(), 1);
    QVERIFY2(r.sink.messages[0].text.contains(words), qPrintable(r.sink.messages[0].text));
    QCOMPARE(readLongFile(src / "beach2.jpg"), std::string("pixels of beach2.jpg"));
    QCOMPARE(r.listed(), QStringList{"beach2.jpg"});
    QCOMPARE(allNames(r.dest.destRootNative() / "beach"), QStringList{"beach1.jpg"});
}

QTEST_GUILESS_MAIN(TestWindowsRun)
#include "tst_windowsrun.moc"
