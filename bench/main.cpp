// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// Benchmarks of the sorting run at 100,000 files.
//
// Without --child, the program writes the data into a temporary folder, runs every case in a
// child process of its own (ours and the baseline separately, so that each has its own peak
// memory), and prints one table, which it also writes to --out.

#include "cases.h"
#include "harness.h"
#include "runcases.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// The options of both the parent and its children (--child, --side, --data, --memory and
// --reps are the parent's to give).
struct Options
{
    // The members serve twice: the constructor registers them, and the run functions look values
    // up through the same objects, so a renamed option needs changing only here. The exception is
    // runSide, which spells the child's options out as text.
    QCommandLineOption child{"child", "Run one side of CASE in this process.", "case"};
    QCommandLineOption side{"side", "The child's side: ours or baseline.", "side"};
    QCommandLineOption data{"data", "The child's data folder.", "folder"};
    QCommandLineOption memory{"memory", "The child's folder on a second file system.", "folder"};
    QCommandLineOption reps{"reps", "The child's repetitions.", "count"};
    QCommandLineOption quick{"quick", "One repetition per side."};
    QCommandLineOption keep{"keep", "Leave the data where it was written."};
    QCommandLineOption out{"out", "Write the table to FILE too.", "file"};
    QCommandLineOption work{"work", "Write the data into a temporary folder in FOLDER.", "folder"};
    QCommandLineOption only{"only", "Run only these cases (comma-separated).", "cases"};
    // A list such as "10_000,100000" is understood only by runParent; runChild converts the whole
    // value in one go and needs plain digits, which is what runSide passes.
    QCommandLineOption files{
        "files", "The source's file counts (comma-separated; the child's: one).", "counts"};
    QCommandLineParser parser;

    // Registers the options with the parser but reads nothing yet; parse has to run before any
    // value is asked for.
    Options()
    {
        parser.setApplicationDescription(
            QStringLiteral("Benchmarks of the sorting run, each case against its baseline."));
        // Adds the "help" option that main asks for by name; parse only records it, so printing
        // the text and leaving is up to main.
        parser.addHelpOption();
        parser.addOptions({child, side, data, memory, reps, quick, keep, out, work, only, files});
    }
    // False, with the reason told, when the arguments are not understood.
    bool parse(int argc, char **argv)
    {
        // The program name in argv[0] goes in too, because QCommandLineParser::parse takes the
        // first entry for it and skips it.
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        // Uses parse rather than process, which needs an application object and ends the program
        // by itself. Here the kind of application is still open, since it depends on --child and
        // on the case.
        if (!parser.parse(args)) {
            std::fprintf(stderr, "frondel_bench: %s\n", qPrintable(parser.errorText()));
            return false;
        }
        // No argument is taken without an option, so a list written with a space, as in "--only a
        // b", is refused at "b" instead of running with half the list.
        if (!parser.positionalArguments().isEmpty()) {
            std::fprintf(stderr, "frondel_bench: unexpected argument %s\n",
                         qPrintable(parser.positionalArguments().first()));
            return false;
        }
        return true;
    }
    // A folder given by an option, with its bytes as they were given.
    fs::path folder(const QCommandLineOption &option) const
    {
        // An option that was not given yields an empty path, which runChild tests for to refuse a
        // call without a data folder.
        return fs::path(QFile::encodeName(parser.value(option)).toStdString());
    }
};

// Looks a case up by its exact id and gives null when there is none. The pointer leads into the
// list that benchCases() hands out, so that list has to outlive its use.
const CaseInfo *findCase(const QString &id)
{
    for (const CaseInfo &c : benchCases())
        if (c.id == id)
            return &c;
    return nullptr;
}

// Qt's warnings, each told once: a window made hundreds of times would repeat them all.
void onceOnly(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Lives as long as the process, and each side of a round is a new process, so the same warning
    // can show up again in the next round.
    static QSet<QString> told;
    if (type == QtDebugMsg || told.contains(message))
        return;
    told.insert(message);
    std::fprintf(stderr, "frondel_bench: Qt: %s\n", qPrintable(message));
}

// One side of one case, in this process; the result goes to stdout as one line.
int runChild(int argc, char **argv, const Options &o)
{
    const QCommandLineParser &args = o.parser;
    const CaseInfo *info = findCase(args.value(o.child));
    // Anything other than "ours" selects the baseline, a missing --side included.
    const bool ours = args.value(o.side) == QLatin1String("ours");
    BenchPaths paths;
    paths.data = o.folder(o.data);
    if (args.isSet(o.memory))
        paths.memory = o.folder(o.memory);
    if (args.isSet(o.files))
        paths.files = std::size_t(args.value(o.files).toULongLong());
    // A missing or non-numeric count converts to 0 and is caught by the check for less than 1
    // below.
    const int reps = args.value(o.reps).toInt();
    if (!info || paths.data.empty() || reps < 1) {
        std::fprintf(stderr, "frondel_bench: bad child arguments\n");
        return 2;
    }

    // Comes before the application object is made, because on Linux a thread inherits the CPU mask
    // of the one that creates it; threads already running would keep their old mask.
    pinToOneCpu();
    qInstallMessageHandler(onceOnly);
    QStandardPaths::setTestModeEnabled(true); // the window must not touch the real home
    // Held by the base class pointer so that it outlives the branch and is still there while
    // runCase works. Cases without a window get by without QApplication and its start-up memory,
    // which would count towards the peak.
    std::unique_ptr<QCoreApplication> app;
    if (info->gui) {
        // The platform plugin is chosen while QApplication is constructed, so the variable must be
        // set before that; no display is needed then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    const SideResult r = runCase(*info, ours, paths, reps);

    // Takes the larger of this process's peak and that of its largest finished child, not their
    // sum. Both figures are in KiB on Linux, so they compare directly. It is read after runCase,
    // as the case's own memory would be missing otherwise.
    long peak = peakRssKib();
    struct rusage children;
    if (getrusage(RUSAGE_CHILDREN, &children) == 0)
        peak = std::max(peak, long(children.ru_maxrss));

    // Three decimals of a millisecond is the resolution the parent gets: 0.0004 ms arrives as
    // 0.000, and pairFigures leaves out a turn whose baseline is zero.
    QStringList samples;
    for (double s : r.samples)
        samples << QString::number(s, 'f', 3);
    // Three outcomes: ran gives "ok" with the note, a filled skipped text gives "skip" with that
    // reason, and the rest is "error" with the error text.
    const char *status = r.ran ? "ok" : (r.skipped.isEmpty() ? "error" : "skip");
    const QString message = r.ran ? r.note : (r.skipped.isEmpty() ? r.error : r.skipped);
    // The fields are status, peak in KiB, comma-separated samples and message, in the order
    // runSide reads them by position. runSide cuts at tabs and newlines, so the message must hold
    // neither.
    std::printf("RESULT\t%s\t%ld\t%s\t%s\n", status, peak, qPrintable(samples.join(u',')),
                qPrintable(message));
    // Sends the line off before the application object is torn down on return, so that the result
    // does not sit in the buffer during that step.
    std::fflush(stdout);
    return 0;
}

// What the parent knows of one side of a case: first the result of one child, then, through merge,
// of all its rounds. It starts as "error", so a child that prints no result line counts as failed.
struct Side
{
    QString status = QStringLiteral("error");
    long peakKib = 0;
    std::vector<double> samples;
    QString message;
    // The leading :: is needed, as the plain name would find this member instead of the function
    // from harness.h.
    double median() const { return ::median(samples); }
    bool ok() const { return status == QLatin1String("ok"); }
};

// Adds a round's result to a side's: samples pooled, the highest peak, the first failure.
void merge(Side &into, const Side &round, bool first)
{
    // The first round must replace the fresh Side outright. That one still has the status "error",
    // so the check below would return and drop the result.
    if (first) {
        into = round;
        return;
    }
    if (!into.ok())
        return;
    if (!round.ok()) {
        into = round;
        return;
    }
    // Appending in round order keeps the i-th sample of ours beside the i-th of the baseline,
    // which pairFigures relies on. The message stays that of the first round.
    into.samples.insert(into.samples.end(), round.samples.begin(), round.samples.end());
    into.peakKib = std::max(into.peakKib, round.peakKib);
}

// Starts this same program again with --child, waits for it and turns its output into a Side. The
// failure of a child is returned in the status and does not end the parent.
Side runSide(const QString &self, const CaseInfo &info, bool ours, const BenchPaths &paths,
             int reps)
{
    std::vector<std::string> args = {
        self.toStdString(),         "--child", info.id.toStdString(),      "--side",
        ours ? "ours" : "baseline", "--data",  paths.data.native(),        "--reps",
        std::to_string(reps),       "--files", std::to_string(paths.files)};
    // Left out when there is no second file system, so that the child's paths.memory stays empty
    // as well.
    if (!paths.memory.empty()) {
        args.push_back("--memory");
        args.push_back(paths.memory.native());
    }
    const ProcessResult p = runProcess(args, true);
    Side side;
    // Lines without the RESULT mark are passed over, so other output of a case does no harm.
    // Should there be several marked lines, the last one sets the status.
    for (const QString &line : QString::fromLocal8Bit(p.output).split(u'\n')) {
        if (!line.startsWith(QLatin1String("RESULT\t")))
            continue;
        // QStringList::value gives an empty string for a field that is not there, so a short line
        // leads to zeros and empty texts, not to a read past the end.
        const QStringList f = line.split(u'\t');
        side.status = f.value(1);
        side.peakKib = f.value(2).toLong();
        for (const QString &s : f.value(3).split(u',', Qt::SkipEmptyParts))
            side.samples.push_back(s.toDouble());
        side.message = f.value(4);
    }
    // An exit code other than 0 outweighs a result line that says "ok", for the process broke off
    // after printing it. A side that was not ok keeps its status and only gets the exit code as
    // its message.
    if (p.exitCode != 0 && side.ok()) {
        side.status = QStringLiteral("error");
        side.message = QStringLiteral("exit code %1").arg(p.exitCode);
    } else if (p.exitCode != 0) {
        side.message = QStringLiteral("the child ended abnormally (exit code %1)").arg(p.exitCode);
    }
    return side;
}

QString ms(double v)
{
    if (v < 10)
        return QStringLiteral("%1 ms").arg(v, 0, 'f', 2);
    if (v < 1000)
        return QStringLiteral("%1 ms").arg(v, 0, 'f', 1);
    return QStringLiteral("%1 s").arg(v / 1000, 0, 'f', 2);
}

// Every sample of a side, for the progress lines: the spread tells how noisy the machine was.
QString samplesText(const Side &side)
{
    QStringList s;
    // Fewer decimals as the values grow, about three digits each: 2.345 shows two decimals, 23.45
    // one and 234.5 none.
    for (double v : side.samples)
        s << QString::number(v, 'f', v < 10 ? 2 : (v < 100 ? 1 : 0));
    return s.join(QStringLiteral(" "));
}

// The figure of each turn: ours / baseline, or with extra ours - baseline; the sides took
// turns one repetition each, so the i-th samples of both met the same spell of the machine.
std::vector<double> pairFigures(const Side &ours, const Side &base, bool extra)
{
    std::vector<double> figures;
    // Pairs only as far as both sides have samples; the rest of the longer one is not used.
    const size_t n = std::min(ours.samples.size(), base.samples.size());
    for (size_t i = 0; i < n; ++i) {
        if (extra)
            figures.push_back(ours.samples[i] - base.samples[i]);
        else if (base.samples[i] > 0)
            figures.push_back(ours.samples[i] / base.samples[i]);
    }
    return figures;
}

// The order runs from best to worst and matters: runParent combines several verdicts with
// std::max, so the worst one wins.
enum class Verdict
{
    Yes,
    Within,
    No
};

// Yes when the whole spread keeps to the bound, no when none of it does, and within when the
// bound lies inside it: the machine's noise decides.
Verdict judge(const Spread &s, double bound)
{
    if (s.high <= bound)
        return Verdict::Yes;
    if (s.low > bound)
        return Verdict::No;
    return Verdict::Within;
}

// "2.33 s (2.30–2.41 s)": the median and, when there is more than one figure, the
// interquartile range; the low end drops a unit it shares with the high end.
QString spreadText(const Spread &s, bool showSpread, const std::function<QString(double)> &text)
{
    const QString mid = text(s.median);
    if (!showSpread || s.count < 2)
        return mid;
    QString low = text(s.low);
    const QString high = text(s.high);
    // The unit is what follows the last space. "2.30 s" and "2.41 s" share " s", so the low end
    // becomes "2.30", while "998.0 ms" and "1.02 s" both keep theirs. Ratios have no space, give
    // -1 here and stay whole.
    const qsizetype lowUnit = low.lastIndexOf(u' ');
    const qsizetype highUnit = high.lastIndexOf(u' ');
    if (lowUnit > 0 && highUnit > 0 && low.mid(lowUnit) == high.mid(highUnit))
        low.truncate(lowUnit);
    return QStringLiteral("%1 (%2\u2013%3)").arg(mid, low, high);
}

QString ratioText(double r)
{
    return QString::number(r, 'f', 2);
}

// Only the plus is added here; a negative number brings its own sign from ms.
QString extraText(double v)
{
    return (v >= 0 ? QStringLiteral("+") : QString()) + ms(v);
}

// Divides by 1024, so 204800 KiB reads "200 MB"; the MB/s rates in runParent count a million bytes
// to the MB instead.
QString mib(long kib)
{
    return QStringLiteral("%1 MB").arg(double(kib) / 1024, 0, 'f', 0);
}

// The machine's cores by model, from /proc/cpuinfo: "15 × AMD EPYC".
QString coresText()
{
    QStringList models; // in order of first appearance
    QHash<QString, int> counts;
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            // Linux lists each logical CPU with its own "model name" line, so the counts are of
            // logical CPUs. Several models in one machine are listed side by side.
            if (!line.startsWith("model name"))
                continue;
            const QString model = QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
            if (!counts.contains(model))
                models << model;
            ++counts[model];
        }
    }
    // Some architectures have no such line in /proc/cpuinfo; the same path serves when the file
    // cannot be opened. Only the number of threads Qt reports is left then.
    if (models.isEmpty())
        return QStringLiteral("%1 cores (model unknown)").arg(QThread::idealThreadCount());
    QStringList parts;
    int total = 0;
    for (const QString &m : models) {
        parts << QStringLiteral("%1 \u00d7 %2").arg(counts.value(m)).arg(m);
        total += counts.value(m);
    }
    return QStringLiteral("%1 cores (%2)").arg(total).arg(parts.join(QStringLiteral(", ")));
}

// "812 ns", "1.92 µs": the cost of one file.
QString perFileText(double ms, std::size_t files)
{
    if (files == 0 || ms <= 0)
        return QStringLiteral("-");
    // Milliseconds times 1e6 are nanoseconds: 192 ms over 100,000 files is 1920 ns, shown as "1.92
    // µs", and 81.2 ms is "812 ns".
    const double ns = ms * 1e6 / double(files);
    if (ns < 1000)
        return QStringLiteral("%1 ns").arg(ns, 0, 'g', 3);
    if (ns < 1e6)
        return QStringLiteral("%1 \u00b5s").arg(ns / 1000, 0, 'g', 3);
    return QStringLiteral("%1 ms").arg(ns / 1e6, 0, 'f', 1);
}

// A folder on a memory file system other than the data's, for the cross-file-system run.
std::unique_ptr<QTemporaryDir> memoryFolder(const fs::path &data, QString *note)
{
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    if (fs::is_directory(shm, ec) && isTmpfs(shm) && onDifferentDevices(shm, data)) {
        auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/frondel-bench-XXXXXX"));
        if (dir->isValid()) {
            *note = QStringLiteral("tmpfs");
            return dir;
        }
    }
    *note = QStringLiteral("no tmpfs found");
    return nullptr;
}

// The cost per file of one case at one size, for the table of sizes.
struct Scaled
{
    QString id;
    std::size_t files = 0;
    double oursMs = 0;
    double baseMs = 0;
};

// Goes through the sizes one by one: write the data, run each chosen case in alternating children,
// add its row, remove the data. The table of sizes and the notes follow from what the passes
// collected, and nothing goes to stdout before the end.
int runParent(int argc, char **argv, const Options &o)
{
    QCoreApplication app(argc, argv);
    const QCommandLineParser &args = o.parser;
    // This path is what runSide starts as the child; it is asked for after the application object
    // exists, which Qt requires.
    const QString self = QCoreApplication::applicationFilePath();
    const bool quick = args.isSet(o.quick);
    const bool keep = args.isSet(o.keep);
    const QString out = args.value(o.out);
    QString work = args.value(o.work);
    if (work.isEmpty())
        work = QDir::tempPath();
    const QStringList only = args.value(o.only).split(u',', Qt::SkipEmptyParts);
    std::vector<std::size_t> sizes;
    for (const QString &n : args.value(o.files).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Works on a copy because remove changes the string in place. Underscores may group
        // digits, so "100_000" is 100000.
        const qulonglong v = QString(n).remove(u'_').toULongLong(&ok);
        if (!ok || v < 100) {
            std::fprintf(stderr, "frondel_bench: --files wants counts of 100 and more\n");
            return 2;
        }
        sizes.push_back(std::size_t(v));
    }
    if (sizes.empty())
        sizes = {100000};
    // The cases that do not follow the size run once: at 100,000 files when that size is
    // asked for, else at the first.
    const auto hundredThousand = std::find(sizes.begin(), sizes.end(), std::size_t(100000));
    // An index into sizes, compared with the pass number below: for 10000,100000 it is 1, for
    // 10000,50000 it is 0.
    const std::size_t fixedPass =
        hundredThousand == sizes.end() ? 0 : std::size_t(hundredThousand - sizes.begin());

    QTemporaryDir dataDir(work + QStringLiteral("/frondel-bench-XXXXXX"));
    if (!dataDir.isValid()) {
        std::fprintf(stderr, "frondel_bench: cannot make a temporary folder in %s\n",
                     qPrintable(work));
        return 1;
    }
    dataDir.setAutoRemove(!keep);
    const fs::path dataRoot = dataDir.path().toStdString();
    // The window's runs keep their journals on disk: in the data folder, not the user's state
    // folder.
    qputenv("XDG_STATE_HOME", (dataDir.path() + QStringLiteral("/state")).toLocal8Bit());
    QString memoryNote;
    std::unique_ptr<QTemporaryDir> memory = memoryFolder(dataRoot, &memoryNote);
    fs::path memoryRoot;
    if (memory) {
        memory->setAutoRemove(!keep);
        memoryRoot = memory->path().toStdString();
    }

    // QDir cannot remove names that are not valid UTF-8, and the data holds some.
    struct Cleanup
    {
        std::vector<fs::path> folders;
        ~Cleanup()
        {
            // Errors are reported into ec and ignored, as an exception leaving a destructor would
            // end the program.
            std::error_code ec;
            for (const fs::path &f : folders)
                fs::remove_all(f, ec);
        }
    } cleanup;
    // With --keep the list stays empty and the destructor does nothing. An empty memoryRoot in the
    // list removes nothing.
    if (!keep)
        cleanup.folders = {dataRoot, memoryRoot};

    // From here on an interrupt is only remembered. The loops ask stopRequested between passes,
    // cases and rounds, so the function returns normally and its destructors clear the data.
    stopOnSignals();
    QStringList table;
    table << QStringLiteral("Machine: %1; each side single-threaded, pinned to one core. Data "
                            "on %2, cross-file-system sources on %3; Qt %4.")
                 .arg(coresText(), fileSystemType(dataRoot), memoryNote,
                      QString::fromLatin1(qVersion()))
          << QString()
          << QStringLiteral(
                 "| case | ours (median) | baseline (median) | ratio or extra (median of the "
                 "turns, quartiles) | ours per file | target | peak RSS ours / baseline | met |")
          << QStringLiteral("|---|---:|---:|---:|---:|---|---:|---|");
    QStringList problems;
    QStringList extras;
    QStringList summaries;
    std::vector<Scaled> scaled;
    for (std::size_t pass = 0; pass < sizes.size() && !stopRequested(); ++pass) {
        BenchPaths paths;
        paths.files = sizes[pass];
        const QString sub = QStringLiteral("files-%1").arg(paths.files);
        paths.data = dataRoot / sub.toStdString();
        if (!memoryRoot.empty())
            paths.memory = memoryRoot / sub.toStdString();
        const bool fixedHere = pass == fixedPass;

        std::fprintf(stderr, "frondel_bench: writing the data for %s files ...\n",
                     qPrintable(thousands(paths.files)));
        const auto t0 = std::chrono::steady_clock::now();
        // A failure to write the data, such as a full disk, ends the whole run with 1, because the
        // cases would have nothing to work on; what was written goes through the cleanup.
        try {
            fs::create_directories(paths.data);
            if (!paths.memory.empty())
                fs::create_directories(paths.memory);
            summaries << prepareData(paths, fixedHere);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "frondel_bench: %s\n", e.what());
            return 1;
        }
        const double prepSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "frondel_bench: %s (%.1f s)\n", qPrintable(summaries.back()),
                     prepSeconds);

        for (const CaseInfo &info : benchCases()) {
            if (stopRequested())
                break;
            if (!only.isEmpty() && !only.contains(info.id))
                continue;
            if (!info.everySize && !fixedHere)
                continue;
            const std::size_t n = paths.files;
            const QString label = QStringLiteral("%1 at %2").arg(info.id, thousands(n));
            std::fprintf(stderr, "frondel_bench: %s ...\n", qPrintable(label));
            const auto caseStart = std::chrono::steady_clock::now();
            // The sides take turns, so that a slow spell of the machine falls on both.
            const bool hasBaseline = !info.baseline.isEmpty();
            const int rounds = quick ? 1 : info.roundsFor(n);
            // The total over all rounds, not the number per round; --quick sets both to one.
            const int allReps = info.repsFor(n);
            Side ours, base;
            for (int r = 0; r < rounds && !stopRequested(); ++r) {
                // Shares the repetitions out so that the rounds add up to allReps, the earlier
                // ones taking the remainder: 17 over 5 rounds gives 4, 4, 3, 3, 3. There must be
                // at least as many repetitions as rounds, since a later round would get 0
                // otherwise, which runChild refuses.
                const int reps = quick ? 1 : (allReps + rounds - 1 - r) / rounds;
                merge(ours, runSide(self, info, true, paths, reps), r == 0);
                if (hasBaseline)
                    merge(base, runSide(self, info, false, paths, reps), r == 0);
            }

            const Limits limits = limitsFor(info, n);
            const bool both = ours.ok() && (!hasBaseline || base.ok());
            // A limit of 0 means there is none. Where a limit on the extra time is set it is used
            // in place of the ratio, for both the figure shown and the verdict.
            const bool judgedByExtra = hasBaseline && limits.maxExtraMs > 0;
            const Spread oursSpread = spreadOf(ours.samples);
            // Stays empty when a side failed or there is no baseline; the count of 0 then keeps
            // the ratio column at "-".
            const Spread pairs =
                both && hasBaseline ? spreadOf(pairFigures(ours, base, judgedByExtra)) : Spread{};
            // Ours shows its spread where a time of its own is judged.
            const bool showOursSpread = !hasBaseline || limits.maxMs > 0;
            const QString oursText =
                ours.ok() ? spreadText(oursSpread, showOursSpread, ms) : ours.status;
            const QString baseText = !hasBaseline ? QStringLiteral("-")
                                     : base.ok()  ? ms(base.median())
                                                  : base.status;
            // Divides by filesFor(n) and not by n, as a case may handle another number of files
            // than the pass has.
            const QString perFile =
                ours.ok() ? perFileText(ours.median(), info.filesFor(n)) : QStringLiteral("-");
            QString ratio = QStringLiteral("-");
            QString met = QStringLiteral("-");
            if (both) {
                Verdict verdict = Verdict::Yes;
                // Lets a verdict only get worse, so a row is as good as its weakest limit: a ratio
                // of Yes with a time of Within gives "within spread".
                auto add = [&](Verdict v) { verdict = std::max(verdict, v); };
                if (pairs.count > 0) {
                    ratio = spreadText(pairs, true, judgedByExtra ? extraText : ratioText);
                    if (judgedByExtra)
                        add(judge(pairs, limits.maxExtraMs));
                    else if (limits.maxRatio > 0)
                        add(judge(pairs, limits.maxRatio));
                }
                if (limits.maxMs > 0)
                    add(judge(oursSpread, limits.maxMs));
                // The peak is one highest value without a spread, so it either keeps to the limit
                // or misses it.
                if (limits.maxPeakMib > 0 && double(ours.peakKib) / 1024 > limits.maxPeakMib)
                    add(Verdict::No);
                met = verdict == Verdict::Yes      ? QStringLiteral("yes")
                      : verdict == Verdict::Within ? QStringLiteral("within spread")
                                                   : QStringLiteral("**no**");
                // Cases with a fixed number of files are kept out, since the table of sizes
                // divides by the size of the pass and would show them getting cheaper.
                if (info.everySize && !info.fixedFiles)
                    scaled.push_back(
                        {info.id, n, ours.median(), hasBaseline ? base.median() : 0.0});
            }
            const QString peak =
                (ours.ok() ? mib(ours.peakKib) : QStringLiteral("-")) + QStringLiteral(" / ") +
                (hasBaseline && base.ok() ? mib(base.peakKib) : QStringLiteral("-"));
            // All eight texts go into a single arg call, which fills them in at once; chained
            // calls would treat a "%1" inside an earlier text as a place to fill.
            table << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                         .arg(info.titleFor(n), oursText, baseText, ratio, perFile, limits.text(),
                              peak, met);
            if (info.bytes && both) {
                const double mb = double(info.bytes) / 1e6;
                auto rate = [&](const Side &side) {
                    // The median is in milliseconds: 500 MB in 250 ms is 2000 MB/s.
                    return QStringLiteral("%1 MB/s").arg(mb / (side.median() / 1000), 0, 'f', 0);
                };
                extras << QStringLiteral("%1: %2 MB moved; ours %3, baseline %4 (medians).")
                              .arg(label)
                              .arg(mb, 0, 'f', 0)
                              .arg(rate(ours), hasBaseline ? rate(base) : QStringLiteral("-"));
            }
            if (ours.ok() && !ours.message.isEmpty())
                extras << QStringLiteral("%1: %2.").arg(label, ours.message);
            if (hasBaseline && base.ok() && !base.message.isEmpty())
                extras << QStringLiteral("%1, baseline: %2.").arg(label, base.message);
            // Holds for skipped sides as well as failed ones, so either makes the run end with
            // exit code 1.
            if (!ours.ok())
                problems
                    << QStringLiteral("%1, ours: %2 (%3)").arg(label, ours.status, ours.message);
            if (hasBaseline && !base.ok())
                problems << QStringLiteral("%1, baseline: %2 (%3)")
                                .arg(label, base.status, base.message);
            std::fprintf(stderr,
                         "frondel_bench: %s: ours %s [%s], baseline %s [%s], ratio %s, %s per "
                         "file, %s (%.0f s)\n",
                         qPrintable(label), qPrintable(oursText), qPrintable(samplesText(ours)),
                         qPrintable(baseText), qPrintable(samplesText(base)), qPrintable(ratio),
                         qPrintable(perFile), qPrintable(met),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - caseStart)
                             .count());
        }
        // Removes one size's data before the next is written, so the disk need only hold one at a
        // time. If this fails, the cleanup at the end tries again.
        if (!keep) {
            std::error_code ec;
            fs::remove_all(paths.data, ec);
            if (!paths.memory.empty())
                fs::remove_all(paths.memory, ec);
        }
    }

    // The cost per file at every size; from the second largest to the largest it must stay
    // within a quarter, or some step grows faster than the work.
    std::vector<std::size_t> ascending = sizes;
    std::sort(ascending.begin(), ascending.end());
    // unique only drops equal neighbours, so the sort has to come first. A size given twice is
    // measured twice but has one column here.
    ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
    QStringList scaleTable;
    // Growth needs two different sizes; with one, scaleTable stays empty and adds nothing to the
    // text.
    if (ascending.size() > 1) {
        const std::size_t big = ascending.back();
        const std::size_t prev = ascending[ascending.size() - 2];
        QString header = QStringLiteral("| case |");
        QString rule = QStringLiteral("|---|");
        for (std::size_t n : ascending) {
            header += QStringLiteral(" per file at %1 |").arg(thousands(n));
            rule += QStringLiteral("---:|");
        }
        header += QStringLiteral(" %1 to %2, ours | baseline | target | met |")
                      .arg(thousands(prev), thousands(big));
        rule += QStringLiteral("---:|---:|---|---|");
        // Joined with newlines, the two empty entries end the last row of the first table and
        // leave a blank line, without which Markdown would run the tables together.
        scaleTable << QString() << QString() << header << rule;
        for (const CaseInfo &info : benchCases()) {
            // Finds a case's figures at one size, or null when it failed, was not chosen or does
            // not follow the size. The pointers into scaled hold because nothing is added to it
            // any more.
            auto at = [&](std::size_t n) -> const Scaled * {
                for (const Scaled &s : scaled)
                    if (s.id == info.id && s.files == n)
                        return &s;
                return nullptr;
            };
            if (!at(big) && !at(prev))
                continue;
            QString line = QStringLiteral("| %1 |").arg(info.id);
            for (std::size_t n : ascending) {
                const Scaled *s = at(n);
                line += QStringLiteral(" %1 |").arg(s ? perFileText(s->oursMs, n)
                                                      : QStringLiteral("-"));
            }
            const Scaled *a = at(prev);
            const Scaled *b = at(big);
            auto growth = [&](double x, double y) {
                if (x <= 0 || y <= 0)
                    return QStringLiteral("-");
                // Compares cost per file, not total time: 100 ms at 10,000 files is 10 µs each,
                // 1200 ms at 100,000 is 12 µs, so the growth is +20 %.
                const double g = (y / double(big)) / (x / double(prev)) - 1;
                return QStringLiteral("%1%2 %").arg(g >= 0 ? "+" : "").arg(g * 100, 0, 'f', 0);
            };
            // Only a step that grows faster than the work misses; one that gets cheaper per
            // file (a fixed cost spread over more files) is told as such.
            QString metText = QStringLiteral("-");
            if (a && b) {
                // The same quotient as in growth without the 1 taken off, so the +25 % target is
                // 1.25, and exactly 1.25 still passes. Only our side is judged; the baseline's
                // growth is shown for comparison.
                const double g = (b->oursMs / double(big)) / (a->oursMs / double(prev));
                metText = g > 1.25   ? QStringLiteral("**no**")
                          : g < 0.75 ? QStringLiteral("yes (cheaper)")
                                     : QStringLiteral("yes");
            }
            line += QStringLiteral(" %1 | %2 | at most +25 % | %3 |")
                        .arg(a && b ? growth(a->oursMs, b->oursMs) : QStringLiteral("-"),
                             a && b ? growth(a->baseMs, b->baseMs) : QStringLiteral("-"), metText);
            scaleTable << line;
        }
    }

    QStringList notes;
    // The empty first entry makes the join below start with a blank line, which sets the notes
    // apart from the table.
    notes << QString();
    for (const QString &s : summaries)
        notes << QStringLiteral("Data: %1.").arg(s);
    // Apart from kMinTurns the figures in these sentences are fixed text, so a change to the turns
    // or repetitions of a case has to be made here by hand too.
    notes << (quick ? QStringLiteral("Quick run: one repetition per side, no medians.")
                    : QStringLiteral("Ours and the baseline take turns, one repetition each, at "
                                     "least %1 turns (15 for regrouping and matching and for the "
                                     "organize run on one file system at 10,000 files); each "
                                     "turn starts both sides afresh. The ratio (or the extra "
                                     "time) is the median of the turns' own, in brackets the "
                                     "first and third quartiles of them: the middle half of the "
                                     "turns. A row is met when the whole range keeps to its "
                                     "target, missed when none of it does, and \"within "
                                     "spread\" when the target lies inside it. Cases without a "
                                     "baseline show the quartiles of their own times: 5 "
                                     "repetitions for lsvMain, the folder tree and Cancel.")
                          .arg(kMinTurns))
          << QStringLiteral("The read-only cases run one untimed warm-up repetition in every "
                            "turn; the organize cases write their data afresh before every "
                            "repetition, untimed, and write it back to disk (syncfs) before the "
                            "clock starts.")
          << QStringLiteral("Page cache warm: every case reads data written moments before; no "
                            "cache was dropped. The heap is settled after every setup, so the "
                            "timed part does not pay for the setup's frees.")
          << QStringLiteral("Each side runs in a process of its own; peak RSS is that "
                            "process's high-water mark (for baselines that run coreutils, the "
                            "largest child's when greater).");
    notes << extras;
    for (const QString &p : problems)
        notes << QStringLiteral("Not measured: %1.").arg(p);

    // A stopped run prints no table, as its last rows may rest on fewer turns than the notes
    // promise. 130 is the shell's usual code for an end by Ctrl+C, 128 plus signal number 2.
    if (stopRequested()) {
        std::fprintf(stderr, "frondel_bench: stopped; the data is removed\n");
        return 130;
    }
    const QString text =
        table.join(u'\n') + scaleTable.join(u'\n') + notes.join(QStringLiteral("\n\n")) + u'\n';
    // Printed before the file is tried, so a path that cannot be written costs the copy but not
    // the results.
    std::fputs(qPrintable(text), stdout);
    if (!out.isEmpty()) {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
            f.write(text.toUtf8()) < 0) {
            std::fprintf(stderr, "frondel_bench: cannot write %s\n", qPrintable(out));
            return 1;
        }
        std::fprintf(stderr, "frondel_bench: table written to %s\n", qPrintable(out));
    }
    if (keep) {
        std::fprintf(stderr, "frondel_bench: data kept in %s\n", qPrintable(dataDir.path()));
        if (memory)
            std::fprintf(stderr, "frondel_bench: and in %s\n", qPrintable(memory->path()));
    }
    // Reflects only whether everything was measured; a missed target shows in the table and leaves
    // the exit code at 0.
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

// Exit codes: 0 for success, 1 when something failed or was not measured, 2 for arguments that
// make no sense and 130 when stopped.
int main(int argc, char **argv)
{
    Options options;
    if (!options.parse(argc, argv))
        return 2;
    if (options.parser.isSet(QStringLiteral("help"))) {
        const QCoreApplication app(argc, argv); // the help names the program
        std::fputs(qPrintable(options.parser.helpText()), stdout);
        return 0;
    }
    // runChild and runParent each make their own application object, and Qt allows one at a time,
    // so none may exist here yet.
    if (options.parser.isSet(options.child))
        return runChild(argc, argv, options);
    return runParent(argc, argv, options);
}
