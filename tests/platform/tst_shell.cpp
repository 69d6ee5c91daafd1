// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// GLib first: its headers use "signals" as an identifier, which Qt defines as a macro.
#include <glib.h>

#include "desktopshell.h"
#include "disk.h"
#include "verifiedtrash.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Takes the bytes with an explicit length, so nothing is decoded and a name that is not valid
// UTF-8 reaches the file system unchanged. An empty array gives an empty path.
fs::path native(const QByteArray &bytes)
{
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
}

// Goes through encodeName, the file name encoding Qt itself uses, so paths Qt hands out and paths
// std::filesystem uses name the same file.
fs::path native(const QString &text)
{
    return native(QFile::encodeName(text));
}

// The inverse of native() for bytes. Tests compare these arrays instead of QString, because
// decoding would replace invalid UTF-8 and could make two different names look equal.
QByteArray bytesOf(const fs::path &path)
{
    return QByteArray(path.native().data(), qsizetype(path.native().size()));
}

// Writes a small file whose content is its own name, so a mix-up shows.
void writeOwnName(const fs::path &path)
{
    testing::writeFile(path, path.filename().native());
}

// Whether anything is at a path; false also for a name too long to exist.
bool there(const fs::path &path)
{
    struct stat st;
    // Calls lstat directly because fs::exists throws on errors other than "not found", such as a
    // name over the length limit. It does not follow links, so a dangling symlink counts as
    // present.
    return lstat(path.c_str(), &st) == 0;
}

// Returns an empty array for a file that cannot be opened as well as for an empty one. A test that
// compares contents must therefore expect something non-empty, or a lost file would look like a
// match.
QByteArray contentOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The source list as the deletion hands it over: each path and a NUL, then two more NULs.
ShellFileOperation deleteRequest(const std::vector<fs::path> &files)
{
    // Only pFrom is filled; the operation and flags keep their defaults, and tests that need
    // others set them afterwards. For one file "/a" the list is "/a" and three NULs; for no files
    // it is two NULs.
    ShellFileOperation op;
    for (const fs::path &f : files) {
        op.pFrom += f.native();
        op.pFrom += '\0';
    }
    op.pFrom += std::string(2, '\0');
    return op;
}

} // namespace

// Stands in for the desktop opener: records the URLs openUrl hands over per scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Holds the URLs in the order received, so a test can check both that something was opened and
    // that it was opened just once.
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by the name "open" passed to setUrlHandler, so renaming it
    // means changing those calls too.
    void open(const QUrl &url) { urls << url; }
};

// A DesktopShell whose dialogs are recorded: the confirmation answers as told.
struct RecordingShell
{
    // Both callbacks capture this, so the object must stay where it was built: a copy or a
    // moved-to object would hold a shell that still writes into the old one.
    explicit RecordingShell(bool answer)
        : shell(
              [this, answer](const std::vector<fs::path> &files) {
                  asked << int(files.size());
                  askedFor = files;
                  return answer;
              },
              [this](const QString &text) { reports << text; })
    {}

    // One entry per question, holding the number of files asked about. An empty list means no
    // question was put, and {2} means a single question about two files.
    QList<int> asked;
    std::vector<fs::path> askedFor; // the files of the last question
    QStringList reports;
    // Declared last, so the lists its callbacks write to are built before it and destroyed after
    // it.
    DesktopShell shell;
};

// Qt Test calls the private slots by name: initTestCase first, then init and cleanup around every
// test function and data row, and cleanupTestCase last. The work folder is new each time, but the
// home trash under m_dataHome lives for the whole run. A check that a name is absent from the
// trash, or a count of copies there, therefore holds only while no earlier test has trashed that
// name, so choose new file names with care.
class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void splitSourceList_data();
    void splitSourceList();

    void shellOpenUrl_data();
    void shellOpenUrl();
    void relativeTargetWithoutFolderUsesCurrentFolder();
    void shellExecuteHandsTheUrlToTheDesktop_data();
    void shellExecuteHandsTheUrlToTheDesktop();
    void shellExecuteRefuses_data();
    void shellExecuteRefuses();

    void nothingListedAsksNothing();
    void onlyDeleteIsSupported_data();
    void onlyDeleteIsSupported();
    void answeringNoTouchesNothing();
    void askedAlreadyAsksNothing();
    void trashRoundTrip();
    void missingFileIsReportedOthersTrashed();
    void manyFailuresMakeOneShortReport();
    void nameThatIsNotUtf8IsNeverLost();
    void longNames_data();
    void longNames();
    void unrestorableEntryIsPutBack();
    void fullVolumeIsPutBack();
    void folderInPlaceOfFileStays();

private:
    // The home trash keeps the files in "files" and, beside it in "info", one .trashinfo note per
    // file that records where the file came from.
    fs::path trashFiles() const { return native(m_dataHome) / "Trash" / "files"; }
    QStringList trashListPaths(QString *errors = nullptr);

    // Holds both the data home and the work folders, which puts them on one file system.
    QTemporaryDir m_root;
    QString m_dataHome;
    // A pointer, so that init can make a new folder for every test and cleanup can drop it.
    std::unique_ptr<QTemporaryDir> m_work;
    fs::path m_dir;
    QString m_savedCurrent;
    // Lies outside m_root and is the current folder during each test. No test writes here on
    // purpose, so whatever turns up came from a path that was resolved against the current folder
    // by mistake.
    QTemporaryDir m_cwd{QDir::tempPath() + QStringLiteral("/tst_shell_cwd-XXXXXX")};
};

void TestShell::initTestCase()
{
    // GLib reads XDG_DATA_HOME once, at its first use: set it before anything else asks.
    QVERIFY(m_root.isValid());
    m_dataHome = m_root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(m_dataHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome));
    // Never trash into the real home: stop here if GLib looked earlier.
    QCOMPARE(QFile::decodeName(g_get_user_data_dir()), m_dataHome);
    // The working folder was created with the object, before this slot ran, so its success can
    // only be checked here.
    QVERIFY(m_cwd.isValid());
}

void TestShell::cleanupTestCase()
{
    // QTemporaryDir's own removal skips names that are not valid UTF-8.
    std::error_code ec;
    // Works on native bytes, so the undecodable names left in the trash go too. The error_code
    // form turns a failure into a failed check instead of an exception.
    fs::remove_all(native(m_root.path()), ec);
    QVERIFY2(!ec, ec.message().c_str());
}

void TestShell::init()
{
    // Files and trash on one file system, so GIO uses the home trash under XDG_DATA_HOME.
    m_work = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("work-XXXXXX")));
    QVERIFY(m_work->isValid());
    m_dir = native(m_work->path());
    // Must be read before setCurrent below, since cleanup goes back to this folder.
    m_savedCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_cwd.path()));
}

void TestShell::cleanup()
{
    // Comes before the check, because a failing QVERIFY returns at once and would leave the
    // process inside the test's folder.
    QDir::setCurrent(m_savedCurrent);
    // Nothing of a trash may appear in the working folder (listed natively: any name counts).
    QVERIFY(fs::is_empty(native(m_cwd.path())));
    // If the check above returned early, the next init releases the old folder when it assigns a
    // new one.
    m_work.reset();
}

// Runs trash-list as an independent reader of the trash and returns the original paths it prints.
// If the program does not start, end in time or exit normally, the result is one placeholder text
// and errors stays untouched, so a check that a path is listed then fails with a readable message.
QStringList TestShell::trashListPaths(QString *errors)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set explicitly so that the child process reads the test's trash and not the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("trash-list"), {});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("<trash-list did not finish>")};
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    // Each line: date, time, original path.
    QStringList paths;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        // Cuts at the first two spaces only, so spaces in the path survive: for "D T /a b.jpg"
        // date is 1, time is 3 and the path is "/a b.jpg". The empty text after the last newline
        // has no space, gets -1 for both and is skipped.
        const qsizetype date = line.indexOf(u' ');
        const qsizetype time = date < 0 ? -1 : line.indexOf(u' ', date + 1);
        if (time > 0)
            paths << line.mid(time + 1);
    }
    return paths;
}

void TestShell::splitSourceList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QList<QByteArray>>("entries");

    // The length is given because QByteArray would otherwise stop at the first NUL: "/pics/a.jpg"
    // is 11 bytes, and the three NULs make 14. Changing a path here means recounting.
    QTest::newRow("one path") << QByteArray("/pics/a.jpg\0\0\0", 14)
                              << QList<QByteArray>{"/pics/a.jpg"};
    QTest::newRow("two paths, three NULs") << QByteArray("/pics/a.jpg\0/pics/b.jpg\0\0\0", 26)
                                           << QList<QByteArray>{"/pics/a.jpg", "/pics/b.jpg"};
    QTest::newRow("two NULs only") << QByteArray("\0\0", 2) << QList<QByteArray>{};
    QTest::newRow("empty text") << QByteArray() << QList<QByteArray>{};
    // Bytes 2 and 3 are NULs, so an empty entry follows "/a" and ends the list; "/b" behind it
    // must not be taken for a file to delete.
    QTest::newRow("stops at the first empty entry")
        << QByteArray("/a\0\0/b\0\0", 8) << QList<QByteArray>{"/a"};
    // The end of the text closes an entry as well, so the last file is not dropped when its NUL is
    // absent.
    QTest::newRow("unterminated last entry")
        << QByteArray("/a\0/b", 5) << QList<QByteArray>{"/a", "/b"};
    QTest::newRow("spaces and percent kept")
        << QByteArray("/p q/x %41.jpg\0\0", 16) << QList<QByteArray>{"/p q/x %41.jpg"};
    QTest::newRow("not utf-8 kept")
        << QByteArray("/p/\xff\xfe.jpg\0\0", 11) << QList<QByteArray>{"/p/\xff\xfe.jpg"};
}

void TestShell::splitSourceList()
{
    QFETCH(QByteArray, list);
    QFETCH(QList<QByteArray>, entries);

    QList<QByteArray> got;
    // The leading :: is needed, since inside the class the plain name means this test slot.
    for (const fs::path &p : ::splitSourceList(list.toStdString()))
        got << bytesOf(p);
    QCOMPARE(got, entries);
}

void TestShell::shellOpenUrl_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("directory");
    // For a local file: the native path the URL must lead back to. For an address: the URL.
    QTest::addColumn<QByteArray>("expected");
    // Picks the branch in shellOpenUrl: true decodes the URL back to a path, false compares the
    // encoded URL as it stands.
    QTest::addColumn<bool>("local");

    QTest::newRow("absolute file")
        << QByteArray("/pics/a.jpg") << QByteArray() << QByteArray("/pics/a.jpg") << true;
    QTest::newRow("hash") << QByteArray("/pics/a#1.jpg") << QByteArray()
                          << QByteArray("/pics/a#1.jpg") << true;
    QTest::newRow("percent") << QByteArray("/pics/100%.jpg") << QByteArray()
                             << QByteArray("/pics/100%.jpg") << true;
    // The "%" itself has to be encoded, giving "x%2541.jpg", which decodes once to "x%41.jpg".
    // Left alone, it would decode to "xA.jpg", a different file.
    QTest::newRow("percent that reads like an escape")
        << QByteArray("/pics/x%41.jpg") << QByteArray() << QByteArray("/pics/x%41.jpg") << true;
    QTest::newRow("spaces") << QByteArray("/my pics/a b.jpg") << QByteArray()
                            << QByteArray("/my pics/a b.jpg") << true;
    QTest::newRow("question mark")
        << QByteArray("/pics/why?.jpg") << QByteArray() << QByteArray("/pics/why?.jpg") << true;
    QTest::newRow("utf-8 name") << QByteArray("/pics/caf\xc3\xa9.jpg") << QByteArray()
                                << QByteArray("/pics/caf\xc3\xa9.jpg") << true;
    // These bytes have no lossless QString form, so the URL must be built from percent-encoded
    // bytes and not from decoded text.
    QTest::newRow("not utf-8") << QByteArray("/pics/\xff\xfe #%.jpg") << QByteArray()
                               << QByteArray("/pics/\xff\xfe #%.jpg") << true;
    QTest::newRow("relative name joined to folder")
        << QByteArray("a b.jpg") << QByteArray("/pics/in") << QByteArray("/pics/in/a b.jpg")
        << true;
    QTest::newRow("folder with trailing separator")
        << QByteArray("a.jpg") << QByteArray("/pics/") << QByteArray("/pics/a.jpg") << true;
    QTest::newRow("not utf-8 name in folder") << QByteArray("\xe9t\xe9.jpg") << QByteArray("/pics")
                                              << QByteArray("/pics/\xe9t\xe9.jpg") << true;
    QTest::newRow("absolute target ignores folder")
        << QByteArray("/dest/Frondel/Alown") << QByteArray("/elsewhere")
        << QByteArray("/dest/Frondel/Alown") << true;
    // "re:" has the form of a URL scheme, so a colon alone must not be enough to turn a file name
    // into an address.
    QTest::newRow("colon in a file name")
        << QByteArray("re: x.jpg") << QByteArray("/pics") << QByteArray("/pics/re: x.jpg") << true;

    // The folder is given on purpose: it must not be joined to an address.
    QTest::newRow("mailto") << QByteArray("mailto:someone@example.org") << QByteArray("/pics")
                            << QByteArray("mailto:someone@example.org") << false;
    QTest::newRow("https") << QByteArray("https://frondel.example.org/") << QByteArray()
                           << QByteArray("https://frondel.example.org/") << false;
    // The scheme comes back in lower case, because QUrl normalises it.
    QTest::newRow("http, upper case") << QByteArray("HTTP://example.org/a") << QByteArray()
                                      << QByteArray("http://example.org/a") << false;
    QTest::newRow("ftp") << QByteArray("ftp://example.org/pub") << QByteArray()
                         << QByteArray("ftp://example.org/pub") << false;
    // Already encoded text must not be encoded again: "%20" stays and does not become "%2520".
    QTest::newRow("file url as given") << QByteArray("file:///pics/a%20b.jpg") << QByteArray()
                                       << QByteArray("file:///pics/a%20b.jpg") << false;
}

void TestShell::shellOpenUrl()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, expected);
    QFETCH(bool, local);

    const QUrl url = ::shellOpenUrl(native(target), native(directory));
    QVERIFY(url.isValid());
    if (!local) {
        QCOMPARE(url.toEncoded(), expected);
        return;
    }
    QCOMPARE(url.scheme(), QStringLiteral("file"));
    QVERIFY(url.host().isEmpty());
    // "#" and "?" must stay in the path, not start a fragment or a query.
    QVERIFY(!url.hasFragment());
    QVERIFY(!url.hasQuery());
    const QByteArray encoded = url.toEncoded();
    QVERIFY2(!encoded.contains(' '), encoded.constData());
    QVERIFY(encoded.startsWith("file:///"));
    // The opener decodes the path back to bytes: those must be the file's native path.
    QCOMPARE(QByteArray::fromPercentEncoding(encoded.mid(int(qstrlen("file://")))), expected);
}

void TestShell::relativeTargetWithoutFolderUsesCurrentFolder()
{
    const QUrl url = ::shellOpenUrl(native(QByteArray("a.jpg")), fs::path());
    QCOMPARE(url.toLocalFile(), QDir::current().filePath(QStringLiteral("a.jpg")));
    // With no target the result is an empty URL even though a folder is given, so the folder is
    // not opened in its place.
    QVERIFY(::shellOpenUrl(fs::path(), native(QByteArray("/pics"))).isEmpty());
}

void TestShell::shellExecuteHandsTheUrlToTheDesktop_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("url");

    // Qt Test turns a plain literal into a QString, which suits the scheme column; the byte
    // columns need an explicit QByteArray. Here the space must become %20 and the "#" %23, or the
    // rest of the name would be read as a fragment.
    QTest::newRow("file in its folder") << QByteArray("a #1.jpg") << QByteArray("/pics") << "file"
                                        << QByteArray("file:///pics/a%20%231.jpg");
    QTest::newRow("group folder") << QByteArray("/dest/Frondel/Alown")
                                  << QByteArray("/dest/Frondel/Alown") << "file"
                                  << QByteArray("file:///dest/Frondel/Alown");
    QTest::newRow("not utf-8") << QByteArray("\xff.jpg") << QByteArray("/pics") << "file"
                               << QByteArray("file:///pics/%FF.jpg");
    QTest::newRow("mail") << QByteArray("mailto:a@example.org") << QByteArray() << "mailto"
                          << QByteArray("mailto:a@example.org");
    QTest::newRow("home page") << QByteArray("https://example.org/") << QByteArray() << "https"
                               << QByteArray("https://example.org/");
}

void TestShell::shellExecuteHandsTheUrlToTheDesktop()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, directory);
    QFETCH(QString, scheme);
    QFETCH(QByteArray, url);

    UrlRecorder recorder;
    // Registers for this row's scheme alone. openUrl then calls the recorder, so no program is
    // started for the URL.
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    RecordingShell s(true);
    const bool ok = s.shell.ShellExecute(nullptr, QStringLiteral("open"), native(target), {},
                                         native(directory), Shell::SW_SHOWNORMAL);
    // Comes before the checks, because a failing check returns at once and the handler would
    // outlive the local recorder it points to.
    QDesktopServices::unsetUrlHandler(scheme);

    QVERIFY(ok);
    QCOMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first().toEncoded(), url);
    // Opening is not a deletion, so the confirmation must stay unused.
    QVERIFY(s.asked.isEmpty());
}

void TestShell::shellExecuteRefuses_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("print") << "print" << QByteArray("/pics/a.jpg");
    QTest::newRow("explore") << "explore" << QByteArray("/pics");
    QTest::newRow("empty verb") << "" << QByteArray("/pics/a.jpg");
    // The verb is valid here, so a refusal can come only from the empty target.
    QTest::newRow("no target") << "open" << QByteArray();
}

void TestShell::shellExecuteRefuses()
{
    QFETCH(QString, verb);
    QFETCH(QByteArray, target);

    UrlRecorder recorder;
    // Installed although nothing should arrive: a request wrongly accepted for a file is recorded
    // here and opens nothing on the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    RecordingShell s(true);
    const bool ok =
        s.shell.ShellExecute(nullptr, verb, native(target), {}, fs::path(), Shell::SW_SHOWNORMAL);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QVERIFY(!ok);
    QVERIFY(recorder.urls.isEmpty());
}

void TestShell::nothingListedAsksNothing()
{
    RecordingShell s(true);
    // The list is just two NULs. Having nothing to delete counts as success, and the user is not
    // bothered with a question about no files.
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({})), 0);
    QVERIFY(s.asked.isEmpty());
    QVERIFY(s.reports.isEmpty());
}

void TestShell::onlyDeleteIsSupported_data()
{
    QTest::addColumn<unsigned>("wFunc");
    // The values carry a "u" because Qt Test requires the streamed type to match the column's
    // type, which is unsigned.
    QTest::newRow("move") << 1u;
    QTest::newRow("copy") << 2u;
    QTest::newRow("rename") << 4u;
}

void TestShell::onlyDeleteIsSupported()
{
    QFETCH(unsigned, wFunc);

    const fs::path a = m_dir / "a.jpg";
    writeOwnName(a);
    ShellFileOperation op = deleteRequest({a});
    op.wFunc = wFunc;
    // Answers yes, so the file would not be saved by the answer: the refusal has to come from the
    // operation code, before any question.
    RecordingShell s(true);
    QVERIFY(s.shell.SHFileOperation(op) != 0);
    QVERIFY(s.asked.isEmpty());
    QVERIFY(fs::exists(a));
}

void TestShell::answeringNoTouchesNothing()
{
    const fs::path a = m_dir / "a.jpg";
    const fs::path b = m_dir / "b.jpg";
    writeOwnName(a);
    writeOwnName(b);

    RecordingShell s(false);
    // Cancelling has its own result, distinct from success and from ResultSomeFailed, and produces
    // no report.
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({a, b})), DesktopShell::ResultCancelled);
    QCOMPARE(s.asked, QList<int>{2});
    // The question names the files it is about.
    QCOMPARE(s.askedFor, (std::vector<fs::path>{a, b}));
    QVERIFY(s.reports.isEmpty());
    QVERIFY(fs::exists(a));
    QVERIFY(fs::exists(b));
    // Relies on no earlier test having sent an "a.jpg" to the shared trash.
    QVERIFY(!fs::exists(trashFiles() / "a.jpg"));
}

// A caller that asked the user itself says so (FOF_NOCONFIRMATION): the files go without a
// second question, to the trash all the same.
void TestShell::askedAlreadyAsksNothing()
{
    const fs::path a = m_dir / "asked.jpg";
    writeOwnName(a);
    // Answers no on purpose: if the shell did ask, the deletion would be cancelled and the checks
    // below would fail.
    RecordingShell s(false);
    ShellFileOperation op = deleteRequest({a});
    op.fFlags = ShellFileOperation::FOF_ALLOWUNDO | ShellFileOperation::FOF_NOCONFIRMATION;
    QCOMPARE(s.shell.SHFileOperation(op), 0);
    QVERIFY(s.asked.isEmpty());
    QVERIFY2(s.reports.isEmpty(), qPrintable(s.reports.join(u'\n')));
    QVERIFY(!fs::exists(a));
    QVERIFY(fs::exists(trashFiles() / "asked.jpg"));
}

void TestShell::trashRoundTrip()
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        QSKIP("trash-list (trash-cli) is not installed");

    // Two folders with a file of the same name: neither copy may replace the other.
    const fs::path other = m_dir / "other folder";
    fs::create_directory(other);
    const std::vector<fs::path> files = {m_dir / "plain.jpg", m_dir / "a b c.jpg",
                                         m_dir / "100% x%41.jpg", m_dir / "same.jpg",
                                         other / "same.jpg"};
    for (const fs::path &f : files)
        writeOwnName(f);

    RecordingShell s(true);
    QCOMPARE(s.shell.SHFileOperation(deleteRequest(files)), 0);
    // One question covers all five files; it is not repeated per file.
    QCOMPARE(s.asked, QList<int>{int(files.size())});
    QVERIFY2(s.reports.isEmpty(), qPrintable(s.reports.join(u'\n')));

    for (const fs::path &f : files)
        QVERIFY2(!fs::exists(f), f.c_str());
    for (const char *name : {"plain.jpg", "a b c.jpg", "100% x%41.jpg", "same.jpg"})
        QVERIFY2(fs::exists(trashFiles() / name), name);
    // The second same.jpg gets another name in the trash, so copies are counted by prefix. The
    // count of 2 holds as long as no other test trashes a name that starts with "same".
    int sameCopies = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(trashFiles())) {
        if (e.path().filename().native().starts_with("same"))
            ++sameCopies;
    }
    QCOMPARE(sameCopies, 2);

    // The listing gives original paths, which is what tells the two same.jpg files apart and shows
    // that each can go back to its own folder.
    const QStringList listed = trashListPaths();
    for (const fs::path &f : files)
        QVERIFY2(listed.contains(QString::fromStdString(f.native())),
                 qPrintable(QString::fromStdString(f.native()) + QStringLiteral(" not in\n") +
                            listed.join(u'\n')));
}

void TestShell::missingFileIsReportedOthersTrashed()
{
    const fs::path kept = m_dir / "kept.jpg";
    const fs::path missing = m_dir / "missing.jpg";
    writeOwnName(kept);

    RecordingShell s(true);
    // The missing file comes first, so this also shows that a failure does not stop the files
    // after it.
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({missing, kept})),
             DesktopShell::ResultSomeFailed);
    // The question counts both files, so the missing one is not filtered out beforehand; it shows
    // up later, in the report.
    QCOMPARE(s.asked, QList<int>{2});
    QCOMPARE(s.reports.size(), 1);
    QVERIFY2(s.reports.first().contains(QString::fromStdString(missing.native())),
             qPrintable(s.reports.first()));
    QVERIFY(!s.reports.first().contains(QStringLiteral("kept.jpg")));
    QVERIFY(!fs::exists(kept));
    QVERIFY(fs::exists(trashFiles() / "kept.jpg"));
}

void TestShell::manyFailuresMakeOneShortReport()
{
    std::vector<fs::path> files;
    // None of these files is created, so all 30 fail.
    for (int i = 0; i < 30; ++i)
        files.push_back(m_dir / ("gone" + std::to_string(i) + ".jpg"));

    RecordingShell s(true);
    QCOMPARE(s.shell.SHFileOperation(deleteRequest(files)), DesktopShell::ResultSomeFailed);
    QCOMPARE(s.reports.size(), 1);
    const QString &text = s.reports.first();
    QVERIFY2(text.contains(QStringLiteral("30 files")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("gone0.jpg")));
    // The report names 20 files and sums up the rest, 30 - 20 = 10. gone0.jpg is among those
    // named, while gone29.jpg, the last, falls in the remainder.
    QVERIFY(text.contains(QStringLiteral("and 10 more")));
    QVERIFY(!text.contains(QStringLiteral("gone29.jpg")));
}

void TestShell::nameThatIsNotUtf8IsNeverLost()
{
    const fs::path bad = m_dir / native(QByteArray("bad \xff\xfe name.jpg"));
    writeOwnName(bad);
    // Read before the deletion and checked to be non-empty, since contentOf also returns nothing
    // for a missing file.
    const QByteArray content = contentOf(bad);
    QVERIFY(!content.isEmpty());

    RecordingShell s(true);
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({bad})), 0);
    QVERIFY2(s.reports.isEmpty(), qPrintable(s.reports.join(u'\n')));

    // In the trash under its exact bytes, with its content.
    const fs::path inTrash = trashFiles() / bad.filename();
    QVERIFY(!fs::exists(bad));
    QVERIFY(fs::exists(inTrash));
    QCOMPARE(contentOf(inTrash), content);
    // Restoring must find the original place: Path= decodes to the native bytes.
    fs::path info = native(m_dataHome) / "Trash" / "info" / bad.filename();
    // Uses += because the suffix belongs to the file name; the / operator would make it a separate
    // path component.
    info += ".trashinfo";
    QByteArray path;
    for (const QByteArray &line : contentOf(info).split('\n')) {
        if (line.startsWith("Path="))
            path = QByteArray::fromPercentEncoding(line.mid(5));
    }
    QCOMPARE(path, bytesOf(bad));
}

void TestShell::longNames_data()
{
    QTest::addColumn<int>("bytes"); // of the base name
    QTest::addColumn<bool>("trashed");

    QTest::newRow("at the limit") << MaxTrashNameBytes << true;
    QTest::newRow("one past the limit") << MaxTrashNameBytes + 1 << false;
    // 245 bytes plus the 10 of ".trashinfo" make 255, the longest name the file system takes, so
    // the note's name still fits here. In the next row it would need 265 bytes and cannot exist.
    QTest::newRow("longest GIO leaves unrestorable") << 245 << false;
    QTest::newRow("longest the file system allows") << 255 << false;
}

void TestShell::longNames()
{
    QFETCH(int, bytes);
    QFETCH(bool, trashed);
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        QSKIP("trash-list (trash-cli) is not installed");

    // The 4 taken off are for ".jpg", so the whole name has the wanted length: 255 gives 251
    // letters and the suffix.
    const std::string name = std::string(size_t(bytes) - 4, 'n') + ".jpg";
    const fs::path file = m_dir / name;
    writeOwnName(file);
    RecordingShell s(true);
    const int result = s.shell.SHFileOperation(deleteRequest({file}));

    QString errors;
    const QStringList listed = trashListPaths(&errors);
    // Runs for every row: trash-list complains about a note it cannot read, so a half-written
    // entry shows up even where the deletion was refused.
    QVERIFY2(!errors.contains(QStringLiteral("Parse Error")), qPrintable(errors));
    fs::path info = native(m_dataHome) / "Trash" / "info" / name;
    info += ".trashinfo";
    if (trashed) {
        QCOMPARE(result, 0);
        QVERIFY(!fs::exists(file));
        QVERIFY(listed.contains(QString::fromStdString(file.native())));
        return;
    }
    QCOMPARE(result, DesktopShell::ResultSomeFailed);
    QCOMPARE(s.reports.size(), 1);
    QVERIFY2(s.reports.first().contains(QStringLiteral("too long")), qPrintable(s.reports.first()));
    // A refused file must still be in its place with its content, not merely be mentioned in the
    // report.
    QCOMPARE(contentOf(file), QByteArray::fromStdString(name));
    // Uses there() because the longest row gives a note name over the limit, for which fs::exists
    // would throw.
    QVERIFY(!there(trashFiles() / name));
    QVERIFY(!there(info));
}

void TestShell::unrestorableEntryIsPutBack()
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        QSKIP("trash-list (trash-cli) is not installed");

    // A name at the limit, trashed twice: the second entry is "n...n.2.jpg", two bytes longer,
    // and GIO leaves its information file empty while it reports success.
    const std::string name = std::string(size_t(MaxTrashNameBytes) - 4, 'm') + ".jpg";
    // The two files need the same name, so they live in different folders. The name is made of
    // "m", not the "n" of longNames, whose entry at the limit may already be in the trash; with
    // the same letter, the first deletion here would already collide.
    const fs::path other = m_dir / "other";
    fs::create_directory(other);
    writeOwnName(other / name);
    writeOwnName(m_dir / name);
    RecordingShell s(true);
    // Takes the name in the trash, so that the next deletion has to use the longer one.
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({other / name})), 0);
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({m_dir / name})),
             DesktopShell::ResultSomeFailed);

    QCOMPARE(s.reports.size(), 1);
    QVERIFY2(s.reports.first().contains(QStringLiteral("put back")), qPrintable(s.reports.first()));
    QCOMPARE(contentOf(m_dir / name), QByteArray::fromStdString(name));
    QVERIFY(!fs::exists(other / name));
    // The trash holds only the first, which it can restore; no broken entry is left.
    QString errors;
    const QStringList listed = trashListPaths(&errors);
    // Stricter than looking for "Parse Error": no message of any kind may be left.
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY(listed.contains(QString::fromStdString((other / name).native())));
    QVERIFY(!listed.contains(QString::fromStdString((m_dir / name).native())));
    // The name the second entry had for a moment, MaxTrashNameBytes + 2 bytes long. Neither the
    // file nor its note may remain under it.
    const std::string second = std::string(size_t(MaxTrashNameBytes) - 4, 'm') + ".2.jpg";
    QVERIFY(!there((trashFiles() / second)));
    QVERIFY(!there((trashFiles().parent_path() / "info" / (second + ".trashinfo"))));
}

void TestShell::fullVolumeIsPutBack()
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        QSKIP("trash-list (trash-cli) is not installed");
    // GIO does not trash on tmpfs ("system internal"): a small ext4 image it is.
    if (QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4")).isEmpty())
        QSKIP("mkfs.ext4 is not installed");
    const fs::path image = m_dir / "volume.img";
    const fs::path at = m_dir / "volume";
    fs::create_directory(at);
    // The comma operator creates the file first, as resize_file needs an existing one, and then
    // passes its path on. 2 << 20 is 2,097,152 bytes, or 2 MiB.
    fs::resize_file((writeOwnName(image), image), 2 << 20);
    // True only if the program ended normally within 60 seconds with exit code 0. One that cannot
    // start gives false too, and the test is then skipped.
    auto run = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    const QString imageText = QString::fromStdString(image.native());
    const QString atText = QString::fromStdString(at.native());
    // "-F" accepts a plain file instead of a device, and "-m 0" keeps no blocks in reserve, so the
    // space can really be used up.
    if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"),
                                           QStringLiteral("-m"), QStringLiteral("0"), imageText}))
        QSKIP("mkfs.ext4 failed here");
    if (!run(QStringLiteral("mount"),
             {QStringLiteral("-o"), QStringLiteral("loop"), imageText, atText}))
        QSKIP("cannot mount a loop volume here");
    // The checks below return from the function when they fail, so the unmount sits in a
    // destructor that runs on every way out. It must happen before cleanup removes the work
    // folder, which contains the mount point. MNT_DETACH lets it go through even if something
    // still holds the volume.
    struct Unmount
    {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{at};

    // The volume's own trash exists from an earlier file; then the disk fills up.
    writeOwnName(at / "first.jpg");
    writeOwnName(at / "pic.jpg");
    RecordingShell s(true);
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({at / "first.jpg"})), 0);
    {
        // Unbuffered, down to the last byte, so that no block is left for the trash's notes.
        const int fd = open((at / "fill").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // O_EXCL above makes an existing file an error, so the filling starts from a new, empty
        // one.
        QVERIFY(fd >= 0);
        const std::string block(4096, 'x');
        // Writes whole blocks until the volume refuses more; the loop after it then uses up what
        // is left byte by byte.
        while (write(fd, block.data(), block.size()) > 0)
            ;
        while (write(fd, "x", 1) > 0)
            ;
        close(fd);
    }
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({at / "pic.jpg"})),
             DesktopShell::ResultSomeFailed);

    QCOMPARE(s.reports.size(), 1);
    QVERIFY2(s.reports.first().contains(QStringLiteral("put back")), qPrintable(s.reports.first()));
    QCOMPARE(contentOf(at / "pic.jpg"), QByteArray("pic.jpg"));
    // On a volume other than the home one, the trash is a folder at its top that carries the
    // user's numeric id.
    const fs::path trash = at / (".Trash-" + std::to_string(getuid()));
    QVERIFY(!there((trash / "files" / "pic.jpg")));
    QVERIFY(!there((trash / "info" / "pic.jpg.trashinfo")));
    QString errors;
    const QStringList listed = trashListPaths(&errors);
    QVERIFY2(!errors.contains(QStringLiteral("Parse Error")), qPrintable(errors));
    // The entry made before the disk filled up must survive the failed one.
    QVERIFY(listed.contains(QString::fromStdString((at / "first.jpg").native())));
}

void TestShell::folderInPlaceOfFileStays()
{
    // The row was a file when listed; a folder took its name before Delete.
    const fs::path swapped = m_dir / "pic.jpg";
    fs::create_directory(swapped);
    writeOwnName(swapped / "inside.jpg");
    const fs::path plain = m_dir / "plain.jpg";
    writeOwnName(plain);

    RecordingShell s(true);
    // The folder comes first, so the check on plain.jpg further down shows that refusing it does
    // not hold up the rest.
    QCOMPARE(s.shell.SHFileOperation(deleteRequest({swapped, plain})),
             DesktopShell::ResultSomeFailed);
    QCOMPARE(s.reports.size(), 1);
    QVERIFY2(s.reports.first().contains(QStringLiteral("folder")), qPrintable(s.reports.first()));
    QVERIFY(fs::is_directory(swapped));
    // The folder's content counts as well: nothing inside it may be moved or removed.
    QCOMPARE(contentOf(swapped / "inside.jpg"), QByteArray("inside.jpg"));
    QVERIFY(!fs::exists(trashFiles() / "pic.jpg"));
    QVERIFY(!fs::exists(plain));
    QVERIFY(fs::exists(trashFiles() / "plain.jpg"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include that follows is required
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
