// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Files whose name is taken in their group folder: told apart by content (an identical copy,
// or a different file), and the account's two offers for them: the originals of identical
// copies to the trash, and "Keep both" under the next free "name (n).jpg", part of the run's
// undo.

#include "accounttext.h"
#include "fakes.h"
#include "nameclash.h"
#include "runfakes.h"
#include "sortingsession.h"

#include "volume.h"

#include <QTest>

#include <memory>

using namespace testing;
namespace fs = std::filesystem;

namespace {

// The real file system answering that names count without case, as a FAT, exFAT or NTFS disk
// does, while the disk underneath keeps them apart (as ntfs-3g does).
class CaseBlindFileSystem : public ScriptedFileSystem
{
public:
    bool ignoresCase(const fs::path &) const override { return true; }
    bool keepsCaseApart(const fs::path &folder) const override { return !systemFoldsCase(folder); }
};

// Another program takes a name just before the run's move gets there: the file of that name
// appears the moment the rename onto it is tried (across file systems: the rename that
// places the finished copy).
class IntrudingFileSystem : public ScriptedFileSystem
{
public:
    std::vector<fs::path> intruders; // whole paths, each taken once

    int renameNoReplace(const Entry &from, const Entry &to) override
    {
        const fs::path target = to.path();
        const bool placing = !crossing || from.path().parent_path() == target.parent_path();
        for (auto it = intruders.begin(); placing && it != intruders.end(); ++it) {
            if (*it == target) {
                writeFile(target, "another program's");
                intruders.erase(it);
                break;
            }
        }
        return ScriptedFileSystem::renameNoReplace(from, to);
    }
};

// "Source" on src, "Destination" on out, with group folders already in out/Frondel, and
// sessions that come and go over one state folder as the program over restarts.
struct Clashes
{
    QTemporaryDir tmp;
    RecordingSink sink;
    std::unique_ptr<SortingSession> session;

    explicit Clashes(FileSystem &fsys = realFileSystem()) { restart(fsys); }
    fs::path disk(const QString &rel) const { return native(tmp.path() + u'/' + rel); }
    fs::path src(const char *name) const { return disk(QStringLiteral("src/")) / name; }
    fs::path group(const char *rel) const { return disk(QStringLiteral("out/Frondel/")) / rel; }
    void restart(FileSystem &fsys = realFileSystem())
    {
        session.reset();
        session = std::make_unique<SortingSession>(sink, fsys, disk(QStringLiteral("state")));
    }
    void put(const fs::path &p, const std::string &content) const
    {
        fs::create_directories(p.parent_path());
        writeFile(p, content);
    }
    OrganizeReport organize(FileSystem &fsys = realFileSystem())
    {
        fs::create_directories(disk(QStringLiteral("src")));
        fs::create_directories(disk(QStringLiteral("out")));
        session->source(tmp.path() + QStringLiteral("/src"), disk(QStringLiteral("src")));
        session->destination(tmp.path() + QStringLiteral("/out"), disk(QStringLiteral("out")));
        return session->organize(fsys);
    }
    QStringList listed() const
    {
        QStringList names;
        for (const FileRow &r : session->files().rows())
            names << r.fileName;
        return names;
    }
};

QStringList clashNames(const std::vector<NameClash> &clashes)
{
    QStringList names;
    for (const NameClash &c : clashes)
        names << c.fileName;
    return names;
}

} // namespace

class TestClashes : public QObject
{
    Q_OBJECT

private slots:
    void seriesDownloadedTwice_data();
    void seriesDownloadedTwice();
    void clashKinds_data();
    void clashKinds();
    void caseFoldedName();
    void clashWhenPlacingACopy();
    void trashOffer();
    void trashOfferLeavesChangedFiles();
    void keepBothThenUndo();
    void undoOfKeepBothNeverOverwrites();
    void keepBothMovesOnWhenTaken_data();
    void keepBothMovesOnWhenTaken();
    void numberedNames_data();
    void numberedNames();
};

// The second download of a series finds every picture of the first in its folder already:
// none is copied again, each is told as an identical copy, and a new one moves.
void TestClashes::seriesDownloadedTwice_data()
{
    QTest::addColumn<bool>("crossing");
    QTest::newRow("one file system") << false;
    QTest::newRow("across file systems") << true;
}

void TestClashes::seriesDownloadedTwice()
{
    QFETCH(bool, crossing);
    ScriptedFileSystem fsys;
    fsys.crossing = crossing;
    Clashes c;
    QVERIFY(c.tmp.isValid());
    for (const char *n : {"beach1.jpg", "beach2.jpg", "beach3.jpg"}) {
        c.put(c.src(n), std::string(5000, 'x') + n);
        c.put(c.group("beach") / n, std::string(5000, 'x') + n);
    }
    c.put(c.src("beach4.jpg"), "new");

    const OrganizeReport report = c.organize(fsys);
    QCOMPARE(report.moved, 1);
    QCOMPARE(report.skippedFor(SkipReason::IdenticalCopy), 3);
    QCOMPARE(clashNames(report.identical), (QStringList{"beach1.jpg", "beach2.jpg", "beach3.jpg"}));
    QVERIFY(report.different.empty());
    const NameClash &first = report.identical.front();
    QCOMPARE(first.source, c.src("beach1.jpg"));
    QCOMPARE(first.other, c.group("beach/beach1.jpg"));
    QCOMPARE(first.folder, c.group("beach"));
    QCOMPARE(accountSummary(report),
             QStringLiteral("Moved 1 file into 1 folder. Skipped 3: 3 already there (identical "
                            "copies)."));
    QCOMPARE(accountDetails(report).front(),
             QStringLiteral("beach1.jpg: already there (identical copy)"));
    // Nothing was touched: both copies of each are where they were.
    QCOMPARE(entries(c.disk(QStringLiteral("src"))),
             (QStringList{"beach1.jpg", "beach2.jpg", "beach3.jpg"}));
    QCOMPARE(entries(c.group("beach")),
             (QStringList{"beach1.jpg", "beach2.jpg", "beach3.jpg", "beach4.jpg"}));
    QVERIFY(c.sink.texts().isEmpty());
}

void TestClashes::clashKinds_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("there"); // "<dir>": a folder of that name; "<link>": a hard link
    QTest::addColumn<int>("reason");

    const QByteArray big(3 << 20, 'p'); // past the 1 MiB of one read
    QByteArray bigOther = big;
    bigOther[bigOther.size() - 1] = 'q';
    QTest::newRow("identical") << QByteArray("pixels") << QByteArray("pixels")
                               << int(SkipReason::IdenticalCopy);
    QTest::newRow("identical, empty")
        << QByteArray() << QByteArray() << int(SkipReason::IdenticalCopy);
    QTest::newRow("identical, 3 MiB") << big << big << int(SkipReason::IdenticalCopy);
    QTest::newRow("other size") << QByteArray("pixels") << QByteArray("pixels!")
                                << int(SkipReason::DifferentFile);
    QTest::newRow("same size, other bytes")
        << QByteArray("pixels") << QByteArray("pixelz") << int(SkipReason::DifferentFile);
    QTest::newRow("same size, last of 3 MiB differs")
        << big << bigOther << int(SkipReason::DifferentFile);
    QTest::newRow("a folder of that name")
        << QByteArray("pixels") << QByteArray("<dir>") << int(SkipReason::NameTaken);
    // The same file under two names is no copy: giving one up would lose it.
    QTest::newRow("the same file, hard-linked")
        << QByteArray("pixels") << QByteArray("<link>") << int(SkipReason::NameTaken);
}

void TestClashes::clashKinds()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, there);
    QFETCH(int, reason);
    Clashes c;
    QVERIFY(c.tmp.isValid());
    c.put(c.src("sea1.jpg"), source.toStdString());
    c.put(c.src("sea2.jpg"), "moves");
    const fs::path other = c.group("sea/sea1.jpg");
    fs::create_directories(other.parent_path());
    if (there == "<dir>") {
        fs::create_directory(other);
    } else if (there == "<link>") {
        std::error_code ec;
        fs::create_hard_link(c.src("sea1.jpg"), other, ec);
        if (ec)
            QSKIP("no hard links here");
    } else {
        writeFile(other, there.toStdString());
    }

    const OrganizeReport report = c.organize();
    QCOMPARE(report.moved, 1);
    QCOMPARE(report.skipped, 1);
    QCOMPARE(int(report.skips.front().reason), reason);
    QCOMPARE(report.identical.size(), reason == int(SkipReason::IdenticalCopy) ? 1u : 0u);
    QCOMPARE(report.different.size(), reason == int(SkipReason::DifferentFile) ? 1u : 0u);
    QCOMPARE(bytes(readFile(c.src("sea1.jpg"))), source);
    if (there != "<dir>" && there != "<link>")
        QCOMPARE(bytes(readFile(other)), there);
}

// Where names count without case, "SEA1.JPG" takes the name of "sea1.jpg": the two are
// compared as any clash, and the account names the file that is there.
void TestClashes::caseFoldedName()
{
    CaseBlindFileSystem caseBlind;
    Clashes c(caseBlind);
    QVERIFY(c.tmp.isValid());
    c.put(c.src("sea1.jpg"), "same pixels");
    c.put(c.src("sea2.jpg"), "new pixels");
    c.put(c.src("sea3.jpg"), "moves");
    c.put(c.group("sea/SEA1.JPG"), "same pixels");
    c.put(c.group("sea/Sea2.jpg"), "old pixels");

    const OrganizeReport report = c.organize(caseBlind);
    QCOMPARE(report.moved, 1);
    QCOMPARE(clashNames(report.identical), QStringList{"sea1.jpg"});
    QCOMPARE(clashNames(report.different), QStringList{"sea2.jpg"});
    // The file there, by its own name or (where the system folds names itself) by this one.
    auto sameName = [](const fs::path &a, const fs::path &b) {
        return QString::fromStdWString(a.lexically_normal().wstring())
                   .compare(QString::fromStdWString(b.lexically_normal().wstring()),
                            Qt::CaseInsensitive) == 0;
    };
    QVERIFY(sameName(report.identical.front().other, c.group("sea/SEA1.JPG")));
    QVERIFY(sameName(report.different.front().other, c.group("sea/Sea2.jpg")));
    QCOMPARE(entries(c.group("sea")), (QStringList{"SEA1.JPG", "Sea2.jpg", "sea3.jpg"}));
}

// Across file systems a name can be taken while the copy is made: the clash is found when
// the finished copy is to take its name, and told apart then.
void TestClashes::clashWhenPlacingACopy()
{
    IntrudingFileSystem fsys;
    fsys.crossing = true;
    Clashes c;
    QVERIFY(c.tmp.isValid());
    c.put(c.src("sea1.jpg"), "new sea1");
    c.put(c.src("sea2.jpg"), "moves");
    fs::create_directories(c.group("sea"));
    fsys.intruders = {c.group("sea/sea1.jpg")};

    const OrganizeReport report = c.organize(fsys);
    QCOMPARE(report.moved, 1);
    QCOMPARE(clashNames(report.different), QStringList{"sea1.jpg"});
    QCOMPARE(readFile(c.group("sea/sea1.jpg")), std::string("another program's"));
    QCOMPARE(readFile(c.src("sea1.jpg")), std::string("new sea1"));
    QCOMPARE(entries(c.group("sea")), (QStringList{"sea1.jpg", "sea2.jpg"}));
}

// "Move the N identical copies to the trash": the originals go through the shell, which is
// not to ask again; the copies in the group folders stay, and the file list no longer shows
// the originals.
void TestClashes::trashOffer()
{
    Clashes c;
    QVERIFY(c.tmp.isValid());
    for (const char *n : {"beach1.jpg", "beach2.jpg"}) {
        c.put(c.src(n), n);
        c.put(c.group("beach") / n, n);
    }
    c.put(c.src("beach3.jpg"), "new");
    c.put(c.group("beach/beach3.jpg"), "old");
    const OrganizeReport report = c.organize();
    QCOMPARE(c.listed(), (QStringList{"beach1.jpg", "beach2.jpg", "beach3.jpg"}));

    RecordingShell shell(true);
    QCOMPARE(c.session->trashIdenticalCopies(shell, report.identical), 2);
    QCOMPARE(shell.requests.size(), 1u);
    // FOF_ALLOWUNDO | FOF_NOCONFIRMATION, whose names windows.h makes macros.
    QCOMPARE(shell.requests.front().fFlags, 64u | 16u);
    QCOMPARE(shell.deletes.size(), 1);
    QCOMPARE(shell.deletes.front(),
             (std::vector<fs::path>{c.src("beach1.jpg"), c.src("beach2.jpg")}));
    QCOMPARE(entries(c.disk(QStringLiteral("src"))), QStringList{"beach3.jpg"});
    QCOMPARE(entries(c.group("beach")), (QStringList{"beach1.jpg", "beach2.jpg", "beach3.jpg"}));
    QCOMPARE(readFile(c.group("beach/beach1.jpg")), std::string("beach1.jpg"));
    QCOMPARE(c.listed(), QStringList{"beach3.jpg"});
    QVERIFY(c.sink.texts().isEmpty());

    OrganizeReport after = report;
    after.copiesTrashed = 2;
    QVERIFY(accountSummary(after).endsWith(QStringLiteral(" Moved 2 identical copies to the "
                                                          "trash.")));
}

// A file or its copy written to after the run is no longer known to be a copy: it stays, and
// the user is told; the others go, and one gone meanwhile is no matter.
void TestClashes::trashOfferLeavesChangedFiles()
{
    Clashes c;
    QVERIFY(c.tmp.isValid());
    for (const char *n : {"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"}) {
        c.put(c.src(n), n);
        c.put(c.group("a") / n, n);
    }
    const OrganizeReport report = c.organize();
    QCOMPARE(report.identical.size(), 4u);
    writeFile(c.src("a1.jpg"), "edited since");
    writeFile(c.group("a/a3.jpg"), "its copy edited");
    fs::remove(c.src("a4.jpg")); // gone meanwhile: nothing to tell

    RecordingShell shell(true);
    QCOMPARE(c.session->trashIdenticalCopies(shell, report.identical), 1);
    QCOMPARE(shell.deletes.front(), std::vector<fs::path>{c.src("a2.jpg")});
    QCOMPARE(entries(c.disk(QStringLiteral("src"))), (QStringList{"a1.jpg", "a3.jpg"}));
    QCOMPARE(c.sink.texts(), QStringList{"These files stayed where they are: they or their "
                                         "copies changed after the run.\na1.jpg, a3.jpg"});
}

// "Keep both" moves the different files in under the next free name, as part of the run; the
// undo, after a restart, brings every file of the run back under its own name and leaves
// the files that were there before.
void TestClashes::keepBothThenUndo()
{
    Clashes c;
    QVERIFY(c.tmp.isValid());
    c.put(c.src("sea1.jpg"), "new sea1");
    c.put(c.src("sea2.jpg"), "new sea2");
    c.put(c.src("sea3.jpg"), "moves");
    c.put(c.src("sea4.jpg"), "same");
    c.put(c.group("sea/sea1.jpg"), "old sea1");
    c.put(c.group("sea/sea1 (2).jpg"), "an earlier second sea1");
    c.put(c.group("sea/sea2.jpg"), "old sea2");
    c.put(c.group("sea/sea4.jpg"), "same");
    const auto before = snapshot(c.disk(QStringLiteral("out")));

    const OrganizeReport report = c.organize();
    QCOMPARE(report.moved, 1);
    QCOMPARE(clashNames(report.different), (QStringList{"sea1.jpg", "sea2.jpg"}));
    const OrganizeReport kept = c.session->keepBoth(report);
    QCOMPARE(kept.kind, OrganizeReport::Kind::KeepBoth);
    QCOMPARE(kept.moved, 2);
    QCOMPARE(kept.failed, 0);
    QCOMPARE(accountSummary(kept),
             QStringLiteral("Kept both: moved 2 files under new names into 1 folder."));
    // The identical copy is still offered.
    QCOMPARE(clashNames(kept.identical), QStringList{"sea4.jpg"});
    QCOMPARE(entries(c.group("sea")),
             (QStringList{"sea1 (2).jpg", "sea1 (3).jpg", "sea1.jpg", "sea2 (2).jpg", "sea2.jpg",
                          "sea3.jpg", "sea4.jpg"}));
    QCOMPARE(readFile(c.group("sea/sea1 (3).jpg")), std::string("new sea1"));
    QCOMPARE(readFile(c.group("sea/sea2 (2).jpg")), std::string("new sea2"));
    QCOMPARE(readFile(c.group("sea/sea1 (2).jpg")), std::string("an earlier second sea1"));
    QCOMPARE(c.listed(), QStringList{"sea4.jpg"});

    // The journal on disk holds the new names.
    c.restart();
    QVERIFY(c.session->canUndo());
    const OrganizeReport undone = c.session->undo();
    QCOMPARE(undone.moved, 3);
    QCOMPARE(undone.failed, 0);
    QCOMPARE(entries(c.disk(QStringLiteral("src"))),
             (QStringList{"sea1.jpg", "sea2.jpg", "sea3.jpg", "sea4.jpg"}));
    QCOMPARE(readFile(c.src("sea1.jpg")), std::string("new sea1"));
    QCOMPARE(readFile(c.src("sea2.jpg")), std::string("new sea2"));
    QVERIFY(snapshot(c.disk(QStringLiteral("out"))) == before);
    QVERIFY(!c.session->canUndo());
}

// A file put at the old name after "Keep both" keeps the moved one where it is.
void TestClashes::undoOfKeepBothNeverOverwrites()
{
    Clashes c;
    QVERIFY(c.tmp.isValid());
    c.put(c.src("sea1.jpg"), "new sea1");
    c.put(c.group("sea/sea1.jpg"), "old sea1");
    const OrganizeReport report = c.organize();
    QCOMPARE(c.session->keepBoth(report).moved, 1);
    writeFile(c.src("sea1.jpg"), "put there since");

    const OrganizeReport undone = c.session->undo();
    QCOMPARE(undone.moved, 0);
    QCOMPARE(undone.skippedFor(SkipReason::NameTaken), 1);
    QCOMPARE(accountDetails(undone), QStringList{"sea1.jpg: name taken at its source"});
    QCOMPARE(readFile(c.src("sea1.jpg")), std::string("put there since"));
    QCOMPARE(readFile(c.group("sea/sea1 (2).jpg")), std::string("new sea1"));
    QCOMPARE(readFile(c.group("sea/sea1.jpg")), std::string("old sea1"));
}

void TestClashes::keepBothMovesOnWhenTaken_data()
{
    QTest::addColumn<bool>("crossing");
    QTest::newRow("one file system") << false;
    QTest::newRow("across file systems") << true;
}

// A name taken by another program between the check and the move is never overwritten: the
// file moves on to the next number.
void TestClashes::keepBothMovesOnWhenTaken()
{
    QFETCH(bool, crossing);
    IntrudingFileSystem fsys;
    Clashes c;
    QVERIFY(c.tmp.isValid());
    c.put(c.src("sea1.jpg"), "new sea1");
    c.put(c.src("sea2.jpg"), "moves");
    c.put(c.group("sea/sea1.jpg"), "old sea1");
    const OrganizeReport report = c.organize(fsys);
    QCOMPARE(report.different.size(), 1u);

    fsys.crossing = crossing;
    fsys.intruders = {c.group("sea/sea1 (2).jpg"), c.group("sea/sea1 (3).jpg")};
    const OrganizeReport kept = c.session->keepBoth(report, fsys);
    QCOMPARE(kept.moved, 1);
    QCOMPARE(kept.skipped, 0);
    QVERIFY(kept.failures.isEmpty());
    QCOMPARE(readFile(c.group("sea/sea1 (2).jpg")), std::string("another program's"));
    QCOMPARE(readFile(c.group("sea/sea1 (3).jpg")), std::string("another program's"));
    QCOMPARE(readFile(c.group("sea/sea1 (4).jpg")), std::string("new sea1"));
    QVERIFY(!fs::exists(c.src("sea1.jpg")));

    const OrganizeReport undone = c.session->undo(fsys);
    QCOMPARE(undone.moved, 2);
    QCOMPARE(readFile(c.src("sea1.jpg")), std::string("new sea1"));
    QCOMPARE(entries(c.group("sea")), (QStringList{"sea1 (2).jpg", "sea1 (3).jpg", "sea1.jpg"}));
}

void TestClashes::numberedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("extension") << "beach.jpg" << 2 << "beach (2).jpg";
    QTest::newRow("two dots") << "beach.tar.gz" << 3 << "beach.tar (3).gz";
    QTest::newRow("no extension") << "notes" << 2 << "notes (2)";
    QTest::newRow("all extension") << ".hidden" << 2 << ".hidden (2)";
    QTest::newRow("not ASCII") << QStringLiteral("Strand-\u00e9t\u00e9.jpeg") << 12
                               << QStringLiteral("Strand-\u00e9t\u00e9 (12).jpeg");
}

void TestClashes::numberedNames()
{
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, numbered);
    QCOMPARE(numberedName(native(name), n), native(numbered));
}

QTEST_GUILESS_MAIN(TestClashes)
#include "tst_clashes.moc"
