// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "filelist.h"
#include "namekeys.h"

#include <QDir>
#include <QTest>

#include <filesystem>

// Rows as "name=group" pairs, compact to read in a table.
static QStringList groupsOf(const std::vector<FileRow> &rows)
{
    // The pairs keep the order of the rows, so a comparison checks sorting as well as grouping. A
    // row with an empty group still shows as "ab1.jpg=", which sets it apart from a group with a
    // name.
    QStringList out;
    for (const FileRow &r : rows)
        out << r.fileName + u'=' + r.group;
    return out;
}

// Builds the list that most cases start from. The folder "/pics" is fixed, because the group does
// not depend on it. The length n counts in the mode "dot"; cases in "num" pass 0 unless they
// change mode later.
static FileList filled(const QStringList &names, const QString &mode, int n,
                       const QStringList &folders = {})
{
    FileList list;
    // Mode and length go in before the fill, since LoadFileList names the groups by the settings
    // it finds. setCutMode takes the mode names "num", "dot" and "date"; a button key such as
    // "len" would leave the mode as it was.
    list.setCutMode(mode);
    list.setLength(n);
    list.LoadFileList(names, {}, QStringLiteral("/pics"), folders);
    return list;
}

// Checks how file names become groups: first the two key functions, then a whole listing, then
// what later steps do to it, such as changing mode, matching, sorting, renaming and leaving files
// out. The class has no fields and each test builds the lists it needs, so no test depends on
// another having run. A slot ending in _data gives the rows for the slot named without that
// ending, and Qt Test runs that slot once per row.
class TestGrouping : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void longNames();
    void wideCharactersNeverStop();

    void loadFileList_data();
    void loadFileList();
    void loadFileListRowFields();

    void regroup_data();
    void regroup();
    void listingAndRegroupingAgree_data();
    void listingAndRegroupingAgree();
    void modeTable();
    void fileDay();
    void dateMode();
    void matchSingles_data();
    void matchSingles();
    void sortKeepsGroups();
    void renameGroup_data();
    void renameGroup();
    void renamedSinglesStillMatch();
    void leftOutMarks();
    void sourcePathSeparator_data();
    void sourcePathSeparator();
};

void TestGrouping::keys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("prefix");

    // The base is what stands before the first dot, so ".hidden" has an empty one. The prefix
    // keeps the first character whatever it is, then ends before the first character from "." to
    // "9" in code order, a range that holds the slash and the digits. So "12.jpg" gives "1", and
    // "7up.gif" gives "7up", ended by the dot. The hyphen lies just below the range and the colon
    // just above, which the last rows pin down.
    const struct
    {
        const char *tag, *name, *base, *prefix;
    } rows[] = {
        {"digits after letters", "beach012.jpg", "beach012", "beach"},
        {"underscore continues", "IMG_034.JPG", "IMG_034", "IMG_"},
        {"case kept", "Cat_01.jpg", "Cat_01", "Cat_"},
        {"lower case differs", "cat_01.jpg", "cat_01", "cat_"},
        {"ends in a blank", "my pic 01.jpg", "my pic 01", "my pic "},
        {"hyphen continues", "party-2.jpg", "party-2", "party-"},
        {"parentheses", "Holiday 98 (2).jpeg", "Holiday 98 (2)", "Holiday "},
        {"several dots", "a.b.c", "a", "a"},
        {"digit in second place", "a1.jpg", "a1", "a"},
        {"leading digit kept", "7up.gif", "7up", "7up"},
        {"two digits", "12.jpg", "12", "1"},
        {"no stop at all", "readme", "readme", "readme"},
        {"leading dot", ".hidden", "", ".hidden"},
        {"one letter and extension", "x.jpg", "x", "x"},
        {"one character", "a", "a", "a"},
        {"only a dot", ".", "", "."},
        {"empty", "", "", ""},
        {"slash stops", "ab/c", "ab/c", "ab"},
        {"colon does not stop", "ab:1", "ab:1", "ab:"},
        {"hyphen before stop range", "ab-", "ab-", "ab-"},
    };
    // The texts are UTF-8 literals, and the tag is what Qt Test prints when a row fails.
    for (const auto &r : rows)
        QTest::newRow(r.tag) << QString::fromUtf8(r.name) << QString::fromUtf8(r.base)
                             << QString::fromUtf8(r.prefix);
}

void TestGrouping::keys()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, prefix);
    // Both functions get the full file name, and neither is fed the other's result. For "Holiday
    // 98 (2).jpeg" the base keeps "Holiday 98 (2)" while the prefix ends before the 9, with its
    // blank still on.
    QCOMPARE(BaseName(name), base);
    QCOMPARE(NamePrefix(name), prefix);
}

void TestGrouping::longNames()
{
    // 254 characters without a dot: the whole name. At and past 255 the same rule goes on.
    const QString name254(254, u'a');
    QCOMPARE(BaseName(name254), name254);
    QCOMPARE(NamePrefix(name254), name254);

    // The digit sits at index 299, so the prefix must be the 299 letters before it. A key held in
    // a buffer of 255 characters would come out shorter.
    const QString name300 = QString(299, u'b') + u'7';
    QCOMPARE(NamePrefix(name300), QString(299, u'b'));
    // With the extension the name is 304 characters long, and the base is the 300 before the dot.
    QCOMPARE(BaseName(name300 + QStringLiteral(".jpg")), name300);

    // A long name with an early dot: 39 letters, the dot, then 260 more make 300 characters. The
    // base ends at the dot however much follows.
    const QString dotAt40 = QString(39, u'c') + QStringLiteral(".") + QString(260, u'd');
    QCOMPARE(BaseName(dotAt40), QString(39, u'c'));
}

void TestGrouping::wideCharactersNeverStop()
{
    // U+0130 and U+FF10 have low bytes in the stop range; compared by full code value they
    // are ordinary characters. A fullwidth digit is not an ASCII digit either.
    const QString name = QStringLiteral("a\u0130\uFF10b2.jpg");
    QCOMPARE(NamePrefix(name), QStringLiteral("a\u0130\uFF10b"));
}

void TestGrouping::loadFileList_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("expected");

    // The names come in sorted order, as grouping needs: a row is compared with its neighbours.
    // "dogs.jpg" is there because it begins like the dog files but has the longer prefix "dogs".
    const QStringList worked = {"beach01.jpg", "beach02.jpg", "cat.jpg",
                                "dog1.jpg",    "dog2.jpg",    "dogs.jpg"};
    const QStringList catTrees = {"cat", "trees"};
    // "beach" and "dog" each occur on two neighbouring rows and become groups. "cat" and "dogs"
    // occur once, so they are singles: the first finds a folder of its name, the second does not
    // and gets "Alown".
    QTest::newRow("worked example num")
        << worked << "num" << 0 << catTrees
        << QStringList{"beach01.jpg=beach", "beach02.jpg=beach", "cat.jpg=cat",
                       "dog1.jpg=dog",      "dog2.jpg=dog",      "dogs.jpg=Alown"};
    // Whether a file is single is settled on the full prefix, before the cut. Three characters of
    // "dogs" would read "dog" like the rows above it, yet it stays "Alown". The matched single
    // cat.jpg gets its prefix, not a cut name.
    QTest::newRow("worked example dot 3")
        << worked << "dot" << 3 << catTrees
        << QStringList{"beach01.jpg=bea", "beach02.jpg=bea", "cat.jpg=cat",
                       "dog1.jpg=dog",    "dog2.jpg=dog",    "dogs.jpg=Alown"};
    QTest::newRow("one file is single") << QStringList{"beach01.jpg"} << "num" << 0 << QStringList{}
                                        << QStringList{"beach01.jpg=Alown"};
    // With no rows there is no first or last neighbour to look at, and the destination folders add
    // none.
    QTest::newRow("empty folder") << QStringList{} << "num" << 0 << catTrees << QStringList{};
    QTest::newRow("keys differing in case are singles")
        << QStringList{"Beach01.jpg", "beach02.jpg"} << "num" << 0 << QStringList{}
        << QStringList{"Beach01.jpg=Alown", "beach02.jpg=Alown"};
    // The first row has no row before it and the last none after it. A missing neighbour must
    // count as a different key, or "a1" and "c1" would not come out single.
    QTest::newRow("first and last have one neighbour")
        << QStringList{"a1", "b1", "b2", "c1"} << "num" << 0 << QStringList{}
        << QStringList{"a1=Alown", "b1=b", "b2=b", "c1=Alown"};
    // Both "ab" files end up single because "c1" stands between them. Whoever fills the list must
    // therefore bring equal prefixes together first.
    QTest::newRow("same key not adjacent")
        << QStringList{"ab1", "c1", "ab2"} << "num" << 0 << QStringList{}
        << QStringList{"ab1=Alown", "c1=Alown", "ab2=Alown"};
    // A destination folder takes singles only. These two form a group, so they get the cut name
    // "c" although their prefix is "cat" and such a folder exists.
    QTest::newRow("grouped never matched")
        << QStringList{"cat1.jpg", "cat2.jpg"} << "dot" << 1 << QStringList{"cat"}
        << QStringList{"cat1.jpg=c", "cat2.jpg=c"};
    QTest::newRow("single differing in case from folder")
        << QStringList{"Cat.jpg"} << "num" << 0 << QStringList{"cat"}
        << QStringList{"Cat.jpg=Alown"};
    QTest::newRow("one destination row not matching")
        << QStringList{"x.jpg"} << "num" << 0 << QStringList{"y"} << QStringList{"x.jpg=Alown"};
    // The base "ab1x" has four characters, fewer than the eight asked for, so the group is the
    // whole base and the extension stays out of it. The two files count as grouped by their shared
    // prefix "ab", even though the names they then get differ.
    QTest::newRow("dot N past base name")
        << QStringList{"ab1x.jpg", "ab2x.jpg"} << "dot" << 8 << QStringList{}
        << QStringList{"ab1x.jpg=ab1x", "ab2x.jpg=ab2x"};
    // The cut is taken from the base name, not from the prefix: three characters of "ab1x" take in
    // the digit, and the two files part into "ab1" and "ab2".
    QTest::newRow("dot neighbours split by N")
        << QStringList{"ab1x.jpg", "ab2x.jpg"} << "dot" << 3 << QStringList{}
        << QStringList{"ab1x.jpg=ab1", "ab2x.jpg=ab2"};
    // Length 0 leaves nothing of the name. The grouped files get an empty group, which is not the
    // same as being single: z.jpg still gets "Alown".
    QTest::newRow("dot N zero gives empty group")
        << QStringList{"ab1.jpg", "ab2.jpg", "z.jpg"} << "dot" << 0 << QStringList{}
        << QStringList{"ab1.jpg=", "ab2.jpg=", "z.jpg=Alown"};
    // The prefix of these files happens to be the word used for singles, so the group's text alone
    // cannot tell the two cases apart.
    QTest::newRow("literal Alown group")
        << QStringList{"Alown1.jpg", "Alown2.jpg"} << "num" << 0 << QStringList{}
        << QStringList{"Alown1.jpg=Alown", "Alown2.jpg=Alown"};
    // N counts UTF-16 units; a character outside the basic plane is never cut in half.
    const QString grin = QStringLiteral("\U0001F600");
    // One emoji here takes two UTF-16 units. The four units before the digit are two pairs, so
    // cuts at 1 and 3 fall inside a pair and a cut at 2 falls between them.
    const QStringList emoji = {grin + grin + QStringLiteral("1.jpg"),
                               grin + grin + QStringLiteral("2.jpg")};
    // One unit would be half a pair, so the cut moves forward to 2 and the group holds one emoji
    // rather than none.
    QTest::newRow("dot N 1 keeps an emoji whole")
        << emoji << "dot" << 1 << QStringList{}
        << QStringList{emoji[0] + u'=' + grin, emoji[1] + u'=' + grin};
    // The third unit is the first half of the second emoji, so the cut moves on from 3 to 4.
    QTest::newRow("dot N 3 ends after the second emoji")
        << emoji << "dot" << 3 << QStringList{}
        << QStringList{emoji[0] + u'=' + grin + grin, emoji[1] + u'=' + grin + grin};
    // The cut already falls on a border and must not be moved, or the second emoji would slip in.
    QTest::newRow("dot N 2 between two emoji")
        << emoji << "dot" << 2 << QStringList{}
        << QStringList{emoji[0] + u'=' + grin, emoji[1] + u'=' + grin};
    // An escaped byte is one unit of its own: cut like any other character.
    const QString escaped = QStringLiteral("b") + QChar(0xDCE9) + QStringLiteral("x");
    // 0xDCE9 lies among the second halves of pairs, but here no first half stands before it. The
    // cut after "b" and this unit stays at 2; a rule that moved past any surrogate would take in
    // the "x".
    QTest::newRow("dot cut after an escaped byte")
        << QStringList{escaped + QStringLiteral("1.jpg"), escaped + QStringLiteral("2.jpg")}
        << "dot" << 2 << QStringList{}
        << QStringList{escaped + QStringLiteral("1.jpg=") + escaped.left(2),
                       escaped + QStringLiteral("2.jpg=") + escaped.left(2)};
    // Nothing in "readme" ends the prefix, so the folder has to carry the whole file name to
    // match.
    QTest::newRow("single gets whole name as folder")
        << QStringList{"readme"} << "num" << 0 << QStringList{"readme"}
        << QStringList{"readme=readme"};
}

void TestGrouping::loadFileList()
{
    QFETCH(QStringList, names);
    QFETCH(QString, mode);
    QFETCH(int, n);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, expected);
    QCOMPARE(groupsOf(filled(names, mode, n, folders).rows()), expected);
}

void TestGrouping::loadFileListRowFields()
{
    // The path is the listed folder, never part of the group; natives ride along unchanged.
    const std::vector<std::filesystem::path> natives = {"beach1\xff.jpg", "beach2.jpg"};
    FileList list;
    // The first name cannot be written as text, so it is shown with U+FFFD while its native form
    // keeps the byte 0xFF. The prefix ends at the "1", before the odd character, and the group is
    // plain "beach".
    list.LoadFileList({QStringLiteral("beach1\uFFFD.jpg"), QStringLiteral("beach2.jpg")}, natives,
                      QStringLiteral("/home/u/pics"), {});
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.row(0).path, QStringLiteral("/home/u/pics"));
    QCOMPARE(list.row(0).group, QStringLiteral("beach"));
    // The native name has to come through as given. U+FFFD does not say which byte it replaced, so
    // the file could not be found again from the shown name.
    QCOMPARE(list.row(0).nativeName, natives[0]);
    QCOMPARE(list.row(1).nativeName, natives[1]);

    // A second fill replaces every row.
    list.LoadFileList({QStringLiteral("z.jpg")}, {}, QStringLiteral("/x"), {});
    QCOMPARE(groupsOf(list.rows()), QStringList{"z.jpg=Alown"});
    // When no native names are handed over, the row makes its own from the shown name.
    QCOMPARE(list.row(0).nativeName, std::filesystem::path("z.jpg"));
}

void TestGrouping::regroup_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("keys"); // buttons pressed, "slider:N" moves the slider
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("expected");

    const QStringList names = {"beach01.jpg", "beach02.jpg", "cat.jpg", "dogs.jpg"};
    const QStringList cat = {"cat"};
    QTest::newRow("num while num changes nothing")
        << names << cat << QStringList{"num"} << "num"
        << QStringList{"beach01.jpg=beach", "beach02.jpg=beach", "cat.jpg=cat", "dogs.jpg=Alown"};
    // A fill leaves a matched single its prefix, but switching to "dot" cuts it like a grouped
    // file, so "cat" becomes "c". The unmatched dogs.jpg keeps "Alown".
    QTest::newRow("len cuts matched single too")
        << names << cat << QStringList{"slider:1", "len"} << "dot"
        << QStringList{"beach01.jpg=b", "beach02.jpg=b", "cat.jpg=c", "dogs.jpg=Alown"};
    // The names come back from the file names and not from the cut groups: "beach" could not be
    // rebuilt from "be".
    QTest::newRow("len then num restores prefixes")
        << names << cat << QStringList{"slider:2", "len", "num"} << "num"
        << QStringList{"beach01.jpg=beach", "beach02.jpg=beach", "cat.jpg=cat", "dogs.jpg=Alown"};
    // "len" at length 3 gives "bea", and the slider at 5 gives "beach". The unknown key then
    // leaves the mode at "dot", and the groups stay those of length 5.
    QTest::newRow("other key keeps mode but regroups")
        << names << cat << QStringList{"slider:3", "len", "slider:5", "bogus"} << "dot"
        << QStringList{"beach01.jpg=beach", "beach02.jpg=beach", "cat.jpg=cat", "dogs.jpg=Alown"};
    // The fill in "num" took these rows as singles, since their prefix reads "Alown". That is why
    // they keep the word here, where a grouped file would get an empty name at length 0.
    QTest::newRow("Alown group stays in dot mode")
        << QStringList{"Alown1.jpg", "Alown2.jpg"} << QStringList{} << QStringList{"len"} << "dot"
        << QStringList{"Alown1.jpg=Alown", "Alown2.jpg=Alown"};
    const QString grin = QStringLiteral("\U0001F600");
    QTest::newRow("slider cut keeps an emoji whole")
        << QStringList{grin + QStringLiteral("a1.jpg"), grin + QStringLiteral("a2.jpg")}
        << QStringList{} << QStringList{"slider:1", "len"} << "dot"
        << QStringList{grin + QStringLiteral("a1.jpg=") + grin,
                       grin + QStringLiteral("a2.jpg=") + grin};
    // The button has to take effect with no rows as well, so that files listed later are grouped
    // in the chosen mode.
    QTest::newRow("empty list still sets the mode")
        << QStringList{} << QStringList{} << QStringList{"len"} << "dot" << QStringList{};
}

void TestGrouping::regroup()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, keys);
    QFETCH(QString, mode);
    QFETCH(QStringList, expected);

    // The starting point is a list filled in "num" with length 0, so a row that wants a cut name
    // has to move the slider itself.
    FileList list = filled(names, QStringLiteral("num"), 0, folders);
    for (const QString &k : keys) {
        if (k.startsWith(QLatin1String("slider:"))) {
            // "slider:" is seven characters long; what follows is the length.
            list.setLength(k.mid(7).toInt());
            if (k != keys.first()) // a slider click regroups; the first only sets N
                list.regroup();
        } else {
            // Anything else is pressed as a button, unknown keys included.
            list.switchMode(k);
        }
    }
    QCOMPARE(list.CutMode(), mode);
    QCOMPARE(groupsOf(list.rows()), expected);
}

void TestGrouping::listingAndRegroupingAgree_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("n");
    // Rows are built from the table of modes, so a mode added there is tested here without a
    // change. Length 0 empties the cut names, 2 shortens them, and 5 is longer than bases such as
    // "ab1x".
    for (const GroupingMode &mode : GroupingMode::all()) {
        for (int n : {0, 2, 5}) {
            const QByteArray tag =
                QByteArray(mode.key.data(), mode.key.size()) + " N " + QByteArray::number(n);
            QTest::newRow(tag.constData()) << QString(mode.key) << n;
        }
    }
}

void TestGrouping::listingAndRegroupingAgree()
{
    // Filling the list in a mode and switching to it afterwards give the same groups: one
    // rule names them. Not so with a destination, where a fill gives matched singles their
    // prefix, nor for a series named "Alown", which a fill in "num" makes singles.
    QFETCH(QString, key);
    QFETCH(int, n);
    // Holds groups as well as singles, and "ab1x.jpg" with "ab2x.jpg", whose cut names part once
    // the length takes in the digit.
    const QStringList names = {"ab1x.jpg", "ab2x.jpg",     "beach01.jpg",  "beach02.jpg",
                               "cat.jpg",  "IMG_0001.JPG", "IMG_0002.JPG", "z"};
    FileList switched = filled(names, QStringLiteral("num"), n);
    switched.switchMode(key);
    FileList direct;
    direct.setLength(n);
    // The mode is read back from the other list because the key and the mode name can differ: the
    // key "len" selects "dot", and setCutMode would ignore "len".
    direct.setCutMode(switched.CutMode());
    direct.LoadFileList(names, {}, QStringLiteral("/pics"), {});
    QCOMPARE(groupsOf(direct.rows()), groupsOf(switched.rows()));
}

void TestGrouping::modeTable()
{
    // The buttons' keys and the mode names of CutMode: "len" selects "dot", each key its mode,
    // and a text that names no mode changes nothing.
    QCOMPARE(GroupingMode::byKey(u"len")->cutMode, QLatin1String("dot"));
    QCOMPARE(GroupingMode::byKey(u"num")->cutMode, QLatin1String("num"));
    QVERIFY(!GroupingMode::byKey(u"dot"));
    QVERIFY(!GroupingMode::byCutMode(u"len"));
    for (const GroupingMode &mode : GroupingMode::all()) {
        // Compares addresses, not contents. If two modes shared a key, the lookup would return the
        // same entry for both and one comparison would fail, so this also keeps keys and mode
        // names unique.
        QCOMPARE(GroupingMode::byKey(QString(mode.key)), &mode);
        QCOMPARE(GroupingMode::byCutMode(QString(mode.cutMode)), &mode);
        QVERIFY(!mode.icon.isEmpty());
        QVERIFY(!mode.toolTip.isEmpty());
    }
    FileList list;
    QCOMPARE(list.CutMode(), FileList::ModeNum);
    list.setCutMode(QStringLiteral("dot"));
    QCOMPARE(list.CutMode(), FileList::ModeDot);
    // A wrong name must leave "dot" standing, not fall back to the starting mode "num". That is
    // why the mode is moved off its default first.
    list.setCutMode(QStringLiteral("bogus"));
    QCOMPARE(list.CutMode(), FileList::ModeDot);
    list.setCutMode(QStringLiteral("len")); // a key, not a mode name
    QCOMPARE(list.CutMode(), FileList::ModeDot);
}

void TestGrouping::fileDay()
{
    // The date and its source have to share four bytes. A new field would be paid for on every row
    // of a long list, so growth stops the build.
    static_assert(sizeof(FileDay) == 4, "a million rows carry one");
    const FileDay taken(QDate(2024, 5, 1), FileDay::Source::Taken);
    QCOMPARE(taken.text(), QStringLiteral("2024-05-01"));
    QCOMPARE(taken.source(), FileDay::Source::Taken);
    QCOMPARE(taken.date(), QDate(2024, 5, 1));
    // The year is padded to four digits, which keeps the day texts in date order when they are
    // sorted as plain text.
    const FileDay file(QDate(7, 12, 31), FileDay::Source::FileTime);
    QCOMPARE(file.text(), QStringLiteral("0007-12-31"));
    QCOMPARE(file.source(), FileDay::Source::FileTime);
    QVERIFY(FileDay().isNull());
    // Three ways to have no day: an invalid date, a year before 1, and a good date without a
    // source. They all count as null, so callers need a single check.
    QVERIFY(FileDay(QDate(), FileDay::Source::Taken).isNull());
    QVERIFY(FileDay(QDate(-5, 1, 1), FileDay::Source::Taken).isNull());
    QVERIFY(FileDay(QDate(2024, 5, 1), FileDay::Source::None).isNull());
    QVERIFY(FileDay().text().isEmpty());
}

void TestGrouping::dateMode()
{
    // Every row gets its day, singles included; the name modes get back exactly their groups,
    // and singles matched meanwhile keep their folder.
    const QStringList names = {"IMG_0001.JPG", "IMG_0002.JPG", "beach01.jpg", "cat.jpg",
                               "dogs.jpg",     "Alown1.jpg",   "Alown2.jpg"};
    const QStringList folders = {"cat"};
    const auto day = [](int d, FileDay::Source s = FileDay::Source::Taken) {
        return FileDay(QDate(2024, 5, d), s);
    };
    // One day per name, in the order of the listing. The third comes from the file time and must
    // be grouped just like the days taken from pictures.
    const std::vector<FileDay> days = {
        day(1), day(1), day(2, FileDay::Source::FileTime), day(3), day(4), day(5), day(5)};
    const QStringList byDay = {"IMG_0001.JPG=2024-05-01", "IMG_0002.JPG=2024-05-01",
                               "beach01.jpg=2024-05-02",  "cat.jpg=2024-05-03",
                               "dogs.jpg=2024-05-04",     "Alown1.jpg=2024-05-05",
                               "Alown2.jpg=2024-05-05"};
    // The expected groups of the name modes come from fresh fills, so the list that went through
    // the dates is held against one that never did.
    const QStringList byPrefix = groupsOf(filled(names, QStringLiteral("num"), 0, folders).rows());
    const QStringList byLength = groupsOf(filled(names, QStringLiteral("dot"), 2, folders).rows());

    // Chosen after a fill in "num".
    FileList list = filled(names, QStringLiteral("num"), 2, folders);
    // A fill leaves the days open. They have to be set before the mode is changed, since the date
    // groups are made from them.
    QVERIFY(list.daysMissing());
    list.setDays(days);
    QVERIFY(!list.daysMissing());
    list.switchMode(QStringLiteral("date"));
    QCOMPARE(list.CutMode(), FileList::ModeDate);
    QCOMPARE(groupsOf(list.rows()), byDay);
    list.regroup(); // a slider click changes nothing
    QCOMPARE(groupsOf(list.rows()), byDay);
    list.switchMode(QStringLiteral("num"));
    QCOMPARE(groupsOf(list.rows()), byPrefix);
    // Goes from dates to cut names and then to prefixes, to show that neither detour leaves a
    // trace in the names or in the match of cat.jpg.
    list.switchMode(QStringLiteral("date"));
    list.switchMode(QStringLiteral("len"));
    list.switchMode(QStringLiteral("num"));
    QCOMPARE(groupsOf(list.rows()), byPrefix);

    // Listed while it is on: groups wait for the days, then the same as before.
    FileList listed = filled(names, QStringLiteral("date"), 2, folders);
    // The group is empty for now, not "Alown": without days nothing is known about the file yet.
    // setDays followed by regroup fills it in.
    QCOMPARE(listed.rows()[0].group, QString());
    listed.setDays(days);
    listed.regroup();
    QCOMPARE(groupsOf(listed.rows()), byDay);
    listed.switchMode(QStringLiteral("len"));
    // The cut names of the name mode "len" (the matched single cat.jpg gets "ca").
    QStringList cut = byLength;
    // Entry 3 is cat.jpg. The fresh fill in "dot" left it the whole "cat", while a switch to that
    // mode cuts it to two characters.
    cut[3] = QStringLiteral("cat.jpg=ca");
    QCOMPARE(groupsOf(listed.rows()), cut);

    // Matching in the date mode leaves the days and shows in the name modes.
    listed.switchMode(QStringLiteral("date"));
    // beach01.jpg and dogs.jpg are singles without a folder so far. The match is remembered while
    // the days are shown and appears once the list goes back to "num".
    listed.MatchSinglesToFolders({QStringLiteral("dogs"), QStringLiteral("beach")});
    QCOMPARE(groupsOf(listed.rows()), byDay);
    listed.switchMode(QStringLiteral("num"));
    QCOMPARE(listed.rows()[2].group, QStringLiteral("beach"));
    QCOMPARE(listed.rows()[4].group, QStringLiteral("dogs"));
    // Alown1.jpg belongs to a series, and its prefix reads the same as the word for singles.
    QCOMPARE(listed.rows()[5].group, FileList::Alown);

    // Days of another listing are not taken.
    listed.setDays({day(9)});
    QCOMPARE(listed.rows()[0].day, day(1));
}

void TestGrouping::matchSingles_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("expected");

    // The prefix of "Cat7.jpg" is "Cat". The folder "cat" differs in case and "Cat7" is the base
    // name, so the third folder is the one that fits.
    QTest::newRow("exact case only")
        << QStringList{"Cat7.jpg"} << "num" << QStringList{"cat", "Cat7", "Cat"}
        << QStringList{"Cat7.jpg=Cat"};
    QTest::newRow("no folder matches")
        << QStringList{"Cat7.jpg"} << "num" << QStringList{"cat", "Cat7"}
        << QStringList{"Cat7.jpg=Alown"};
    // At length 1 the two grouped files are cut to "z", but the single takes the full name of the
    // folder it goes into.
    QTest::newRow("dot mode gives full prefix")
        << QStringList{"kitten3.jpg", "zz1.jpg", "zz2.jpg"} << "dot" << QStringList{"kitten"}
        << QStringList{"kitten3.jpg=kitten", "zz1.jpg=z", "zz2.jpg=z"};
    QTest::newRow("literal Alown rows are matched as singles")
        << QStringList{"Alown1.jpg", "Alown2.jpg"} << "num" << QStringList{"Alown"}
        << QStringList{"Alown1.jpg=Alown", "Alown2.jpg=Alown"};
    QTest::newRow("empty destination changes nothing")
        << QStringList{"x.jpg"} << "num" << QStringList{} << QStringList{"x.jpg=Alown"};
}

void TestGrouping::matchSingles()
{
    QFETCH(QStringList, names);
    QFETCH(QString, mode);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, expected);

    // The fill gets no folders, so singles start as "Alown" and any match comes from the call
    // below. Length 1 makes a cut name easy to tell from a full prefix.
    FileList list = filled(names, mode, 1);
    list.MatchSinglesToFolders(folders);
    QCOMPARE(groupsOf(list.rows()), expected);
}

void TestGrouping::sortKeepsGroups()
{
    // Sorting changes the order the user sees, never a group; a later fill comes sorted too.
    FileList list = filled({"a1.jpg", "a2.jpg", "b.jpg"}, QStringLiteral("num"), 0);
    // columnClick counts columns from 1, while sortState counts from 0: the click on 3 below is
    // reported as column 2.
    list.columnClick(1); // first column, descending
    QCOMPARE(groupsOf(list.rows()), (QStringList{"b.jpg=Alown", "a2.jpg=a", "a1.jpg=a"}));
    QCOMPARE(list.sortState().direction, 1);

    // The direction flips on a click even when the column changes. "Alown" sorts after "a" here,
    // although a capital A comes first by code value.
    list.columnClick(3); // group column, direction toggles back to ascending
    QCOMPARE(list.sortState().column, 2);
    QCOMPARE(list.sortState().direction, 0);
    QCOMPARE(list.row(2).group, FileList::Alown);

    // This click turns the direction to descending again. The names are then handed over in
    // ascending order and must come out reversed, with the groups they would have had anyway.
    list.columnClick(1);
    list.LoadFileList({"x1", "x2", "y"}, {}, QStringLiteral("/p"), {});
    QCOMPARE(groupsOf(list.rows()), (QStringList{"y=Alown", "x2=x", "x1=x"}));
}

void TestGrouping::renameGroup_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("then"); // a grouping button pressed afterwards, or nothing
    QTest::addColumn<int>("renamed");
    QTest::addColumn<QStringList>("expected");

    // Beach01 and Beach02 are their own group, apart from beach by letter case only.
    QTest::newRow("every row of the group, none of another")
        << "beach"
        << "Holiday"
        << "" << 2 << QStringList{"Beach01.jpg=Beach",   "Beach02.jpg=Beach", "beach01.jpg=Holiday",
                                  "beach02.jpg=Holiday", "cat.jpg=cat",       "dogs.jpg=Alown"};
    // The two rows that already had the target name are not counted, so the result is 2 and not 4.
    QTest::newRow("onto another group joins the two")
        << "Beach"
        << "beach"
        << "" << 2 << QStringList{"Beach01.jpg=beach", "Beach02.jpg=beach", "beach01.jpg=beach",
                                  "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=Alown"};
    QTest::newRow("a group nobody has changes nothing")
        << "BEACH"
        << "x"
        << "" << 0 << QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach01.jpg=beach",
                                  "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=Alown"};
    // One row is changed, not two: cat.jpg is single as well, but the fill matched it to the
    // folder "cat", so it no longer carries "Alown".
    QTest::newRow("the single files' group: the new name until the next regroup")
        << "Alown"
        << "misc"
        << "" << 1 << QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach01.jpg=beach",
                                  "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=misc"};
    QTest::newRow("regrouping replaces a renamed group")
        << "beach"
        << "Holiday"
        << "num" << 2 << QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach01.jpg=beach",
                                     "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=Alown"};
    // The cut is made from the file name again: "beach01" at length 3 gives "bea", not "Hol".
    QTest::newRow("the length mode replaces it too")
        << "beach"
        << "Holiday"
        << "len" << 2 << QStringList{"Beach01.jpg=Bea", "Beach02.jpg=Bea", "beach01.jpg=bea",
                                     "beach02.jpg=bea", "cat.jpg=cat",     "dogs.jpg=Alown"};
    // Being single is the listing's verdict, not the group's name: renaming either way
    // neither makes nor unmakes a single.
    QTest::newRow("renamed to Alown, then the length mode: still grouped")
        << "beach"
        << "Alown"
        << "len" << 2 << QStringList{"Beach01.jpg=Bea", "Beach02.jpg=Bea", "beach01.jpg=bea",
                                     "beach02.jpg=bea", "cat.jpg=cat",     "dogs.jpg=Alown"};
    QTest::newRow("renamed to Alown, then the name mode: still grouped")
        << "beach"
        << "Alown"
        << "num" << 2 << QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach01.jpg=beach",
                                     "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=Alown"};
    QTest::newRow("Alown renamed, then the length mode: singles get Alown again")
        << "Alown"
        << "misc"
        << "len" << 1 << QStringList{"Beach01.jpg=Bea", "Beach02.jpg=Bea", "beach01.jpg=bea",
                                     "beach02.jpg=bea", "cat.jpg=cat",     "dogs.jpg=Alown"};
    QTest::newRow("Alown renamed, then the name mode: singles get Alown again")
        << "Alown"
        << "misc"
        << "num" << 1 << QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach01.jpg=beach",
                                     "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=Alown"};
    // No days are set in this case, so the date mode has nothing to show, and the names must still
    // come back right after it.
    QTest::newRow("Alown renamed, through the date mode and back")
        << "Alown"
        << "misc"
        << "date,num" << 1
        << QStringList{"Beach01.jpg=Beach", "Beach02.jpg=Beach", "beach01.jpg=beach",
                       "beach02.jpg=beach", "cat.jpg=cat",       "dogs.jpg=Alown"};
}

void TestGrouping::renameGroup()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, then);
    QFETCH(int, renamed);
    QFETCH(QStringList, expected);

    // Length 3 has no effect while the list is in "num"; it serves the rows that press "len"
    // afterwards. The folder "cat" makes cat.jpg a matched single.
    FileList list =
        filled({"Beach01.jpg", "Beach02.jpg", "beach01.jpg", "beach02.jpg", "cat.jpg", "dogs.jpg"},
               QStringLiteral("num"), 3, {"cat"});
    QCOMPARE(list.renameGroup(from, to), renamed);
    // Several buttons are parted by commas and pressed in turn. Skipping empty parts makes an
    // empty text press none.
    for (const QString &key : then.split(u',', Qt::SkipEmptyParts))
        list.switchMode(key);
    QCOMPARE(groupsOf(list.rows()), expected);
}

void TestGrouping::renamedSinglesStillMatch()
{
    // A destination listed after the rename still takes the singles named like it, and only
    // them: files renamed to "Alown" are no singles to match.
    FileList list =
        filled({"beach01.jpg", "beach02.jpg", "dogs.jpg", "fox.jpg"}, QStringLiteral("num"), 3);
    // dogs.jpg and fox.jpg are the two singles. Both now read "misc", so matching cannot find them
    // by the word "Alown".
    QCOMPARE(list.renameGroup(QStringLiteral("Alown"), QStringLiteral("misc")), 2);
    list.MatchSinglesToFolders({"dogs", "beach"});
    QCOMPARE(groupsOf(list.rows()), (QStringList{"beach01.jpg=beach", "beach02.jpg=beach",
                                                 "dogs.jpg=dogs", "fox.jpg=misc"}));
    QCOMPARE(list.renameGroup(QStringLiteral("beach"), QStringLiteral("Alown")), 2);
    list.MatchSinglesToFolders({"beach"});
    // Names are worked out afresh: the renamed beach files get their prefix back, dogs.jpg keeps
    // its folder, and fox.jpg loses "misc".
    list.switchMode(QStringLiteral("num"));
    QCOMPARE(groupsOf(list.rows()), (QStringList{"beach01.jpg=beach", "beach02.jpg=beach",
                                                 "dogs.jpg=dogs", "fox.jpg=Alown"}));
}

void TestGrouping::leftOutMarks()
{
    // Lists the marked files in row order, so a comparison shows both which files are marked and
    // where they now stand.
    auto marked = [](const FileList &list) {
        QStringList out;
        for (int i = 0; i < list.count(); ++i) {
            if (list.isLeftOut(i))
                out << list.row(i).fileName;
        }
        return out;
    };
    FileList list = filled({"a1.jpg", "a2.jpg", "b.jpg"}, QStringLiteral("num"), 0);
    // The numbers are rows at this moment, not files. After a sort the same numbers mean other
    // files.
    list.setLeftOut({0, 2}, true);
    QCOMPARE(marked(list), (QStringList{"a1.jpg", "b.jpg"}));
    QCOMPARE(list.leftOutCount(), 2);
    // The mark is the file's: it follows the row into a new order and into a rebuilt list.
    list.columnClick(1);
    QCOMPARE(marked(list), (QStringList{"b.jpg", "a1.jpg"}));
    // The new listing lacks a2.jpg and brings a3.jpg, which moves into the row between the marked
    // two. It must not take over a mark, so marks cannot be kept by row number.
    list.LoadFileList({"a1.jpg", "a3.jpg", "b.jpg"}, {}, QStringLiteral("/pics"), {});
    QCOMPARE(marked(list), (QStringList{"b.jpg", "a1.jpg"}));
    // Regrouping and renaming leave it alone.
    list.setLength(1);
    list.switchMode(QStringLiteral("len"));
    // The two rows are a1.jpg and a3.jpg, whose prefix cut to length 1 is "a". One of them is
    // marked and the other is not.
    QCOMPARE(list.renameGroup(QStringLiteral("a"), QStringLiteral("x")), 2);
    QCOMPARE(list.leftOutCount(), 2);
    // Taken off one by one, or all at once by a new source.
    list.setLeftOut({0}, false);
    QCOMPARE(marked(list), QStringList{"a1.jpg"});
    list.setSource(QStringLiteral("/pics"), "/pics");
    QCOMPARE(list.leftOutCount(), 0);
}

void TestGrouping::sourcePathSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The root is its own separator; adding one blindly would give "//".
    QTest::newRow("root keeps one") << "/"
                                    << "/";
    QTest::newRow("folder gets one") << "/home/u/pics"
                                     << "/home/u/pics/";
    QTest::newRow("already ends in one") << "/home/u/pics/"
                                         << "/home/u/pics/";
}

void TestGrouping::sourcePathSeparator()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    FileList list;
    // Before a source is set the path is empty and not a lone separator, which would name the
    // root.
    QVERIFY(list.SourcePath().isEmpty());
    // Written with "/"; the Windows build works with "\\".
    const QString native = QDir::toNativeSeparators(folder);
    list.setSource(native, std::filesystem::path(native.toStdWString()));
    // The expected text is converted like the input, so the same rows serve both kinds of
    // separator.
    QCOMPARE(list.SourcePath(), QDir::toNativeSeparators(expected));
}

// Runs the tests without creating an application object. That is enough for lists and names, but a
// test that needs an event loop would need another of Qt Test's main macros.
QTEST_APPLESS_MAIN(TestGrouping)
#include "tst_grouping.moc"
