// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "disk.h"
#include "fileenumerator.h"
#include "nativepath.h"

#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Whether the listing hides every entry's type, as some network and FUSE file systems give
// none (DT_UNKNOWN). The enumerator reads folders with getdents64(); this one takes its place.
static bool g_hideTypes = false;

extern "C" ssize_t getdents64(int fd, void *buffer, size_t length) noexcept
{
    const long n = syscall(SYS_getdents64, fd, buffer, length);
    for (long at = 0; g_hideTypes && at < n;) {
        auto *entry = reinterpret_cast<struct dirent64 *>(static_cast<char *>(buffer) + at);
        entry->d_type = DT_UNKNOWN;
        at += entry->d_reclen;
    }
    return ssize_t(n);
}

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempTree;
using testing::writeFile;

namespace {

fs::path native(const QByteArray &bytes)
{
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
}

QByteArray bytesOf(const fs::path &p)
{
    return QByteArray::fromStdString(p.native());
}

// Creates an empty file without any library buffering: thousands of these must be quick.
void touch(const fs::path &p)
{
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, p.c_str());
    close(fd);
}

QStringList sorted(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class TestEnumerator : public QObject
{
    Q_OBJECT

private slots:
    void listsOnlyVisibleFiles_data();
    void listsOnlyVisibleFiles();
    void order_data();
    void order();
    void orderAgreesWithCaseInsensitiveCompare();
    void nonUtf8Names();
    void nameText_data();
    void nameText();
    void unreadableFolder_data();
    void unreadableFolder();
    void emptyPathIsAnEmptyList();
    void manyFiles();
    void manyAlikeNames();
    void manySubfoldersCounted();
    void pathForm_data();
    void pathForm();
    void browserFormText_data();
    void browserFormText();
    void subfoldersFromAnAnnouncedRead();
    void rowsFoundInALaterListing_data();
    void rowsFoundInALaterListing();
};

void TestEnumerator::listsOnlyVisibleFiles_data()
{
    QTest::addColumn<bool>("hideTypes");
    QTest::newRow("entries with their type") << false;
    QTest::newRow("entries without a type") << true;
}

void TestEnumerator::listsOnlyVisibleFiles()
{
    QFETCH(bool, hideTypes);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = native(QFile::encodeName(tmp.path()));
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    writeFile(outside / "real.jpg", "x");

    const fs::path folder = dir / "pics";
    fs::create_directory(folder);
    touch(folder / "b.jpg");
    touch(folder / "a.png");
    touch(folder / ".hidden.jpg");
    fs::create_directory(folder / "sub");
    fs::create_directory(folder / ".hiddendir");
    touch(folder / "sub" / "inside.jpg");
    fs::create_symlink(outside / "real.jpg", folder / "link-to-file");
    fs::create_symlink(outside, folder / "link-to-folder");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    QCOMPARE(mkfifo((folder / "pipe").c_str(), 0644), 0);

    g_hideTypes = hideTypes;
    const auto shown = qScopeGuard([] { g_hideTypes = false; });
    FileEnumerator e;
    e.setPath(folder);
    QVERIFY2(e.refresh(), qPrintable(e.errorString()));
    const QStringList expected{"a.png", "b.jpg", "dangling", "link-to-file"};
    QCOMPARE(e.names(), expected);
    QCOMPARE(e.count(), 4);
    QCOMPARE(int(e.natives().size()), 4);
    for (int i = 0; i < e.count(); ++i)
        QCOMPARE(displayName(e.nativeName(i)), e.name(i));
    QVERIFY(e.errorString().isEmpty());

    QCOMPARE(countFiles(folder), qint64(4));
    QCOMPARE(listFiles(folder).names, expected);

    // The visible folder and the link to a folder are sub-folders; the link counts the files
    // of the folder it leads to.
    const FolderListing subs = listSubfolders(folder);
    QVERIFY(subs.error.isEmpty());
    QCOMPARE(sorted(subs.names), (QStringList{"link-to-folder", "sub"}));
    QCOMPARE(countFiles(folder / "link-to-folder"), qint64(1));
    QCOMPARE(subs.natives.size(), size_t(2));
    for (size_t i = 0; i < subs.natives.size(); ++i)
        QCOMPARE(displayName(subs.natives[i]), subs.names[qsizetype(i)]);
    QCOMPARE(countFiles(folder / "sub"), qint64(1));

    // Read in one go, the same folders with the same counts; one that cannot be read has -1.
    touch(folder / "sub" / "second.jpg");
    fs::create_directory(folder / "gone-wrong");
    fs::create_symlink(folder / "sub" / "inside.jpg", folder / "gone-wrong" / "link");
    fs::permissions(folder / "gone-wrong", fs::perms::none);
    const CountedFolders counted = listSubfoldersCounted(folder);
    fs::permissions(folder / "gone-wrong", fs::perms::owner_all);
    QVERIFY(counted.listing.error.isEmpty());
    QCOMPARE(counted.counts.size(), counted.listing.natives.size());
    QMap<QString, qint64> counts;
    for (size_t i = 0; i < counted.counts.size(); ++i)
        counts.insert(counted.listing.names[qsizetype(i)], counted.counts[i]);
    const bool root = geteuid() == 0; // reads the folder all the same
    QCOMPARE(counts, (QMap<QString, qint64>{
                         {"gone-wrong", root ? 1 : -1}, {"link-to-folder", 1}, {"sub", 2}}));
    QVERIFY(!listSubfoldersCounted(dir / "missing").listing.error.isEmpty());
}

void TestEnumerator::order_data()
{
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("expected");

    // Equal without case: the exact code order decides, upper case (lower code) first.
    QTest::newRow("case pairs") << QStringList{"b", "A", "a", "B"}
                                << QStringList{"A", "a", "B", "b"};
    QTest::newRow("case decides neighbours")
        << QStringList{"beach02.jpg", "Beach01.jpg", "beach1.jpg", "BEACH03.jpg"}
        << QStringList{"Beach01.jpg", "beach02.jpg", "BEACH03.jpg", "beach1.jpg"};
    // Code order: blank < "-" < "." < digits < "_" < letters.
    QTest::newRow("punctuation and digits") << QStringList{"a_1", "a.1", "a 1", "a-1", "a1", "aa"}
                                            << QStringList{"a 1", "a-1", "a.1", "a1", "a_1", "aa"};
    QTest::newRow("letters beyond A to Z") << QStringList{"émile", "Zeta", "Émile", "eve"}
                                           << QStringList{"eve", "Zeta", "Émile", "émile"};
    QTest::newRow("prefix before longer name")
        << QStringList{"abc", "AB", "ab", "a"} << QStringList{"a", "AB", "ab", "abc"};
    // Names alike in their first eight key bytes, and keys with zero bytes and short keys
    // padded: the first bytes decide only where they differ.
    QTest::newRow("decided after eight bytes")
        << QStringList{"holiday_beach2", "holiday_beach10", "Holiday_Beach1", "holiday_bead"}
        << QStringList{"Holiday_Beach1", "holiday_beach10", "holiday_beach2", "holiday_bead"};
    QTest::newRow("zero bytes in the keys")
        << QStringList{"\u1000\u1000\u1000b", "\u1000\u1000", "\u1000\u1000\u1000a", "\u1001",
                       "\u1000\u1000\u1000"}
        << QStringList{"\u1000\u1000", "\u1000\u1000\u1000", "\u1000\u1000\u1000a",
                       "\u1000\u1000\u1000b", "\u1001"};
}

void TestEnumerator::order()
{
    QFETCH(QStringList, created);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path folder = nativePath(tmp.path());
    for (const QString &name : created)
        touch(folder / nativePath(name));

    FileEnumerator e;
    e.setPath(folder);
    QVERIFY(e.refresh());
    QCOMPARE(e.names(), expected);
    for (int i = 0; i < e.count(); ++i)
        QCOMPARE(e.nativeName(i), nativePath(expected[i]));
    // A second read gives the same order.
    QVERIFY(e.refresh());
    QCOMPARE(e.names(), expected);
}

void TestEnumerator::orderAgreesWithCaseInsensitiveCompare()
{
    // Letters whose folding is unusual: sharp s, final sigma, dotted and dotless i, the
    // Kelvin sign, the Ångström sign, letters outside the basic plane (Deseret; folding
    // puts a capital after a small letter it would otherwise precede).
    const QStringList names{
        QStringLiteral("straße"),      QStringLiteral("STRASSE"),     QStringLiteral("σ"),
        QStringLiteral("Σ"),           QStringLiteral("ς"),           QStringLiteral("İ"),
        QStringLiteral("ı"),           QStringLiteral("i"),           QStringLiteral("I"),
        QStringLiteral("\u212A"),      QStringLiteral("k"),           QStringLiteral("K"),
        QStringLiteral("\u212B"),      QStringLiteral("å"),           QStringLiteral("Å"),
        QStringLiteral("\U00010400x"), QStringLiteral("\U00010428x"), QStringLiteral("\U00010428y"),
        QStringLiteral("\U00010400y"), QStringLiteral("\uFB01"),      QStringLiteral("fi"),
        QStringLiteral("z"),           QStringLiteral("ǅ"),           QStringLiteral("ǆ"),
        QStringLiteral("Ǆ"),
    };
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path folder = nativePath(tmp.path());
    for (const QString &name : names)
        touch(folder / nativePath(name));

    const FolderListing listing = listFiles(folder);
    QVERIFY(listing.error.isEmpty());
    QCOMPARE(sorted(listing.names), sorted(names));
    for (qsizetype i = 1; i < listing.names.size(); ++i) {
        const QString &a = listing.names[i - 1];
        const QString &b = listing.names[i];
        const int ci = QString::compare(a, b, Qt::CaseInsensitive);
        QVERIFY2(ci < 0 || (ci == 0 && QString::compare(a, b, Qt::CaseSensitive) < 0),
                 qPrintable(a + " before " + b));
    }
}

void TestEnumerator::nonUtf8Names()
{
    TempTree tmp;
    QVERIFY(tmp.isValid());
    const fs::path folder = tmp.root();
    // Two names whose invalid bytes differ: their texts differ too, byte for byte.
    const fs::path ff = native("caf\xff.jpg");
    const fs::path fe = native("caf\xfe.jpg");
    writeFile(folder / ff, "ff");
    writeFile(folder / fe, "fe");
    touch(folder / "cafe.jpg");

    FileEnumerator e;
    e.setPath(folder);
    QVERIFY(e.refresh());
    QCOMPARE(e.count(), 3);
    QCOMPARE(e.name(0), QStringLiteral("cafe.jpg"));
    QCOMPARE(e.name(1), QStringLiteral("caf") + QChar(0xDCFE) + QStringLiteral(".jpg"));
    QCOMPARE(e.name(2), QStringLiteral("caf") + QChar(0xDCFF) + QStringLiteral(".jpg"));
    // Both show the same way.
    QCOMPARE(shownText(e.name(1)), QStringLiteral("caf\uFFFD.jpg"));
    QCOMPARE(shownText(e.name(2)), QStringLiteral("caf\uFFFD.jpg"));
    QCOMPARE(bytesOf(e.nativeName(1)), bytesOf(fe));
    QCOMPARE(bytesOf(e.nativeName(2)), bytesOf(ff));
    // The text alone leads back to the very file.
    QCOMPARE(readBytes(folder / nativePath(e.name(1))), QByteArray("fe"));
    QCOMPARE(readBytes(folder / nativePath(e.name(2))), QByteArray("ff"));
    QCOMPARE(countFiles(folder), qint64(3));

    // A folder with such a name is listed with its bytes too.
    const fs::path sub = native("d\xff");
    fs::create_directory(folder / sub);
    const FolderListing subs = listSubfolders(folder);
    QCOMPARE(subs.names, QStringList{QStringLiteral("d") + QChar(0xDCFF)});
    QCOMPARE(bytesOf(subs.natives.at(0)), bytesOf(sub));
    QCOMPARE(bytesOf(nativePath(subs.names.at(0))), bytesOf(sub));

    // The enumerator's own path keeps the bytes as well.
    e.setPath(folder / sub);
    QVERIFY(e.refresh());
    QCOMPARE(e.count(), 0);
    QCOMPARE(bytesOf(e.nativePath()), bytesOf(folder / sub));
    QCOMPARE(bytesOf(nativePath(e.path())), bytesOf(folder / sub));
}

void TestEnumerator::nameText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // what the name decodes to
    QTest::addColumn<QString>("shown"); // what the user sees

    auto esc = [](std::initializer_list<int> bytes) {
        QString out;
        for (int b : bytes)
            out += QChar(0xDC00 + b);
        return out;
    };
    const QString fffd = QStringLiteral("\uFFFD");
    QTest::newRow("ascii") << QByteArray("beach01.jpg") << "beach01.jpg"
                           << "beach01.jpg";
    QTest::newRow("utf-8 two and three bytes")
        << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << QStringLiteral("caf\u00e9 \u20ac")
        << QStringLiteral("caf\u00e9 \u20ac");
    QTest::newRow("utf-8 four bytes")
        << QByteArray("\xf0\x9f\x98\x80.jpg") << QStringLiteral("\U0001F600.jpg")
        << QStringLiteral("\U0001F600.jpg");
    QTest::newRow("a real U+FFFD stays one")
        << QByteArray("a\xef\xbf\xbd") << "a" + fffd << "a" + fffd;
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << "caf" + esc({0xe9}) << "caf" + fffd;
    QTest::newRow("lone continuation bytes")
        << QByteArray("\x80\xbf") << esc({0x80, 0xbf}) << fffd + fffd;
    QTest::newRow("cut short sequence")
        << QByteArray("\xe2\x82x") << esc({0xe2, 0x82}) + "x" << fffd + fffd + "x";
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << esc({0xc0, 0xaf}) << fffd + fffd;
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xb3\xa9") << esc({0xed, 0xb3, 0xa9}) << fffd + fffd + fffd;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                    << esc({0xf4, 0x90, 0x80, 0x80}) << fffd + fffd + fffd + fffd;
    QTest::newRow("invalid byte then emoji")
        << QByteArray("\xff\xf0\x9f\x98\x80") << esc({0xff}) + QStringLiteral("\U0001F600")
        << fffd + QStringLiteral("\U0001F600");
}

void TestEnumerator::nameText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(displayName(native(bytes)), text);
    QCOMPARE(bytesOf(nativePath(text)), bytes);
    QCOMPARE(shownText(text), shown);
    // Any leading part of the text, cut between characters, encodes to a leading part of the
    // bytes: a key cut from a name names the same bytes on disk.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i > 0 && i < text.size() && text[i - 1].isHighSurrogate())
            continue;
        QVERIFY(bytes.startsWith(bytesOf(nativePath(text.left(i)))));
    }
}

void TestEnumerator::unreadableFolder_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("plain file") << QStringLiteral("file");
    QTest::newRow("missing parent") << QStringLiteral("missing/below");
}

void TestEnumerator::unreadableFolder()
{
    QFETCH(QString, what);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = nativePath(tmp.path());
    fs::create_directory(dir / "good");
    touch(dir / "good" / "one.jpg");
    touch(dir / "file");
    const fs::path bad = dir / nativePath(what);

    // A good read first, so a stale list would show.
    FileEnumerator e;
    e.setPath(dir / "good");
    QVERIFY(e.refresh());
    QCOMPARE(e.count(), 1);

    e.setPath(bad);
    QVERIFY(!e.refresh());
    QVERIFY(!e.errorString().isEmpty());
    QCOMPARE(e.count(), 0);
    QVERIFY(e.natives().empty());

    QVERIFY(!listFiles(bad).error.isEmpty());
    QCOMPARE(countFiles(bad), qint64(-1));
    const FolderListing subs = listSubfolders(bad);
    QVERIFY(!subs.error.isEmpty());
    QVERIFY(subs.names.isEmpty());

    // Back on a good folder, the error is gone.
    e.setPath(dir / "good");
    QVERIFY(e.refresh());
    QVERIFY(e.errorString().isEmpty());
    QCOMPARE(e.count(), 1);
}

void TestEnumerator::emptyPathIsAnEmptyList()
{
    FileEnumerator e;
    e.setPath(fs::path());
    QVERIFY(e.refresh());
    QCOMPARE(e.count(), 0);
    QVERIFY(e.path().isEmpty());
}

void TestEnumerator::manyFiles()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path folder = nativePath(tmp.path());
    constexpr int N = 40'500;

    // Created in a shuffled order, odd numbers in upper case: the listing must still come out
    // by number, well past any 16-bit count.
    std::vector<int> numbers(N);
    for (int i = 0; i < N; ++i)
        numbers[size_t(i)] = i;
    std::shuffle(numbers.begin(), numbers.end(), *QRandomGenerator::global());
    auto nameOf = [](int i) {
        return QStringLiteral("%1%2.jpg").arg(i % 2 ? 'F' : 'f').arg(i, 5, 10, QChar('0'));
    };
    for (int i : numbers) {
        touch(folder / nativePath(nameOf(i)));
        if (QTest::currentTestFailed())
            return;
    }

    FileEnumerator e;
    e.setPath(folder);
    QVERIFY(e.refresh());
    QCOMPARE(e.count(), N);
    for (int i = 0; i < N; ++i) {
        if (e.name(i) != nameOf(i))
            QFAIL(qPrintable(QStringLiteral("row %1 is %2").arg(i).arg(e.name(i))));
    }
    QCOMPARE(countFiles(folder), qint64(N));
}

// Thousands of names that agree in long stretches of their keys, in every way the short
// lists above show one at a time: sorted in bulk they must come out as one comparison of
// the texts orders them (case-insensitive, then exact, then by bytes).
// A destination after a large run: thousands of group folders, counted by several threads at
// once. Every count must land on its own folder's row, a folder that cannot be read among them.
void TestEnumerator::manySubfoldersCounted()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path root = nativePath(tmp.path());
    constexpr int Folders = 1'300;
    auto filesIn = [](int k) { return k % 7 == 3 ? 0 : k % 5 + 1; };
    for (int k = 0; k < Folders; ++k) {
        const fs::path folder = root / ("g" + std::to_string(k));
        fs::create_directory(folder);
        for (int f = 0; f < filesIn(k); ++f)
            touch(folder / ("p" + std::to_string(f) + ".jpg"));
        if (k % 100 == 0)
            fs::create_directory(folder / "inner"); // not a file of the folder
        if (QTest::currentTestFailed())
            return;
    }
    const bool root0 = geteuid() == 0; // reads the folder all the same
    const fs::path locked = root / "g777";
    fs::permissions(locked, fs::perms::none);
    auto restore = qScopeGuard([&] { fs::permissions(locked, fs::perms::owner_all); });

    const CountedFolders counted = listSubfoldersCounted(root);
    QVERIFY(counted.listing.error.isEmpty());
    QCOMPARE(int(counted.listing.natives.size()), Folders);
    QCOMPARE(counted.counts.size(), counted.listing.natives.size());
    for (std::size_t i = 0; i < counted.counts.size(); ++i) {
        const int k = std::stoi(counted.listing.natives[i].native().substr(1));
        const qint64 expected = k == 777 && !root0 ? -1 : filesIn(k);
        if (counted.counts[i] != expected)
            QFAIL(qPrintable(QStringLiteral("g%1 counted %2, holds %3")
                                 .arg(k)
                                 .arg(counted.counts[i])
                                 .arg(expected)));
    }
}

void TestEnumerator::manyAlikeNames()
{
    TempTree tmp;
    QVERIFY(tmp.isValid());
    const QStringList prefixes = {
        QStringLiteral("holiday_beach_"),
        QStringLiteral("Holiday_Beach_"),
        QStringLiteral("IMG_20240101_1"),
        QStringLiteral("img_20240101_1"),
        QStringLiteral("IMG_20240101_123456_"),
        QStringLiteral("Summer holiday 2024 beach "),
        QStringLiteral("\u1000\u1000\u1000"), // key bytes that are zero
        QStringLiteral("\u1000\u1000"),
        QStringLiteral("\u00e9mile_"),
        QStringLiteral("\u00c9mile_"),
        QStringLiteral("caf") + QChar(0xDCFF), // an invalid byte
        QStringLiteral("caf") + QChar(0xDCFE),
        QStringLiteral("a"),
        QStringLiteral("A"),
    };
    const QStringList suffixes = {QString(), QStringLiteral("x"), QStringLiteral("X"),
                                  QStringLiteral(".jpg")};
    QStringList names;
    for (const QString &prefix : prefixes) {
        for (int n = 0; n < 120; ++n) {
            const QString number =
                n % 3 == 0 ? QString::number(n) : QStringLiteral("%1").arg(n, 6, 10, QChar('0'));
            names << prefix + number + suffixes[n % suffixes.size()];
        }
        names << prefix;
    }
    std::shuffle(names.begin(), names.end(), *QRandomGenerator::global());
    for (const QString &name : names)
        touch(tmp.root() / nativePath(name));

    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        const int ci = QString::compare(a, b, Qt::CaseInsensitive);
        return ci != 0 ? ci < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    const FolderListing listing = listFiles(tmp.root());
    QVERIFY(listing.error.isEmpty());
    QCOMPARE(listing.names.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (listing.names[i] != expected[i])
            QFAIL(qPrintable(QStringLiteral("%1: %2 where %3 belongs")
                                 .arg(i)
                                 .arg(shownText(listing.names[i]), shownText(expected[i]))));
        QCOMPARE(bytesOf(listing.natives[size_t(i)]), bytesOf(nativePath(expected[i])));
    }
}

void TestEnumerator::pathForm_data()
{
    QTest::addColumn<QString>("pointedAt"); // below the temporary folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("no trailing separator") << "/pics"
                                           << "/pics";
    QTest::newRow("trailing separator") << "/pics/"
                                        << "/pics";
    QTest::newRow("doubled separators") << "//pics//"
                                        << "/pics";
    QTest::newRow("nested") << "/pics/sub/"
                            << "/pics/sub";
}

void TestEnumerator::pathForm()
{
    QFETCH(QString, pointedAt);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = tmp.path();
    fs::create_directories(nativePath(base) / "pics" / "sub");
    touch(nativePath(base) / "pics" / "sub" / "x.jpg");

    FileEnumerator e;
    e.setPath(nativePath(base + pointedAt));
    QCOMPARE(e.path(), base + expected);
    QCOMPARE(e.nativePath(), nativePath(base + expected));
    QVERIFY(e.refresh());
    QCOMPARE(e.path(), base + expected);

    // The root keeps its separator.
    e.setPath("/");
    QCOMPARE(e.path(), QStringLiteral("/"));
    e.setPath("//");
    QCOMPARE(e.path(), QStringLiteral("/"));
}

void TestEnumerator::browserFormText_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("trailing");
    QTest::newRow("plain") << "/a/b"
                           << "/a/b"
                           << "/a/b/";
    QTest::newRow("trailing") << "/a/b/"
                              << "/a/b"
                              << "/a/b/";
    QTest::newRow("doubled") << "/a//b//"
                             << "/a/b"
                             << "/a/b/";
    QTest::newRow("root") << "/"
                          << "/"
                          << "/";
    QTest::newRow("doubled root") << "//"
                                  << "/"
                                  << "/";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestEnumerator::browserFormText()
{
    QFETCH(QString, in);
    QFETCH(QString, browser);
    QFETCH(QString, trailing);
    QCOMPARE(browserForm(in), browser);
    QCOMPARE(withTrailingSeparator(in), trailing);
    QCOMPARE(displayName(browserForm(nativePath(in))), browser);
}

// A listing of sub-folders asked for while a listing of the same folder's files is announced
// waits for that read and gives what it found; when the announced read is dropped unused, or
// fails, the listing is what it would be on its own.
void TestEnumerator::subfoldersFromAnAnnouncedRead()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path root = nativePath(tmp.path());
    for (const char *name : {"b-folder", "a-folder", ".hidden-folder"})
        fs::create_directory(root / name);
    for (const char *name : {"one.jpg", "two.jpg"})
        touch(root / name);
    fs::create_directory_symlink(root / "a-folder", root / "link-to-folder");
    auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    const QStringList alone = sorted(listSubfolders(root).names);
    QCOMPARE(alone, (QStringList{"a-folder", "b-folder", "link-to-folder"}));

    for (const bool used : {true, false}) {
        auto share = FolderReadShare::announce(root / ""); // another form of the same folder
        auto waiting = std::async(std::launch::async, [&] { return listSubfolders(root); });
        QVERIFY2(waiting.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout,
                 "did not wait for the announced read");
        // Made while it waits: what it gets is read after this point.
        fs::create_directory(root / (used ? "c-late" : "d-late"));
        if (used) {
            const FolderListing files = listFiles(root, share.get());
            QCOMPARE(files.names, (QStringList{"one.jpg", "two.jpg"}));
        }
        share.reset(); // dropped: unused, the waiting listing reads for itself
        QVERIFY(waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        const FolderListing got = waiting.get();
        QVERIFY(got.error.isEmpty());
        QCOMPARE(sorted(got.names), sorted(listSubfolders(root).names));
        QCOMPARE(got.natives.size(), size_t(got.names.size()));
    }

    // Nothing announced for this folder any more: no wait.
    auto plain = std::async(std::launch::async, [&] { return listSubfolders(root); });
    QVERIFY(plain.wait_for(std::chrono::seconds(10)) == std::future_status::ready);

    // The announced read fails: so does the listing that waited for it.
    const fs::path gone = root / "gone";
    auto share = FolderReadShare::announce(gone);
    auto waiting = std::async(std::launch::async, [&] { return listSubfolders(gone); });
    QVERIFY(waiting.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout);
    QVERIFY(!listFiles(gone, share.get()).error.isEmpty());
    QVERIFY(!waiting.get().error.isEmpty());
}

void TestEnumerator::rowsFoundInALaterListing_data()
{
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArrayList>("added");
    QTest::addColumn<QByteArrayList>("removed");

    const QByteArrayList some{"b1.jpg", "b2.jpg", "c1.jpg", "d1.jpg", "e1.jpg"};
    QTest::newRow("nothing changed") << some << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("files added between, before and after")
        << some << QByteArrayList{"a.jpg", "b10.jpg", "c0.jpg", "zz.jpg"} << QByteArrayList{};
    QTest::newRow("files removed")
        << some << QByteArrayList{} << QByteArrayList{"b1.jpg", "c1.jpg", "e1.jpg"};
    QTest::newRow("added and removed in one place")
        << some << QByteArrayList{"c2.jpg", "c3.jpg"} << QByteArrayList{"c1.jpg", "d1.jpg"};
    // Names equal but for letter case, and names that are not valid UTF-8 (two that decode
    // alike), where the order falls back to exact code order and then to the bytes.
    QTest::newRow("names alike but for case")
        << QByteArrayList{"Beach.jpg", "beach.jpg", "BEACH2.jpg"}
        << QByteArrayList{"BEACH.jpg", "bEach.jpg", "Beach2.jpg"} << QByteArrayList{"beach.jpg"};
    QTest::newRow("names not valid UTF-8")
        << QByteArrayList{"caf\xe9.jpg", "caf\xe8.jpg", "cafe.jpg", "\xff"}
        << QByteArrayList{"caf\xe0.jpg", "caf\xc3.jpg", "\xfe"} << QByteArrayList{"caf\xe8.jpg"};
    QTest::newRow("all gone, others come") << some << QByteArrayList{"x.jpg", "y.jpg"} << some;
    QTest::newRow("empty before") << QByteArrayList{} << some << QByteArrayList{};
}

// The rows of a listing found again in a later listing of the same folder, after the folder
// changed: every name still there is found at its new row, every name gone is -1; and the
// order the walk relies on is the listing's own.
void TestEnumerator::rowsFoundInALaterListing()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArrayList, added);
    QFETCH(QByteArrayList, removed);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path folder = native(QFile::encodeName(tmp.path()));
    for (const QByteArray &name : before)
        touch(folder / native(name));
    FileEnumerator earlier;
    earlier.setPath(folder);
    QVERIFY(earlier.refresh());
    QCOMPARE(earlier.count(), int(before.size()));
    for (const QByteArray &name : added)
        touch(folder / native(name));
    for (const QByteArray &name : removed)
        fs::remove(folder / native(name));
    FileEnumerator later;
    later.setPath(folder);
    QVERIFY(later.refresh());
    for (int i = 0; i + 1 < later.count(); ++i) {
        QVERIFY2(listedBefore(later.nativeName(i), later.nativeName(i + 1)),
                 later.nativeName(i).c_str());
        QVERIFY(!listedBefore(later.nativeName(i + 1), later.nativeName(i)));
    }

    const std::vector<int> rows = rowsInLater(earlier.natives(), later.natives());
    QCOMPARE(rows.size(), earlier.natives().size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const fs::path &name = earlier.natives()[i];
        const bool gone = removed.contains(bytesOf(name));
        if (gone) {
            QCOMPARE(rows[i], -1);
        } else {
            QVERIFY2(rows[i] >= 0, name.c_str());
            QCOMPARE(later.nativeName(rows[i]), name);
        }
    }
}

QTEST_GUILESS_MAIN(TestEnumerator)
#include "tst_enumerator.moc"
