// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "cases.h"

#include "datagen.h"
#include "fixtures.h"
#include "harness.h"

#include "destination.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "filesystem.h"
#include "frmlist.h"
#include "messagesink.h"
#include "namekeys.h"
#include "nativepath.h"
#include "organizer.h"
#include "shell.h"
#include "sortingsession.h"

#include <QApplication>
#include <QProgressBar>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Per 100 source files: 3 one-off names, and 5 group folders in the existing destination.
constexpr std::uint64_t kSourceSeed = 20240601;
// The seeds are fixed, so the generators get the same arguments in each run of the benchmark for a
// given file count, and samples of different runs are taken on like data.
constexpr std::uint64_t kFolderSeed = 7;
constexpr std::size_t kCrossFiles = 10000;
// 300 of 10,000 is 3 in 100, the share that sourceSet() computes as files * 3 / 100.
constexpr std::size_t kCrossSingles = 300;
constexpr std::uint64_t kCrossSeed = 99;
// A camera dump's worth of small files onto another disk: what each file costs beside cp's.
constexpr std::size_t kCrossManyFiles = 100000;
constexpr std::size_t kCrossManySingles = 3000;
// Large pictures (panoramas, scans) across file systems: the copy's throughput, not its count.
constexpr std::size_t kLargeFiles = 20;
// 50u << 20 is 52,428,800 bytes, which fits 32 bits; the table below widens to 64 bits before
// multiplying it by the file count.
constexpr std::uint32_t kLargeSize = 50u << 20;

// One folder per 20 files, rounded down: 10,000 files give 500 folders, fewer than 20 give none.
// The fixture, the check in destinationOurs() and the {folders} in the titles rely on this one
// figure.
std::size_t folderCount(std::size_t files)
{
    return files / 20;
}

// Shared by the read-only cases and, as the pristine folder, by the organize runs on one file
// system. Those move links made from it in another folder, so this one must stay complete for the
// cases after them.
fs::path sourceDir(const BenchPaths &p)
{
    return p.data / "source";
}
fs::path existingParent(const BenchPaths &p)
{
    return p.data / "existing";
}
// The fixture's group folders are written here, while destinationOurs() hands the program the
// folder above. Its counts agree only when the program lists exactly this "Frondel" folder.
fs::path existingRoot(const BenchPaths &p)
{
    return existingParent(p) / "Frondel";
}
// Built on p.memory, which may be empty when there is no second file system; callers test for that
// first, since the result would otherwise be a relative path.
fs::path crossPristine(const BenchPaths &p)
{
    return p.memory / "cross-pristine";
}
fs::path crossManyPristine(const BenchPaths &p)
{
    return p.memory / "cross-many-pristine";
}
fs::path largePristine(const BenchPaths &p)
{
    return p.memory / "large-pristine";
}

// The set is generated at the first call and kept until the program ends, so the reference that
// crossData() stores in an OrganizeData stays valid.
const GenSet &crossSet()
{
    static const GenSet s = generateSource(kCrossFiles, kCrossSingles, kCrossSeed);
    return s;
}
const GenSet &crossManySet()
{
    static const GenSet s = generateSource(kCrossManyFiles, kCrossManySingles, kCrossSeed);
    return s;
}
// Two series of large pictures.
const GenSet &largeSet()
{
    // Built by a lambda that runs once, at the first call, because the set is filled in a loop and
    // then kept const.
    static const GenSet s = [] {
        GenSet set;
        for (std::size_t i = 0; i < kLargeFiles; ++i) {
            const char *prefix = i < kLargeFiles / 2 ? "panorama" : "scan";
            // Both halves count from 1: i = 0 to 9 gives panorama001 to panorama010, and i = 10 to
            // 19 gives scan001 to scan010. The padding keeps three digits, "00" before 9 and "0"
            // before 10.
            const std::size_t number = i % (kLargeFiles / 2) + 1;
            set.files.push_back(
                {prefix + std::string(number < 10 ? "00" : "0") + std::to_string(number) + ".tif",
                 kLargeSize});
        }
        set.groupPrefixes = {"panorama", "scan"};
        return set;
    }();
    return s;
}
// Keeps the folders of the last count asked for. A call with another count replaces the vector's
// contents, so a reference from an earlier call, or to one of its elements, must not be used
// across such a call.
const std::vector<GenFolder> &existingFolders(std::size_t files)
{
    static std::size_t madeFor = 0;
    static std::vector<GenFolder> f;
    if (madeFor != files) {
        f = generateFolders(sourceSet(files), folderCount(files), kFolderSeed);
        // Noted after the generation has succeeded: if it throws, the old count stays and the next
        // call generates again.
        madeFor = files;
    }
    return f;
}
std::size_t existingFileCount(std::size_t files)
{
    std::size_t n = 0;
    for (const GenFolder &f : existingFolders(files))
        n += f.files.size();
    return n;
}

// The state a window holds for one sorting run; with a state folder its runs keep their
// journals there, as the program's do.
struct RunState
{
    explicit RunState(fs::path state = {}) : session(sink, realFileSystem(), std::move(state)) {}
    // The order of the members matters: the session is constructed with the sink, and the
    // references below are bound to objects obtained from the session. Members are built from top
    // to bottom and destroyed in reverse, so the sink also outlives the session.
    RecordingSink sink;
    SortingSession session;
    FileList &files = session.files();
    FileEnumerator &File2 = session.File2();
    Destination &destination = session.dest();
};

// "Source" on a folder: the enumerator pointed at it and read, the file list filled.
void loadSource(RunState &s, const fs::path &folder)
{
    check(s.session.source(displayName(folder), folder),
          QStringLiteral("listing failed: ") + s.File2.errorString());
}

// Fresh source and empty destination parent for one organize repetition; the state is loaded
// as after "Source" and "Destination", and the new files are on disk before the clock starts.
// What an organize run moves: the files of a set, from a source folder made afresh for every
// repetition into a destination parent that starts empty.
struct OrganizeData
{
    // Held by reference, so the set must outlive this object, as the static sets do. sourceSet()
    // overwrites its set when asked for another count, so data made for one count must not be used
    // after that.
    const GenSet &set;
    fs::path pristine; // the set written once, on the source's file system
    fs::path source;
    fs::path parent;

    // The new source folder's files are links to the pristine ones: the same files in a new
    // folder, without writing and flushing their contents again each time.
    void makeFresh() const
    {
        // Removing comes first because create_directories accepts a folder that exists already
        // with its contents: files left by an interrupted run would otherwise show up in the
        // listing or in the destination.
        removeResults();
        fs::create_directories(source);
        fs::create_directories(parent);
        linkFiles(pristine, source, set.files);
    }
    void removeResults() const
    {
        fs::remove_all(source);
        fs::remove_all(parent);
    }
    // The new entries on disk before the clock starts.
    void flush() const
    {
        // Both are flushed because they can lie on different file systems: in the cross runs the
        // source is under paths.memory and the parent under paths.data.
        flushFileSystem(source);
        flushFileSystem(parent);
    }
};

// Returns a state on which organize() can be called at once. The folders must be made before the
// session lists them, and the flush comes last so that what the setup wrote is on disk when the
// caller starts timing.
std::unique_ptr<RunState> prepareOrganize(const OrganizeData &d, const fs::path &state = {})
{
    d.makeFresh();
    const GenSet &set = d.set;
    const fs::path &source = d.source;
    const fs::path &parent = d.parent;

    auto s = std::make_unique<RunState>(state);
    loadSource(*s, source);
    // An incomplete listing is caught here, before the run, where it would otherwise look like a
    // faster organize.
    check(s->files.count() == int(set.files.size()),
          QStringLiteral("listed %1 of %2 files").arg(s->files.count()).arg(set.files.size()));
    check(s->session.destination(displayName(parent), parent),
          QStringLiteral("destination not usable"));
    checkNoMessages(s->sink);
    d.flush();
    return s;
}

// "Alown" counts as a group like the others, so rows in a, a, b, Alown, Alown give 3. That is the
// number checkOrganized() expects as listed folders. It must be called before the run, which
// leaves the file list empty.
int distinctGroups(const FileList &files)
{
    QSet<QString> groups;
    for (const FileRow &r : files.rows())
        groups.insert(r.group);
    return int(groups.size());
}

void checkOrganized(RunState &s, const OrganizeReport &report, int files, int groups)
{
    // The message is put together on success too, when there are no failures; value(0) then yields
    // a default value where an index access would be out of range.
    check(!report.refused && report.failed == 0 && report.skipped == 0 && report.moved == files,
          QStringLiteral("moved %1, skipped %2, failed %3 of %4 (%5)")
              .arg(report.moved)
              .arg(report.skipped)
              .arg(report.failed)
              .arg(files)
              .arg(report.failures.value(0)));
    check(s.files.count() == 0, QStringLiteral("%1 files left in the source").arg(s.files.count()));
    // The destination parent started empty, so the folders listed now are those of this run, one
    // for each distinct group counted beforehand.
    check(s.destination.count() == groups,
          QStringLiteral("%1 folders listed, %2 groups").arg(s.destination.count()).arg(groups));
    checkNoMessages(s.sink);
}

// The moves of a run as plain paths, for the baselines.
struct PlainMoves
{
    std::vector<std::string> folders; // group folder paths, in order of first use
    struct Move
    {
        // Index into folders, so that a baseline can notice a change of folder by comparing
        // numbers instead of paths.
        std::size_t folder;
        std::string from, to;
    };
    std::vector<Move> moves; // list order
};

// Must run while the rows are still listed, that is, before an organize. The result holds its own
// strings, so the state can be destroyed before the baseline is timed.
PlainMoves plainMoves(const RunState &s)
{
    PlainMoves p;
    std::map<QString, std::size_t> index;
    const fs::path root = s.destination.destRootNative();
    const fs::path source = s.files.sourceNativePath();
    for (const FileRow &r : s.files.rows()) {
        const fs::path folder = root / nativePath(r.group);
        auto it = index.find(r.group);
        // A group gets the next free number when it is first met: rows in the groups a, a, b, a
        // give folders {a, b} and the indexes 0, 0, 1, 0.
        if (it == index.end()) {
            it = index.emplace(r.group, p.folders.size()).first;
            p.folders.push_back(folder.native());
        }
        p.moves.push_back(
            {it->second, (source / r.nativeName).native(), (folder / r.nativeName).native()});
    }
    return p;
}

// An iterator that equals the end iterator right after opening has found no entry; "." and ".."
// are not reported. A folder that is missing or can't be opened throws instead of counting as
// empty.
bool folderIsEmpty(const fs::path &p)
{
    return fs::directory_iterator(p) == fs::directory_iterator();
}

// --- the cases ------------------------------------------------------------------------------

std::vector<double> sourceOurs(const BenchPaths &paths, int reps)
{
    std::unique_ptr<RunState> s;
    // The first lambda is the untimed preparation, the second the work that is timed. A new state
    // each time means no listing from an earlier repetition is reused, and the last one remains
    // for the row check below.
    const auto samples = measure(
        reps, true, [&] { s = std::make_unique<RunState>(); },
        [&] { loadSource(*s, sourceDir(paths)); });
    check(s->files.count() == int(paths.files), QStringLiteral("%1 rows").arg(s->files.count()));
    return samples;
}

std::vector<double> sourceBaseline(const BenchPaths &paths, int reps)
{
    std::vector<std::string> names;
    const auto samples = measure(
        reps, true, [&] { names = {}; },
        [&] {
            for (const fs::directory_entry &e : fs::directory_iterator(sourceDir(paths))) {
                // Folders and other special entries are left out, and so are dot files below, so
                // the baseline does comparable filtering work. The final count check holds because
                // the fixture has regular files without a leading dot.
                if (!e.is_regular_file())
                    continue;
                std::string n = e.path().filename().native();
                if (n[0] == '.')
                    continue;
                names.push_back(std::move(n));
            }
            // directory_iterator gives entries in no specified order, so the sort is a real part
            // of listing the names. strcasecmp ignores case, which leaves names differing only in
            // case in either order.
            std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
                return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
        });
    check(names.size() == paths.files, QStringLiteral("%1 names").arg(names.size()));
    return samples;
}

// Rows loaded as after "Source", in "num" mode with the length set to 3.
std::unique_ptr<RunState> loadedRows(const BenchPaths &paths)
{
    auto s = std::make_unique<RunState>();
    // Set before the rows are loaded. The slider case counts on this value: its own n starts at 3
    // as well, so its first click is a real change to 4.
    s->files.setLength(3);
    loadSource(*s, sourceDir(paths));
    check(s->files.count() == int(paths.files), QStringLiteral("rows not loaded"));
    return s;
}

// Every row that is not "Alown" has the group its mode and length give it.
void checkRegrouped(const FileList &files)
{
    // "num" groups by the name's prefix and the other mode by the name cut to the set length, so
    // the expected group is computed afresh from the file name and the current settings.
    const bool num = files.CutMode() == FileList::ModeNum;
    for (const FileRow &r : files.rows()) {
        if (r.group == FileList::Alown)
            continue;
        const QStringView want =
            num ? namePrefixView(r.fileName) : cutBaseNameView(r.fileName, files.length());
        check(r.group == want, QStringLiteral("%1 has the group %2").arg(r.fileName, r.group));
    }
}

// The preparation switches back to "num", so each timed switch to "len" has to regroup the rows.
// Without it, the second repetition would ask for the mode already in force.
std::vector<double> regroupModeOurs(const BenchPaths &paths, int reps)
{
    auto s = loadedRows(paths);
    const auto samples = measure(
        reps, true, [&] { s->files.switchMode(QStringLiteral("num")); },
        [&] { s->files.switchMode(QStringLiteral("len")); });
    // The argument "len" puts the list in ModeDot; the two names stand for the same mode.
    check(s->files.CutMode() == FileList::ModeDot, QStringLiteral("mode not switched"));
    checkRegrouped(s->files);
    return samples;
}

std::vector<double> regroupSliderOurs(const BenchPaths &paths, int reps)
{
    auto s = loadedRows(paths);
    // The length matters in this mode only, as checkRegrouped() shows: in "num" a slider click
    // would not change the expected groups.
    s->files.switchMode(QStringLiteral("len"));
    int n = 3;
    // The length is flipped before each timing, so the timed calls get 4, 3, 4 and so on, and no
    // repetition repeats the length of the one before.
    const auto samples = measure(
        reps, true, [&] { n = n == 3 ? 4 : 3; },
        [&] {
            // Storing the length and regrouping are two calls, in this order, since the groups
            // have to be cut with the new length.
            s->files.setLength(n);
            s->files.regroup();
        });
    checkRegrouped(s->files);
    return samples;
}

std::vector<double> regroupBaseline(const BenchPaths &paths, int reps)
{
    auto s = loadedRows(paths);
    std::vector<QString> copies;
    return measure(
        reps, true,
        [&] {
            copies = {};
            // Space for all rows is reserved before the clock starts, so the timed part is the
            // string copies and not the vector growing.
            copies.reserve(size_t(s->files.count()));
        },
        [&] {
            // A deep copy: regrouping makes new strings, a shared copy would only count.
            for (const FileRow &r : s->files.rows())
                copies.emplace_back(r.group.constData(), r.group.size());
        });
}

// The generated names are turned into display text, the form in which the rows hold their groups,
// so that the two can be compared.
QStringList existingFolderNames(std::size_t files)
{
    QStringList names;
    for (const GenFolder &f : existingFolders(files))
        names << displayName(fs::path(f.name));
    return names;
}

std::vector<double> matchOurs(const BenchPaths &paths, int reps)
{
    auto s = loadedRows(paths);
    const QStringList folders = existingFolderNames(paths.files);
    // The listing is copied out once, so each repetition can refill the rows from the same input
    // without reading the folder again.
    const QStringList names = s->File2.names();
    const auto natives = s->File2.natives();
    const QString path = s->File2.path();
    int before = 0;
    // Counts the rows without a group of their own. It looks at the rows as they are at the call,
    // so it serves both before and after the match.
    auto singles = [&] {
        return int(std::count_if(s->files.rows().begin(), s->files.rows().end(),
                                 [](const FileRow &r) { return r.group == FileList::Alown; }));
    };
    const auto samples = measure(
        reps, true,
        [&] {
            // Matching takes rows out of "Alown", so the rows are loaded anew each time; a second
            // run on the same rows would find the matchable singles already gone. The count before
            // the match is taken after the reload.
            s->files.LoadFileList(names, natives, path, {});
            before = singles();
        },
        [&] { s->files.MatchSinglesToFolders(folders); });
    // Compares the last repetition's counts: a match that changes nothing would be quick, and
    // would otherwise pass as a good time.
    check(singles() < before, QStringLiteral("no single was matched"));
    return samples;
}

std::vector<double> matchBaseline(const BenchPaths &paths, int reps)
{
    auto s = loadedRows(paths);
    const QStringList folders = existingFolderNames(paths.files);
    std::vector<QString> keys;
    // The keys are worked out before the timing and for every row, not just the singles, so the
    // timed part is building the set and one lookup per row.
    for (const FileRow &r : s->files.rows())
        keys.push_back(NamePrefix(r.fileName));
    qsizetype hits = 0;
    const auto samples = measure(
        reps, true, [&] { hits = 0; },
        [&] {
            QSet<QString> set;
            set.reserve(folders.size());
            for (const QString &f : folders)
                set.insert(f);
            // contains() adds 1 for a hit and 0 otherwise. The total is reset before each
            // repetition, so the check below sees the hits of the last one.
            for (const QString &k : keys)
                hits += set.contains(k);
        });
    check(hits > 0, QStringLiteral("no key was found"));
    return samples;
}

std::vector<double> destinationOurs(const BenchPaths &paths, int reps)
{
    std::unique_ptr<Destination> d;
    // One sink serves all repetitions, so the check after the timing covers the messages of each
    // of them, while the Destination is new every time.
    RecordingSink sink;
    const fs::path parent = existingParent(paths);
    const auto samples = measure(
        reps, true, [&] { d = std::make_unique<Destination>(realFileSystem()); },
        [&] { d->SetDestination(displayName(parent), parent, sink); });
    checkNoMessages(sink);
    check(d->count() == int(folderCount(paths.files)),
          QStringLiteral("%1 folders listed").arg(d->count()));
    qint64 files = 0;
    // The counts are held as text in the rows. toLongLong() gives 0 for text that is no number, so
    // an uncounted folder shows up as a sum that is too small.
    for (const DestRow &r : d->rows())
        files += r.fileCount.toLongLong();
    check(files == qint64(existingFileCount(paths.files)),
          QStringLiteral("%1 files counted").arg(files));
    return samples;
}

std::vector<double> destinationBaseline(const BenchPaths &paths, int reps)
{
    long lines = 0;
    int rc = 0;
    // find changes nothing, so there is no preparation to do and none is passed.
    const auto samples = measure(reps, true, nullptr, [&] {
        // Depth 1 is a file directly in the root and depth 2 a file in a group folder; -type f
        // leaves out the folders themselves. With one line per path, the number of lines is the
        // number of files.
        lines = countOutputLines({"find", existingRoot(paths).native(), "-mindepth", "1",
                                  "-maxdepth", "2", "-type", "f"},
                                 &rc);
    });
    check(rc == 0 && lines == long(existingFileCount(paths.files)),
          QStringLiteral("find: exit %1, %2 lines").arg(rc).arg(lines));
    return samples;
}

// The state folder of the runs with their journals on disk.
fs::path journalState(const BenchPaths &paths)
{
    return paths.data / "journal-state" / "frondel";
}

// With 1,000,000 bytes for 10,000 files the note reads "1,000,000 bytes, 100.0 bytes per moved
// file". The target is text for the reader and is not compared here. files must be above zero for
// the quotient to mean something.
QString journalSizeNote(std::uintmax_t bytes, std::size_t files)
{
    return QStringLiteral("journal on disk %1 bytes, %2 bytes per moved file (target <= 200)")
        .arg(thousands(bytes))
        .arg(double(bytes) / double(files), 0, 'f', 1);
}

// With a state folder the run writes its journal there; the note then tells its size.
std::vector<double> organizeOurs(const OrganizeData &d, int reps, const fs::path &state = {},
                                 QString *note = nullptr)
{
    // Declared outside the lambdas, as are groups and report: the preparation fills the state, the
    // timed part uses it, and the checks afterwards look at what the last repetition left.
    std::unique_ptr<RunState> s;
    int groups = 0;
    OrganizeReport report;
    const auto samples = measure(
        reps, false,
        [&] {
            // The previous session ends before its state folder is deleted and before
            // prepareOrganize() removes the folders it had listed.
            s.reset();
            // One journal at a time: the runs kept from earlier repetitions are not measured.
            if (!state.empty())
                fs::remove_all(state);
            s = prepareOrganize(d, state);
            // Counted here because the run that follows takes the rows out of the list.
            groups = distinctGroups(s->files);
        },
        [&] { report = s->session.organize(); });
    checkOrganized(*s, report, int(d.set.files.size()), groups);
    // A caller that gives a state folder must give a note as well, as it is written through
    // without a test. The size is read while the session still exists, since the journal's path
    // comes from it.
    if (!state.empty()) {
        const fs::path journal = s->session.journal().filePath();
        check(!journal.empty(), QStringLiteral("no journal on disk"));
        *note = journalSizeNote(fs::file_size(journal), d.set.files.size());
    }
    // The session goes first, then the folders it worked on. The state folder is left in place;
    // the next run that uses it clears it before starting.
    s.reset();
    d.removeResults();
    return samples;
}

// The undo of a run after a restart: the run (untimed) leaves its journal in the state folder;
// timed is a new session reading it at start, and its undo, lists rebuilt.
std::vector<double> undoFromJournal(const OrganizeData &d, int reps, const fs::path &state,
                                    QString *note)
{
    std::unique_ptr<RunState> s;
    OrganizeReport report;
    std::uintmax_t journalBytes = 0;
    const auto samples = measure(
        reps, false,
        [&] {
            // As in organizeOurs(), the old session is closed before its state folder goes, and
            // the new run starts with an empty one, so there is a single journal for the timed
            // session to find.
            s.reset();
            fs::remove_all(state);
            s = prepareOrganize(d, state);
            check(s->session.organize().moved == int(d.set.files.size()), QStringLiteral("run"));
            // The size is taken before the undo, so it describes the journal as the run left it.
            journalBytes = fs::file_size(s->session.journal().filePath());
            // Ending this session is what makes the timed part a restart: the next one has no rows
            // or moves in memory and knows the run from the state folder alone.
            s.reset();
            // The run's own writes are flushed now, so that the undo is not charged for them.
            d.flush();
        },
        [&] {
            s = std::make_unique<RunState>(state);
            report = s->session.undo();
        });
    // The row count is checked along with the report, because the new session was never pointed at
    // a folder: its rows can come only from the undo rebuilding the list.
    check(report.moved == int(d.set.files.size()) && report.failed == 0 &&
              s->files.count() == int(d.set.files.size()),
          QStringLiteral("moved back %1, failed %2").arg(report.moved).arg(report.failed));
    checkNoMessages(s->sink);
    *note = journalSizeNote(journalBytes, d.set.files.size());
    s.reset();
    d.removeResults();
    fs::remove_all(state);
    return samples;
}

// The window with fakes for the shell and the message boxes, shown offscreen.
struct Window
{
    // Declared before the window, which gets pointers to both: they are constructed before it and
    // destroyed after it.
    NullShell shell;
    RecordingSink sink;
    frmlist w{&shell, &sink};

    // Showing a widget queues events; handling them here keeps the first layout and paint out of
    // what is timed later.
    Window()
    {
        w.show();
        QCoreApplication::processEvents();
    }
    // Calls the toolbar's click handler directly, as a click would. As the cases use it, 1 is
    // "Source", 2 is "Destination" and 3 is "Organizer"; 1 and 2 take their folder from the
    // browser, which must be pointed at it beforehand.
    void command(int button) { w.tbrMain_ButtonClick(w.mainButton(button)); }
    // findChild looks the view up by its object name and gives null when there is none, so callers
    // check the result.
    QTreeView *lsvMain() const { return w.findChild<QTreeView *>(QStringLiteral("lsvMain")); }
};

// The whole "Organizer" command in the window: the run with prbMove following every row, the
// window's own repaint throttle, and both lists shown again afterwards.
// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is only counted and then passed to the base class, which returns false, so the
        // widget still paints. Returning true would swallow the paint.
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

std::vector<double> organizeWindow(const OrganizeData &d, int reps, QString *note)
{
    std::unique_ptr<Window> win;
    PaintCounter counter;
    std::vector<int> paints;
    int groups = 0;
    const auto samples = measure(
        reps, false,
        [&] {
            // The old window is closed before its folders are removed and made again, so it does
            // not watch or list them as they change.
            win.reset();
            d.makeFresh();
            win = std::make_unique<Window>();
            pointFolderBrowser(win->w, displayName(d.parent));
            win->command(2);
            pointFileBrowser(win->w, displayName(d.source));
            win->command(1);
            QCoreApplication::processEvents();
            check(win->w.files().count() == int(d.set.files.size()),
                  QStringLiteral("%1 rows listed").arg(win->w.files().count()));
            // An empty root would mean the "Destination" command did not take, and the timed
            // command would then have nowhere to move the files.
            check(!win->w.destination().DestRoot().isEmpty(), QStringLiteral("no destination"));
            checkNoMessages(win->sink);
            groups = distinctGroups(win->w.files());
            d.flush();
            auto *bar = win->w.findChild<QProgressBar *>(QStringLiteral("prbMove"));
            check(bar, QStringLiteral("no prbMove"));
            // Each repetition has a new window with a new bar, so the filter is installed again
            // each time, once the null check above has passed.
            bar->installEventFilter(&counter);
            // Zeroed as the last step of the preparation, so the paints caused by showing the
            // window and by its first two commands are not counted.
            counter.paints = 0;
        },
        [&] {
            win->command(3);
            // repaint() paints at once instead of queueing an update, so drawing the finished
            // lists falls within the timed part.
            win->w.repaint();
            paints.push_back(counter.paints);
        });
    // Sorted for the median, which is the entry at size / 2: of ten counts, the sixth smallest.
    // With no counts at all, the note says 0.
    std::sort(paints.begin(), paints.end());
    *note = QStringLiteral("prbMove painted %1 times in a run (median)")
                .arg(paints.empty() ? 0 : paints[paints.size() / 2]);
    check(win->w.files().count() == 0,
          QStringLiteral("%1 files left in the source").arg(win->w.files().count()));
    check(win->w.destination().count() == groups, QStringLiteral("%1 folders listed, %2 groups")
                                                      .arg(win->w.destination().count())
                                                      .arg(groups));
    checkNoMessages(win->sink);
    win.reset();
    d.removeResults();
    return samples;
}

// "Source" in the window: every repetition first empties lsvMain with "Source" on an empty
// folder and points the file browser at the source (untimed), then times the whole command
// up to lsvMain painted. fills are lsvMain's part of it: from the model's reset (the rows are
// ready) to the view painted.
struct WindowSource
{
    // The two series come from the same runs: commands is measured around the whole command, fills
    // is the later stretch of it that starts at the model's reset.
    std::vector<double> commands;
    std::vector<double> fills;
    QString memoryNote;
};

WindowSource windowSource(const fs::path &source, const fs::path &empty, std::size_t files,
                          int reps)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> reset; // outlives the window that writes it
    std::optional<Clock::time_point> painted;
    fs::create_directories(empty);
    Window win;
    QTreeView *view = win.lsvMain();
    check(view && view->model(), QStringLiteral("no lsvMain"));
    // Only the first reset since the last clearing is kept, so a command that resets the model
    // more than once is timed from the earliest. With the view as context object, the connection
    // ends when the view is destroyed.
    QObject::connect(view->model(), &QAbstractItemModel::modelAboutToBeReset, view, [&] {
        if (!reset)
            reset = Clock::now();
    });
    WindowSource result;
    // Memory of the window alone, with the file browser showing the folder, and after one
    // "Source" (the first repetition, a warm-up).
    long windowKib = 0;
    long browserKib = 0;
    long filledKib = 0;
    int rep = 0;
    // Collects the repetition that has just ended, so it runs at the start of the next preparation
    // and once more after the last. The first call finds nothing. rep goes up only when both times
    // are set, so the first complete repetition is dropped: of runs A, B and C, the fills are
    // those of B and C.
    auto takeFill = [&] {
        if (reset && painted && rep++ > 0)
            result.fills.push_back(
                std::chrono::duration<double, std::milli>(*painted - *reset).count());
        // Taken once, while the rows of the first filled list are still loaded; the preparation
        // empties the list right afterwards.
        if (painted && !filledKib)
            filledKib = currentRssKib();
        // Both times are cleared so that a repetition can't be paired with a time from the one
        // before.
        reset.reset();
        painted.reset();
    };
    result.commands = measure(
        reps, true,
        [&] {
            takeFill();
            pointFileBrowser(win.w, displayName(empty));
            win.command(1);
            QCoreApplication::processEvents();
            // The memory is read in the first preparation alone. Later ones would include what
            // earlier listings have left allocated.
            if (!windowKib)
                windowKib = currentRssKib();
            // The browser is pointed at the source and its events are handled before the timing,
            // so the command finds it already showing the folder.
            pointFileBrowser(win.w, displayName(source));
            QCoreApplication::processEvents();
            if (!browserKib)
                browserKib = currentRssKib();
            check(view->model()->rowCount() == 0, QStringLiteral("list not emptied"));
            // Emptying the list reset the model too. Since the handler keeps the first time it
            // sees, that time has to be cleared, or the fill would seem to start during the
            // preparation.
            reset.reset();
        },
        [&] {
            win.command(1);
            // The rows of a QTreeView are drawn on its viewport, so that is the widget to repaint;
            // the time taken right after it is the end of the fill.
            view->viewport()->repaint();
            painted = Clock::now();
        });
    // Must stand before takeFill(), which clears the time it tests.
    check(reset.has_value(), QStringLiteral("the model was not reset"));
    // No further preparation follows the last repetition, so its fill is collected here.
    takeFill();
    QCoreApplication::processEvents();
    check(view->model()->rowCount() == int(files),
          QStringLiteral("%1 rows shown").arg(view->model()->rowCount()));
    checkNoMessages(win.sink);
    const double n = double(files);
    // The sizes are in KiB, so they are multiplied by 1024 and divided by the files: a growth of
    // 2,000 KiB over 10,000 files is 204.8 bytes, shown as 205.
    result.memoryNote =
        QStringLiteral("window alone %1 MB; the file browser listing the folder adds %2 bytes "
                       "per file, one \"Source\" %3 bytes per row; peak RSS %4 MB, %5 bytes "
                       "per row")
            .arg(windowKib / 1024)
            .arg(double(browserKib - windowKib) * 1024 / n, 0, 'f', 0)
            .arg(double(filledKib - browserKib) * 1024 / n, 0, 'f', 0)
            .arg(peakRssKib() / 1024)
            .arg(double(peakRssKib()) * 1024 / n, 0, 'f', 0);
    return result;
}

std::vector<double> organizeRenameBaseline(const OrganizeData &d, int reps)
{
    PlainMoves p;
    const auto samples = measure(
        reps, false,
        [&] {
            // The state lives only as long as this lambda; what the timed loop needs has been
            // copied into p.
            auto s = prepareOrganize(d);
            p = plainMoves(*s);
        },
        [&] {
            // The largest size_t is no valid index, so the first move differs from it and makes
            // its folder.
            std::size_t last = std::size_t(-1);
            for (const PlainMoves::Move &m : p.moves) {
                // mkdir is called when the folder changes from one move to the next, not for every
                // file. A group that turns up again later in the list costs another call, which
                // ends in EEXIST and is accepted.
                if (m.folder != last) {
                    last = m.folder;
                    if (::mkdir(p.folders[m.folder].c_str(), 0777) != 0 && errno != EEXIST)
                        throw CheckFailed{QStringLiteral("mkdir failed")};
                }
                // rename() works within one file system only, which is why this baseline serves
                // the cases that have source and destination under paths.data, and the cross runs
                // use cp.
                if (::rename(m.from.c_str(), m.to.c_str()) != 0)
                    throw CheckFailed{QStringLiteral("rename failed")};
            }
        });
    check(folderIsEmpty(d.source), QStringLiteral("files left in the source"));
    d.removeResults();
    return samples;
}

// Whether a copy reads back from its disk as its source: the copy's cached pages dropped
// first (as a user program can, per file), then both read and compared, as cmp does.
bool copyReadsBack(const std::string &from, const std::string &to)
{
    const int a = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = a >= 0 && b >= 0;
    // Offset 0 with length 0 means the whole file. The kernel drops only pages that have been
    // written back, so the caller must flush first, or the comparison would read the cache again.
    if (same)
        posix_fadvise(b, 0, 0, POSIX_FADV_DONTNEED);
    // Static, so the 128 KiB buffers are allocated once and not for every file compared. It also
    // means that two threads must not be in this function together.
    static std::vector<char> x(128 << 10), y(128 << 10);
    while (same) {
        const ssize_t n = ::read(a, x.data(), x.size());
        ssize_t m = 0;
        // read() may return less than asked, so the copy is read until it matches the n bytes of
        // the source: if it gives 100,000 and then 31,072, m ends at 131,072. An end of file or an
        // error leaves m short, which counts as a difference.
        while (n > 0 && m < n) {
            const ssize_t got = ::read(b, y.data() + m, size_t(n - m));
            if (got <= 0)
                break;
            m += got;
        }
        // The order of the tests matters: with n = -1 the first one fails and std::equal does not
        // get a range that ends before it begins. At the end of the source n and m are both 0, the
        // empty ranges are equal, and the loop stops below.
        same = n >= 0 && m == n && std::equal(x.begin(), x.begin() + n, y.begin());
        if (n <= 0)
            break;
    }
    char extra;
    // The loop ends with the source, so a copy that starts the same but is longer would have
    // passed. Reading one more byte must find the end of the file.
    same = same && ::read(b, &extra, 1) == 0;
    // One file may have opened while the other failed, so each descriptor is tested on its own.
    if (a >= 0)
        ::close(a);
    if (b >= 0)
        ::close(b);
    return same;
}

// How careful the copying baseline is.
enum class CopyCare
{
    Plain,    // cp -p, then rm, per group
    Flushed,  // every copy first, then the destination written to disk (sync -f), then rm
    Verified, // flushed, then each copy read back from the disk and compared, then rm
};

// cp -p and rm per group, as careful as asked: a careful move removes no source before its
// copy is on the disk (and, verified, read back from it).
std::vector<double> organizeCopyBaseline(const OrganizeData &d, int reps, CopyCare care)
{
    const bool flushed = care != CopyCare::Plain;
    PlainMoves p;
    // The source paths by folder index, set up before the clock starts, so the timed part runs one
    // cp and one rm per group with lists that are ready.
    std::vector<std::vector<std::string>> byFolder;
    const auto samples = measure(
        reps, false,
        [&] {
            auto s = prepareOrganize(d);
            p = plainMoves(*s);
            byFolder.assign(p.folders.size(), {});
            for (const PlainMoves::Move &m : p.moves)
                byFolder[m.folder].push_back(m.from);
        },
        [&] {
            auto remove = [&](std::size_t f) {
                // "--" ends the options, so a path that starts with a dash is still taken as a
                // file. The paths of a group go into one command line, so a group must stay within
                // the system's limit for arguments.
                std::vector<std::string> rm = {"rm", "-f", "--"};
                rm.insert(rm.end(), byFolder[f].begin(), byFolder[f].end());
                check(runProcess(rm, false).exitCode == 0, QStringLiteral("rm failed"));
            };
            for (std::size_t f = 0; f < p.folders.size(); ++f) {
                if (::mkdir(p.folders[f].c_str(), 0777) != 0 && errno != EEXIST)
                    throw CheckFailed{QStringLiteral("mkdir failed")};
                std::vector<std::string> cp = {"cp", "-p", "--"};
                cp.insert(cp.end(), byFolder[f].begin(), byFolder[f].end());
                // The trailing slash makes cp treat the target as a folder; a group of a single
                // file could otherwise be copied to a file of that name if the folder were
                // missing.
                cp.push_back(p.folders[f] + "/");
                check(runProcess(cp, false).exitCode == 0, QStringLiteral("cp failed"));
                // The plain baseline removes a group's sources as soon as cp has returned, which
                // does not wait for the copies to reach the disk.
                if (!flushed)
                    remove(f);
            }
            // sync -f writes out the whole file system that holds the destination, so one call
            // after the last cp covers every group, and no source is removed before it has
            // succeeded.
            if (flushed) {
                check(runProcess({"sync", "-f", d.parent.native()}, false).exitCode == 0,
                      QStringLiteral("sync failed"));
                // The comparison needs both files, so it has to stand between the sync, which
                // makes the pages droppable, and the removal of the sources.
                if (care == CopyCare::Verified) {
                    for (const PlainMoves::Move &m : p.moves)
                        check(
                            copyReadsBack(m.from, m.to),
                            QStringLiteral("a copy differs: %1").arg(QString::fromStdString(m.to)));
                }
                for (std::size_t f = 0; f < p.folders.size(); ++f)
                    remove(f);
            }
        });
    check(folderIsEmpty(d.source), QStringLiteral("files left in the source"));
    d.removeResults();
    return samples;
}

// One side of each case, as the table below names it.

void sourceSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    // The functions from here on share one signature, so the table can hold any of them as its
    // run. They fill the result they are given: the samples, and in some cases a note or the
    // reason for skipping.
    r.samples = ours ? sourceOurs(paths, reps) : sourceBaseline(paths, reps);
}

void regroupModeSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = ours ? regroupModeOurs(paths, reps) : regroupBaseline(paths, reps);
}

void regroupSliderSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = ours ? regroupSliderOurs(paths, reps) : regroupBaseline(paths, reps);
}

void matchSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = ours ? matchOurs(paths, reps) : matchBaseline(paths, reps);
}

void destinationSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = ours ? destinationOurs(paths, reps) : destinationBaseline(paths, reps);
}

// The source of the organize runs on one file system.
OrganizeData organizeData(const BenchPaths &paths)
{
    // The folder the read-only cases list doubles as the pristine set. The runs work in
    // "organize-source", which is made afresh from links and removed again at the end.
    return {sourceSet(paths.files), sourceDir(paths), paths.data / "organize-source",
            paths.data / "organize-destination"};
}

void organizeSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const OrganizeData d = organizeData(paths);
    r.samples = ours ? organizeOurs(d, reps) : organizeRenameBaseline(d, reps);
}

void organizeJournalSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const OrganizeData d = organizeData(paths);
    r.samples = ours ? organizeOurs(d, reps, journalState(paths), &r.note)
                     : organizeRenameBaseline(d, reps);
}

void organizeProgressSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const OrganizeData d = organizeData(paths);
    r.samples = ours ? organizeWindow(d, reps, &r.note) : organizeRenameBaseline(d, reps);
}

void undoJournalSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const OrganizeData d = organizeData(paths);
    // The other side is the journaled run itself, so the ratio says how long taking a run back
    // lasts compared with doing it.
    r.samples = ours ? undoFromJournal(d, reps, journalState(paths), &r.note)
                     : organizeOurs(d, reps, journalState(paths), &r.note);
}

// The runs from the second file system: the small files and the large ones.
OrganizeData crossData(const BenchPaths &paths)
{
    return {crossSet(), crossPristine(paths), paths.memory / "cross-source",
            paths.data / "cross-destination"};
}

OrganizeData crossManyData(const BenchPaths &paths)
{
    return {crossManySet(), crossManyPristine(paths), paths.memory / "cross-many-source",
            paths.data / "cross-many-destination"};
}

OrganizeData largeData(const BenchPaths &paths)
{
    return {largeSet(), largePristine(paths), paths.memory / "large-source",
            paths.data / "large-destination"};
}

// A run from the second file system, against a baseline that takes care as given (the large
// files' baseline is always flushed).
template <OrganizeData (*data)(const BenchPaths &), CopyCare care>
void crossSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    // Tested before the paths are built: with an empty memory path, paths.memory / "cross-source"
    // would be the relative path "cross-source", and the run would create and remove folders in
    // the working directory.
    if (paths.memory.empty()) {
        r.skipped = QStringLiteral("no second file system");
        return;
    }
    const OrganizeData d = data(paths);
    r.samples = ours ? organizeOurs(d, reps) : organizeCopyBaseline(d, reps, care);
}

void sourceWindowSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    // The other side is the engine's own "Source" on the same folder, so the ratio shows what the
    // window adds to it.
    if (ours)
        r.samples =
            windowSource(sourceDir(paths), paths.data / "empty", paths.files, reps).commands;
    else
        r.samples = sourceOurs(paths, reps);
}

void lsvmainSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    if (!ours) {
        r.skipped = QStringLiteral("no baseline");
        return;
    }
    WindowSource w = windowSource(sourceDir(paths), paths.data / "empty", paths.files, reps);
    // Only the fills are moved out; commands and memoryNote are still needed for the note below.
    r.samples = std::move(w.fills);
    r.note = QStringLiteral("whole \"Source\" command %1 ms; %2")
                 .arg(median(w.commands), 0, 'f', 1)
                 .arg(w.memoryNote);
}

} // namespace

// The table is built at the first call and the reference stays valid. A limit counts only when it
// is above zero. An empty atMillion leaves limitsFor() to scale the ordinary limits, fixedFiles
// exempts a case from that, and an empty baseline changes how repsFor() and roundsFor() count.
// Designated initializers must keep the order in which the fields are declared.
const std::vector<CaseInfo> &allCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("source"), .run = sourceSide,
         .title = QStringLiteral("\"Source\": enumerate, sort and group {files} names"),
         .baseline = QStringLiteral("directory_iterator pass + case-insensitive sort"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 9, .rounds = 9, .everySize = true},
        {.id = QStringLiteral("regroup-mode"), .run = regroupModeSide,
         .title = QStringLiteral("regroup {files} rows: mode switch \"num\" to \"dot\""),
         .baseline = QStringLiteral("deep copy of the group strings"),
         .limits = {.maxRatio = 3, .maxMs = 30}, .atMillion = {},
         .reps = 15, .rounds = 3, .everySize = true},
        {.id = QStringLiteral("regroup-slider"), .run = regroupSliderSide,
         .title = QStringLiteral("regroup {files} rows: slider click (N 3 <-> 4)"),
         .baseline = QStringLiteral("deep copy of the group strings"),
         .limits = {.maxRatio = 3, .maxMs = 30}, .atMillion = {},
         .reps = 15, .rounds = 3, .everySize = true},
        {.id = QStringLiteral("match"), .run = matchSide,
         .title = QStringLiteral("MatchSinglesToFolders: {files} rows, {folders} folders"),
         .baseline = QStringLiteral("hash set of the folder names, one probe per row"),
         .limits = {.maxRatio = 2}, .atMillion = {},
         .reps = 15, .rounds = 3, .everySize = true},
        {.id = QStringLiteral("destination"), .run = destinationSide,
         .title = QStringLiteral("\"Destination\": list {folders} group folders with counts"),
         .baseline = QStringLiteral("find ROOT -mindepth 1 -maxdepth 2 -type f, counted"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 9, .rounds = 9, .everySize = true},
        {.id = QStringLiteral("source-window"), .run = sourceWindowSide,
         .title = QStringLiteral("\"Source\" in the window: the whole command on {files} names, "
                                 "lsvMain painted"),
         .baseline = QStringLiteral("the engine alone: the \"Source\" case's enumerate, sort and "
                                    "group"),
         .limits = {.maxRatio = 1.3}, .atMillion = {},
         // Painting one screen of rows is a fixed few milliseconds, a third of the command at
         // 10,000 names: there the window's own time is what is judged.
         .belowHundredThousand = {.maxExtraMs = 10},
         .reps = 9, .rounds = 9, .gui = true, .everySize = true},
        {.id = QStringLiteral("organize"), .run = organizeSide,
         .title = QStringLiteral("organize run, same file system: {files} files, {groups} groups"),
         .baseline = QStringLiteral("plain loop of mkdir + rename"),
         .limits = {.maxRatio = 1.1}, .atMillion = {},
         // The disk's noise is as large as a run of 10,000 files (a tenth of a second), so
         // that one is repeated most.
         .reps = 9, .rounds = 9, .repsAt = {15, 0, 0}, .everySize = true},
        {.id = QStringLiteral("organize-journal"), .run = organizeJournalSide,
         .title = QStringLiteral("organize run, same file system, journal on disk: {files} "
                                 "files, {groups} groups"),
         .baseline = QStringLiteral("plain loop of mkdir + rename"),
         // The work the journal asks for: a flushed record before the moves it tells of.
         .limits = {.maxRatio = 1.15}, .atMillion = {},
         .reps = 9, .rounds = 9},
        {.id = QStringLiteral("undo-journal"), .run = undoJournalSide,
         .title = QStringLiteral("undo of a {files}-file run from its journal read at start (a "
                                 "new session), lists rebuilt"),
         .baseline = QStringLiteral("the run itself, journal on disk"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 9, .rounds = 9},
        {.id = QStringLiteral("organize-progress"), .run = organizeProgressSide,
         .title = QStringLiteral("\"Organizer\" in the window, same run: prbMove every row, lists "
                                 "shown"),
         .baseline = QStringLiteral("plain loop of mkdir + rename"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 9, .rounds = 9, .gui = true},
        {.id = QStringLiteral("organize-cross"), .run = crossSide<crossData, CopyCare::Plain>,
         .title = QStringLiteral("organize run, tmpfs to disk: 10,000 files"),
         .baseline = QStringLiteral("cp -p, then rm (coreutils), one call per group"),
         .limits = {.maxRatio = 1.3}, .atMillion = {},
         .reps = 5, .rounds = 5, .fixedFiles = kCrossFiles},
        {.id = QStringLiteral("organize-cross-flushed"),
         .run = crossSide<crossData, CopyCare::Flushed>,
         .title = QStringLiteral("organize run, tmpfs to disk: 10,000 files, both flushed"),
         .baseline = QStringLiteral("cp -p per group, sync -f, rm per group"),
         .limits = {.maxRatio = 1.0}, .atMillion = {},
         .reps = 5, .rounds = 5, .fixedFiles = kCrossFiles},
        {.id = QStringLiteral("organize-cross-verified"),
         .run = crossSide<crossData, CopyCare::Verified>,
         .title = QStringLiteral("organize run, tmpfs to disk: 10,000 files, both flushed and "
                                 "read back"),
         .baseline = QStringLiteral("cp -p per group, sync -f, each copy's pages dropped and "
                                    "compared with its source, rm per group"),
         .limits = {.maxRatio = 1.0}, .atMillion = {},
         .reps = 5, .rounds = 5, .fixedFiles = kCrossFiles},
        {.id = QStringLiteral("organize-cross-many-verified"),
         .run = crossSide<crossManyData, CopyCare::Verified>,
         .title = QStringLiteral("organize run, tmpfs to disk, 100,000 small files, verified"),
         .baseline = QStringLiteral("cp -p per group, sync -f, each copy's pages dropped and "
                                    "compared with its source, rm per group"),
         .limits = {.maxRatio = 1.0}, .atMillion = {},
         .reps = 9, .rounds = 9, .fixedFiles = kCrossManyFiles},
        {.id = QStringLiteral("organize-large"), .run = crossSide<largeData, CopyCare::Flushed>,
         .title = QStringLiteral("organize run, tmpfs to disk: 20 files of 50 MB, ours read "
                                 "back, the baseline only flushed"),
         .baseline = QStringLiteral("cp -p per group, sync -f, rm per group"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 9, .rounds = 9, .fixedFiles = kLargeFiles,
         .bytes = std::uint64_t(kLargeFiles) * kLargeSize},
        {.id = QStringLiteral("organize-large-verified"),
         .run = crossSide<largeData, CopyCare::Verified>,
         .title = QStringLiteral("organize run, tmpfs to disk: 20 files of 50 MB, both flushed "
                                 "and read back"),
         .baseline = QStringLiteral("cp -p per group, sync -f, each copy's pages dropped and "
                                    "compared with its source, rm per group"),
         .limits = {.maxRatio = 1.0}, .atMillion = {},
         .reps = 9, .rounds = 9, .fixedFiles = kLargeFiles,
         .bytes = std::uint64_t(kLargeFiles) * kLargeSize},
        {.id = QStringLiteral("lsvmain"), .run = lsvmainSide,
         .title = QStringLiteral("fill lsvMain with {files} rows (window offscreen, reset to "
                                 "painted)"),
         .baseline = QString(),
         .limits = {.maxMs = 300, .maxPeakMib = 200},
         .atMillion = {.maxMs = 1000, .maxPeakMib = 700},
         .reps = 5, .rounds = 1, .gui = true, .everySize = true},
    };
    // clang-format on
    return cases;
}

QString thousands(std::size_t n)
{
    QString s = QString::number(qulonglong(n));
    // Works from the right, so a comma put in does not shift the places still to come: "1234567"
    // becomes "1234,567" at 4 and "1,234,567" at 1. Stopping at 0 keeps "123" from getting a
    // leading comma.
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u',');
    return s;
}

QString Limits::text() const
{
    QStringList parts;
    if (maxRatio > 0)
        parts << QStringLiteral("<= %1").arg(maxRatio);
    // From 1000 ms on the limit is shown in seconds, so 1000 reads "< 1 s" and 300 reads "< 300
    // ms".
    if (maxMs > 0)
        parts << (maxMs >= 1000 ? QStringLiteral("< %1 s").arg(maxMs / 1000)
                                : QStringLiteral("< %1 ms").arg(maxMs));
    if (maxPeakMib > 0)
        parts << QStringLiteral("peak RSS < %1 MB").arg(maxPeakMib);
    if (maxExtraMs > 0)
        parts << QStringLiteral("ours - baseline <= %1 ms").arg(maxExtraMs);
    // " and " is used when a ratio is joined by another limit, as in "<= 3 and < 30 ms"; limits
    // without a ratio are separated by commas, as in "< 300 ms, peak RSS < 200 MB".
    return parts.join(parts.size() > 1 && maxRatio > 0 ? QStringLiteral(" and ")
                                                       : QStringLiteral(", "));
}

Limits limitsFor(const CaseInfo &info, std::size_t files)
{
    Limits l = info.limits;
    const std::size_t n = info.filesFor(files);
    const Limits &small = info.belowHundredThousand;
    // These limits replace the ordinary ones as a whole. At 10,000 files "source-window" is judged
    // by its 10 ms of extra time and not by the ratio of 1.3.
    if (!info.fixedFiles && n < 100000 &&
        (small.maxRatio > 0 || small.maxMs > 0 || small.maxPeakMib > 0 || small.maxExtraMs > 0))
        return small;
    // The ordinary limits are meant for 100,000 files, and they also hold unscaled for smaller
    // sizes without limits of their own and for cases with a fixed number of files.
    if (info.fixedFiles || n <= 100000)
        return l;
    const Limits &m = info.atMillion;
    const bool ownMillion = m.maxRatio > 0 || m.maxMs > 0 || m.maxPeakMib > 0;
    if (n >= 1000000 && ownMillion)
        return m;
    // Times and memory grow in proportion to the files, while a ratio does not depend on them and
    // stays. "regroup-mode" at 1,000,000 files has no limits of its own there, so its 30 ms become
    // 300 ms and its ratio remains 3.
    const double scale = double(n) / 100000;
    l.maxMs *= scale;
    l.maxPeakMib *= scale;
    return l;
}

// At 100,000 files, {folders} becomes "5,000" and {groups} becomes "~2,000". The replacement works
// on a copy, and a title without placeholders comes back unchanged.
QString CaseInfo::titleFor(std::size_t files) const
{
    QString t = title;
    t.replace(QStringLiteral("{files}"), thousands(files));
    t.replace(QStringLiteral("{folders}"), thousands(folderCount(files)));
    // The number of groups depends on the names; about one per 50 files.
    t.replace(QStringLiteral("{groups}"), QStringLiteral("~") + thousands(files / 50));
    return t;
}

int CaseInfo::repsFor(std::size_t files) const
{
    const int sized = files <= 10000    ? repsAt.upToTenThousand
                      : files <= 100000 ? repsAt.upToHundredThousand
                                        : repsAt.aboveHundredThousand;
    // A count of 0 for the size means there is no special one: "organize" with {15, 0, 0} is
    // repeated 15 times at 10,000 files and falls back to its 9 at 100,000.
    const int n = sized > 0 ? sized : reps;
    // A case that is compared with a baseline gets at least kMinTurns repetitions, whatever the
    // table says; one without a baseline keeps its own count.
    return baseline.isEmpty() ? n : std::max(n, kMinTurns);
}

// With a baseline there are as many rounds as repetitions, and the rounds in the table have no
// effect. Without one they do, but never more than the repetitions: "lsvmain" has min(1, 5) = 1.
int CaseInfo::roundsFor(std::size_t files) const
{
    return baseline.isEmpty() ? std::min(rounds, repsFor(files)) : repsFor(files);
}

QString prepareData(const BenchPaths &paths, bool fixedCases)
{
    const GenSet &source = sourceSet(paths.files);
    fs::create_directories(sourceDir(paths));
    writeFiles(sourceDir(paths), source.files);
    writeFolders(existingRoot(paths), existingFolders(paths.files));
    // The sets for the second file system are written only when asked for and when there is such a
    // file system, as the 50 MB pictures alone take about a gigabyte.
    if (fixedCases && !paths.memory.empty()) {
        fs::create_directories(crossPristine(paths));
        writeFiles(crossPristine(paths), crossSet().files);
        fs::create_directories(crossManyPristine(paths));
        writeFiles(crossManyPristine(paths), crossManySet().files);
        fs::create_directories(largePristine(paths));
        writeFiles(largePristine(paths), largeSet().files);
    }
    // The fixture is flushed before any case runs, so that writing it back does not go on during
    // the timings.
    flushFileSystem(paths.data);

    // The grouping the program will see, told once under the table.
    std::vector<std::pair<QString, fs::path>> entries;
    for (const GenFile &f : source.files)
        entries.emplace_back(displayName(fs::path(f.name)), fs::path(f.name));
    // Names are ordered by their displayed text. Two files can look the same there, so the native
    // path decides between them and keeps the order definite.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        const int c = compareListText(a.first, b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    // The two lists run in parallel: the entry at an index in names and the one in natives are the
    // same file, so both are filled from the sorted pairs in one pass.
    QStringList names;
    std::vector<fs::path> natives;
    for (auto &e : entries) {
        names << e.first;
        natives.push_back(e.second);
    }
    // This overload gives the rows back without a FileList to hold them, so the grouping can be
    // counted here without a session.
    const auto rows = FileList::LoadFileList(names, natives, QString(), GroupingMode::num(), 0, {});
    QSet<QString> groups;
    int singles = 0;
    for (const FileRow &r : rows) {
        // Here "Alown" is kept apart from the groups, unlike in distinctGroups(), because the
        // summary tells the two numbers separately.
        if (r.group == FileList::Alown)
            ++singles;
        else
            groups.insert(r.group);
    }
    QString summary =
        QStringLiteral("source: %1 files, %2 groups of 2 or more, %3 single files (\"Alown\"); "
                       "existing destination: %4 group folders holding %5 files")
            .arg(thousands(rows.size()), thousands(groups.size()), thousands(singles),
                 thousands(existingFolders(paths.files).size()),
                 thousands(existingFileCount(paths.files)));
    if (fixedCases)
        summary += QStringLiteral("; cross-file-system runs: %1 and %2 small files, and %3 "
                                  "files of %4 MB")
                       .arg(thousands(crossSet().files.size()),
                            thousands(crossManySet().files.size()))
                       .arg(kLargeFiles)
                       .arg(kLargeSize >> 20);
    return summary;
}

SideResult runCase(const CaseInfo &info, bool ours, const BenchPaths &paths, int reps)
{
    SideResult r;
    if (!info.run) {
        r.error = QStringLiteral("the case names no function");
        return r;
    }
    // The case fills r through the reference while runSide() is given the same r, so the samples
    // of the case and whatever runSide() records end up in one result.
    runSide(r, [&] { info.run(r, ours, paths, reps); });
    return r;
}

// Keeps the set of the last count asked for, and a call with another count overwrites it for
// everyone who holds the reference. With files = 0 as the first count, the empty set is returned
// and nothing is generated.
const GenSet &sourceSet(std::size_t files)
{
    static std::size_t madeFor = 0;
    static GenSet s;
    if (madeFor != files) {
        // Multiplying before dividing keeps the share for small counts: 50 files give 150 / 100 =
        // 1 single, where dividing first would give 0.
        s = generateSource(files, files * 3 / 100, kSourceSeed);
        madeFor = files;
    }
    return s;
}
