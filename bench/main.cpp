// Benchmarks of the sorting run at 100,000 files.
//
// Without --child, the program writes the data into a temporary folder, runs every case in a
// child process of its own (ours and the baseline separately, so that each has its own peak
// memory), and prints one table, which it also writes to --out.

#include "cases.h"
#include "harness.h"
#include "runcases.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

const char *valueOf(int argc, char **argv, const char *option)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return argv[i + 1];
    return nullptr;
}

bool hasFlag(int argc, char **argv, const char *option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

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
    static QSet<QString> told;
    if (type == QtDebugMsg || told.contains(message))
        return;
    told.insert(message);
    std::fprintf(stderr, "frondel_bench: Qt: %s\n", qPrintable(message));
}

// One side of one case, in this process; the result goes to stdout as one line.
int runChild(int argc, char **argv)
{
    const CaseInfo *info = findCase(QString::fromLocal8Bit(valueOf(argc, argv, "--child")));
    const bool ours = QByteArray(valueOf(argc, argv, "--side")) == "ours";
    BenchPaths paths;
    paths.data = valueOf(argc, argv, "--data");
    if (const char *m = valueOf(argc, argv, "--memory"))
        paths.memory = m;
    const int reps = QByteArray(valueOf(argc, argv, "--reps")).toInt();
    if (!info || paths.data.empty() || reps < 1) {
        std::fprintf(stderr, "frondel_bench: bad child arguments\n");
        return 2;
    }

    pinToOneCpu();
    qInstallMessageHandler(onceOnly);
    QStandardPaths::setTestModeEnabled(true); // the window must not touch the real home
    std::unique_ptr<QCoreApplication> app;
    if (info->gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    const SideResult r = runBenchCase(*info, ours, paths, reps);

    long peak = peakRssKib();
    struct rusage children;
    if (getrusage(RUSAGE_CHILDREN, &children) == 0)
        peak = std::max(peak, long(children.ru_maxrss));

    QStringList samples;
    for (double s : r.samples)
        samples << QString::number(s, 'f', 3);
    const char *status = r.ran ? "ok" : (r.skipped.isEmpty() ? "error" : "skip");
    const QString message = r.ran ? r.note : (r.skipped.isEmpty() ? r.error : r.skipped);
    std::printf("RESULT\t%s\t%ld\t%s\t%s\n", status, peak, qPrintable(samples.join(u',')),
                qPrintable(message));
    std::fflush(stdout);
    return 0;
}

struct Side
{
    QString status = QStringLiteral("error");
    long peakKib = 0;
    std::vector<double> samples;
    QString message;
    double median() const { return ::median(samples); }
    bool ok() const { return status == QLatin1String("ok"); }
};

// Adds a round's result to a side's: samples pooled, the highest peak, the first failure.
void merge(Side &into, const Side &round, bool first)
{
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
    into.samples.insert(into.samples.end(), round.samples.begin(), round.samples.end());
    into.peakKib = std::max(into.peakKib, round.peakKib);
}

Side runSide(const QString &self, const CaseInfo &info, bool ours, const BenchPaths &paths,
             int reps)
{
    std::vector<std::string> args = {
        self.toStdString(),         "--child", info.id.toStdString(), "--side",
        ours ? "ours" : "baseline", "--data",  paths.data.native(),   "--reps",
        std::to_string(reps)};
    if (!paths.memory.empty()) {
        args.push_back("--memory");
        args.push_back(paths.memory.native());
    }
    const ProcessResult p = runProcess(args, true);
    Side side;
    for (const QString &line : QString::fromLocal8Bit(p.output).split(u'\n')) {
        if (!line.startsWith(QLatin1String("RESULT\t")))
            continue;
        const QStringList f = line.split(u'\t');
        side.status = f.value(1);
        side.peakKib = f.value(2).toLong();
        for (const QString &s : f.value(3).split(u',', Qt::SkipEmptyParts))
            side.samples.push_back(s.toDouble());
        side.message = f.value(4);
    }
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
    for (double v : side.samples)
        s << QString::number(v, 'g', 3);
    return s.join(QStringLiteral(" "));
}

QString mib(long kib)
{
    return QStringLiteral("%1 MB").arg(double(kib) / 1024, 0, 'f', 0);
}

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QStringLiteral("unknown CPU");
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

int runParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const bool quick = hasFlag(argc, argv, "--quick");
    const bool keep = hasFlag(argc, argv, "--keep");
    const QString out = QString::fromLocal8Bit(valueOf(argc, argv, "--out"));
    QString work = QString::fromLocal8Bit(valueOf(argc, argv, "--work"));
    if (work.isEmpty())
        work = QDir::tempPath();
    QStringList only;
    if (const char *o = valueOf(argc, argv, "--only"))
        only = QString::fromLocal8Bit(o).split(u',', Qt::SkipEmptyParts);

    QTemporaryDir dataDir(work + QStringLiteral("/frondel-bench-XXXXXX"));
    if (!dataDir.isValid()) {
        std::fprintf(stderr, "frondel_bench: cannot make a temporary folder in %s\n",
                     qPrintable(work));
        return 1;
    }
    dataDir.setAutoRemove(!keep);
    BenchPaths paths;
    paths.data = dataDir.path().toStdString();
    QString memoryNote;
    std::unique_ptr<QTemporaryDir> memory = memoryFolder(paths.data, &memoryNote);
    if (memory) {
        memory->setAutoRemove(!keep);
        paths.memory = memory->path().toStdString();
    }

    // QDir cannot remove names that are not valid UTF-8, and the data holds some.
    struct Cleanup
    {
        std::vector<fs::path> folders;
        ~Cleanup()
        {
            std::error_code ec;
            for (const fs::path &f : folders)
                fs::remove_all(f, ec);
        }
    } cleanup;
    if (!keep)
        cleanup.folders = {paths.data, paths.memory};

    stopOnSignals();
    std::fprintf(stderr, "frondel_bench: writing the data ...\n");
    const auto t0 = std::chrono::steady_clock::now();
    QString summary;
    try {
        summary = prepareData(paths);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "frondel_bench: %s\n", e.what());
        return 1;
    }
    const double prepSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "frondel_bench: %s (%.1f s)\n", qPrintable(summary), prepSeconds);

    QStringList table;
    table << QStringLiteral("| case | ours (median) | baseline (median) | ratio | target | "
                            "peak RSS ours / baseline | met |")
          << QStringLiteral("|---|---:|---:|---:|---|---:|---|");
    QStringList problems;
    QStringList extras;
    for (const CaseInfo &info : benchCases()) {
        if (stopRequested())
            break;
        if (!only.isEmpty() && !only.contains(info.id))
            continue;
        std::fprintf(stderr, "frondel_bench: %s ...\n", qPrintable(info.id));
        const auto caseStart = std::chrono::steady_clock::now();
        // The sides take turns, so that a slow spell of the machine falls on both.
        const bool hasBaseline = !info.baseline.isEmpty();
        const int rounds = quick ? 1 : info.rounds;
        Side ours, base;
        for (int r = 0; r < rounds && !stopRequested(); ++r) {
            const int reps = quick ? 1 : (info.reps + rounds - 1 - r) / rounds;
            merge(ours, runSide(self, info, true, paths, reps), r == 0);
            if (hasBaseline)
                merge(base, runSide(self, info, false, paths, reps), r == 0);
        }

        QString oursText = ours.ok() ? ms(ours.median()) : ours.status;
        QString baseText = !hasBaseline ? QStringLiteral("-")
                           : base.ok()  ? ms(base.median())
                                        : base.status;
        QString ratioText = QStringLiteral("-");
        QString met = QStringLiteral("-");
        if (ours.ok() && (!hasBaseline || base.ok())) {
            bool ok = true;
            if (hasBaseline && base.median() > 0) {
                const double ratio = ours.median() / base.median();
                ratioText = QString::number(ratio, 'f', 2);
                if (info.maxRatio > 0 && ratio > info.maxRatio)
                    ok = false;
            }
            if (info.maxMs > 0 && ours.median() > info.maxMs)
                ok = false;
            if (info.maxPeakMib > 0 && double(ours.peakKib) / 1024 > info.maxPeakMib)
                ok = false;
            met = ok ? QStringLiteral("yes") : QStringLiteral("**no**");
        }
        const QString peak = (ours.ok() ? mib(ours.peakKib) : QStringLiteral("-")) +
                             QStringLiteral(" / ") +
                             (hasBaseline && base.ok() ? mib(base.peakKib) : QStringLiteral("-"));
        table << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                     .arg(info.title, oursText, baseText, ratioText, info.target, peak, met);
        if (ours.ok() && !ours.message.isEmpty())
            extras << QStringLiteral("%1: %2.").arg(info.id, ours.message);
        if (!ours.ok())
            problems << QStringLiteral("%1, ours: %2 (%3)").arg(info.id, ours.status, ours.message);
        if (hasBaseline && !base.ok())
            problems
                << QStringLiteral("%1, baseline: %2 (%3)").arg(info.id, base.status, base.message);
        std::fprintf(
            stderr, "frondel_bench: %s: ours %s [%s], baseline %s [%s] (%.0f s)\n",
            qPrintable(info.id), qPrintable(oursText), qPrintable(samplesText(ours)),
            qPrintable(baseText), qPrintable(samplesText(base)),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - caseStart).count());
    }

    QStringList notes;
    notes << QString() << QStringLiteral("Data: %1.").arg(summary)
          << (quick ? QStringLiteral("Quick run: one repetition per side, no medians.")
                    : QStringLiteral("Medians per side of 9 repetitions for listing and sorting, "
                                     "15 for regrouping and matching, 5 for the organize runs "
                                     "and for lsvMain; ours and the baseline take turns, in 3 "
                                     "rounds for the read-only cases and after every repetition "
                                     "for the organize runs."))
          << QStringLiteral("The read-only cases run one untimed warm-up repetition in every "
                            "round; the organize cases write their data afresh before every "
                            "repetition, untimed, and write it back to disk (syncfs) before the "
                            "clock starts.")
          << QStringLiteral("Page cache warm: every case reads data written moments before; no "
                            "cache was dropped. The heap is settled after every setup, so the "
                            "timed part does not pay for the setup's frees.")
          << QStringLiteral("Each side runs single-threaded in a process of its own, pinned to "
                            "one CPU; peak RSS is that process's high-water mark (for baselines "
                            "that run coreutils, the largest child's when greater).")
          << QStringLiteral("File systems: data on %1, cross-file-system source on %2. "
                            "Machine: %3, %4 CPUs, Qt %5.")
                 .arg(fileSystemType(paths.data), memoryNote, cpuModel())
                 .arg(QThread::idealThreadCount())
                 .arg(QString::fromLatin1(qVersion()));
    notes << extras;
    for (const QString &p : problems)
        notes << QStringLiteral("Not measured: %1.").arg(p);

    if (stopRequested()) {
        std::fprintf(stderr, "frondel_bench: stopped; the data is removed\n");
        return 130;
    }
    const QString text = table.join(u'\n') + notes.join(QStringLiteral("\n\n")) + u'\n';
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
    if (keep)
        std::fprintf(stderr, "frondel_bench: data kept in %s\n", qPrintable(dataDir.path()));
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (valueOf(argc, argv, "--child"))
        return runChild(argc, argv);
    return runParent(argc, argv);
}
