// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "datecases.h"

#include "fixtures.h"
#include "harness.h"

#include "dayreading.h"
#include "filelist.h"
#include "frmlist.h"
#include "nativepath.h"
#include "runmonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A camera's file: its EXIF segment with a thumbnail, then pixels that nobody reads (a hole,
// so that many of them fit on the disk).
constexpr off_t PictureSize = 4 << 20;
// Far below PictureSize, so one read per file can be filled completely; readHeadsBaseline() relies
// on this when it compares the byte total with rows times this figure.
constexpr size_t FloorBytes = 64 << 10;

// One folder per file count, so sets of different sizes lie side by side and each is reused by
// later processes.
fs::path picturesDir(const BenchPaths &p)
{
    return p.data / ("pictures-" + std::to_string(p.files));
}

// The head of one picture, written by exiftool once: a date, a camera, a thumbnail.
QByteArray pictureHead(const fs::path &scratch)
{
    fs::create_directories(scratch);
    const std::string big = (scratch / "big.jpg").native(),
                      thumb = (scratch / "thumb.jpg").native();
    // A tool that cannot be started gives a non-zero exit code as well, so a missing program ends
    // the side here just like a failed conversion.
    check(runProcess({"convert", "-size", "640x480", "plasma:", "-quality", "85", big}, false)
                  .exitCode == 0,
          QStringLiteral("convert failed"));
    check(runProcess({"convert", big, "-resize", "160x120", thumb}, false).exitCode == 0,
          QStringLiteral("convert failed"));
    // All three date tags get the same text, so pictures() can find each of them by one search and
    // whichever of them a reader prefers gives the same day.
    check(
        runProcess({"exiftool", "-q", "-overwrite_original", "-Make=Frondel", "-Model=Bench camera",
                    "-DateTimeOriginal=2024:05:01 10:00:00", "-CreateDate=2024:05:01 10:00:00",
                    "-ModifyDate=2024:05:01 10:00:00", "-ThumbnailImage<=" + thumb, big},
                   false)
                .exitCode == 0,
        QStringLiteral("exiftool failed"));
    QFile f(QString::fromStdString(big));
    check(f.open(QIODevice::ReadOnly), QStringLiteral("no picture"));
    return f.readAll();
}

// The pictures of a size, written once and kept for both sides: a day per 500 files.
std::vector<FileRow> pictures(const BenchPaths &p)
{
    const fs::path dir = picturesDir(p);
    // The rows come from the index alone, without listing the folder, so they are the same whether
    // the pictures already exist or are about to be written.
    std::vector<FileRow> rows(p.files);
    for (size_t i = 0; i < p.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%07zu.JPG", i);
        rows[i].nativeName = name;
        rows[i].fileName = QString::fromLatin1(name);
    }
    // The marker is written last. A folder without it is left over from an interrupted build and
    // is removed and made again from the start.
    if (fs::exists(dir / ".complete"))
        return rows;
    fs::remove_all(dir);
    fs::create_directories(dir);
    QByteArray head = pictureHead(p.data / "picture-scratch");
    // Offsets of every date text in the raw bytes. Overwriting digits in place keeps all lengths,
    // so the offsets inside the EXIF segment stay valid for every file.
    std::vector<qsizetype> dates;
    for (qsizetype at = head.indexOf("2024:05:01"); at >= 0;
         at = head.indexOf("2024:05:01", at + 1))
        dates.push_back(at);
    check(!dates.empty(), QStringLiteral("no date in the picture"));
    for (size_t i = 0; i < p.files; ++i) {
        char day[3];
        // File 1000 gives 1 + 2 % 28 = 3, written "03"; file 14000 gives 1 + 28 % 28 = 1, so the
        // days start over. Two digits and the terminator fill the buffer exactly.
        std::snprintf(day, sizeof day, "%02zu", 1 + (i / 500) % 28);
        for (qsizetype at : dates) {
            // The day follows the eight characters of "2024:05:". The same buffer serves all
            // files, since each one overwrites both digits of the one before.
            head[at + 8] = day[0];
            head[at + 9] = day[1];
        }
        const fs::path file = dir / rows[i].nativeName;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(fd >= 0, QStringLiteral("cannot write a picture"));
        // The truncation extends the file to its full size without writing the rest. A short write
        // counts as a failure, and the descriptor is closed before the check can throw.
        const bool ok = ::write(fd, head.constData(), size_t(head.size())) == head.size() &&
                        ::ftruncate(fd, PictureSize) == 0;
        ::close(fd);
        check(ok, QStringLiteral("cannot write a picture"));
    }
    fs::remove_all(p.data / "picture-scratch");
    // Written back before the marker is made, and so that the writing does not run on into a timed
    // part.
    flushFileSystem(dir);
    std::ofstream(dir / ".complete").put('\n');
    return rows;
}

// Looks at every 997th file, a step that lands at changing places within the blocks of 500. The
// expected day repeats the formula in pictures(), so the two must change together: file 997 is 1 +
// 1, the 2nd of May.
void checkDays(const std::vector<FileDay> &days, size_t files)
{
    check(days.size() == files, QStringLiteral("%1 days").arg(days.size()));
    for (size_t i = 0; i < files; i += 997)
        check(days[i].source() == FileDay::Source::Taken &&
                  days[i].date() == QDate(2024, 5, int(1 + (i / 500) % 28)),
              QStringLiteral("wrong day for file %1").arg(i));
}

// exiftool on the same files, the tool most people would reach for: run once per data set
// (every repetition of ours is a process of its own), its time kept beside the pictures.
double exiftoolMs(const fs::path &dir, size_t files)
{
    QFile kept(QString::fromStdString((dir / ".exiftool-ms").native()));
    if (kept.open(QIODevice::ReadOnly))
        return kept.readAll().toDouble();
    QElapsedTimer t;
    t.start();
    const ProcessResult r = runProcess(
        {"exiftool", "-fast2", "-DateTimeOriginal", "-q", "-s3", "-ext", "JPG", dir.native()},
        true);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // With -s3 and -q only the bare values are printed, one per line, so the newlines count the
    // dates found.
    const auto lines = std::count(r.output.begin(), r.output.end(), '\n');
    check(r.exitCode == 0 && size_t(lines) == files,
          QStringLiteral("exiftool read %1 dates").arg(lines));
    // Reached only after the check, so the time of a failed run is never kept. If it cannot be
    // saved, the next process simply measures again.
    if (kept.open(QIODevice::WriteOnly))
        kept.write(QByteArray::number(ms));
    return ms;
}

// The length of a picture's EXIF segment, in KiB.
int exifKib(const fs::path &file)
{
    QFile f(QString::fromStdString(file.native()));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(8192);
    const qsizetype at = head.indexOf("Exif");
    // The segment's length stands in the two bytes before "Exif", high byte first, after a
    // two-byte marker; hence at least 4 bytes must precede it. Adding 512 rounds to the nearest
    // KiB: 5700 gives 6212 / 1024 = 6. Without a segment the result is 0.
    return at >= 4 ? ((uchar(head[at - 2]) << 8 | uchar(head[at - 1])) + 512) / 1024 : 0;
}

// note: where the exiftool comparison goes; null for none.
std::vector<double> readDaysOurs(const BenchPaths &p, int reps, QString *note)
{
    const std::vector<FileRow> rows = pictures(p);
    const fs::path dir = picturesDir(p);
    std::vector<FileDay> days;
    // The extra warm-up run fills the page cache and is not counted. Clearing in the setup keeps
    // the release of the previous result out of the timed part.
    const auto samples = measure(
        reps, true, [&] { days.clear(); },
        [&] {
            RunMonitor monitor;
            days = readDays(dir, rows, monitor);
        });
    checkDays(days, rows.size());

    if (note) {
        const double exiftool = exiftoolMs(dir, rows.size());
        *note = QStringLiteral("exiftool -fast2 -DateTimeOriginal on the same files: %1 s, %2 "
                               "times ours; one day per 500 files, each file 4 MB with a %3 KB "
                               "EXIF segment")
                    .arg(exiftool / 1000, 0, 'f', 2)
                    .arg(exiftool / median(samples), 0, 'f', 0)
                    .arg(exifKib(dir / rows[0].nativeName));
    }
    return samples;
}

// The floor: the first 64 KiB of every file, read and dropped.
std::vector<double> readHeadsBaseline(const BenchPaths &p, int reps)
{
    const std::vector<FileRow> rows = pictures(p);
    const fs::path dir = picturesDir(p);
    std::vector<char> buffer(FloorBytes);
    size_t total = 0;
    const auto samples = measure(
        reps, true, [&] { total = 0; },
        [&] {
            for (const FileRow &row : rows) {
                const int fd = ::open((dir / row.nativeName).c_str(), O_RDONLY | O_CLOEXEC);
                // A file that fails to open adds nothing to the total, so the check after the runs
                // catches it without a throw inside the timed loop.
                if (fd < 0)
                    continue;
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                total += n > 0 ? size_t(n) : 0;
                ::close(fd);
            }
        });
    check(total == rows.size() * FloorBytes, QStringLiteral("short reads"));
    return samples;
}

// The window: "Source" on the pictures in "num", then the date button; the whole click is
// timed, and the longest gap between two delivered events goes into the note.
std::vector<double> readDaysWindow(const BenchPaths &p, int reps, QString *note)
{
    pictures(p);
    struct Window
    {
        // The window holds pointers to the shell and the sink, so they are declared before it:
        // members are destroyed in reverse order and the window goes first.
        NullShell shell;
        RecordingSink sink;
        frmlist w{&shell, &sink};
    };
    std::unique_ptr<Window> win;
    EventGaps gaps;
    std::vector<double> longest;
    // No warm-up here, so every run's longest gap belongs to a counted sample.
    const auto samples = measure(
        reps, false,
        [&] {
            // The old window is gone before the new one is built, so its destruction is not timed
            // and two never exist together.
            win.reset();
            win = std::make_unique<Window>();
            win->w.show();
            pointFileBrowser(win->w, displayName(picturesDir(p)));
            win->w.tbrMain_ButtonClick(win->w.mainButton(1));
            QCoreApplication::processEvents();
            check(win->w.files().count() == int(p.files), QStringLiteral("rows"));
        },
        [&] {
            qApp->installEventFilter(&gaps);
            // Without this the first gap would reach back to the last event of the previous
            // repetition and take in the whole setup.
            gaps.reset();
            win->w.tbrCut_ButtonClick(QStringLiteral("date"));
            qApp->removeEventFilter(&gaps);
            longest.push_back(gaps.longestMs());
        });
    // Looks at the window of the last repetition, which is still open; its first row is file 0,
    // dated the 1st.
    check(win->w.files().CutMode() == FileList::ModeDate &&
              win->w.files().row(0).group == QStringLiteral("2024-05-01"),
          QStringLiteral("not grouped by day"));
    checkNoMessages(win->sink);
    *note = QStringLiteral("longest gap between two delivered events while the days are read "
                           "%1 ms (median of the runs' longest; target <= 50 ms)")
                .arg(median(longest), 0, 'f', 1);
    return samples;
}

void datesSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    r.samples = ours ? readDaysOurs(paths, reps, &r.note) : readHeadsBaseline(paths, reps);
}

void datesWindowSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    // The baseline passes no note, which also spares it the exiftool run.
    r.samples = ours ? readDaysWindow(paths, reps, &r.note) : readDaysOurs(paths, reps, nullptr);
}

} // namespace

const std::vector<CaseInfo> &dateCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("dates"), .run = datesSide,
         .title = QStringLiteral("read the days of {files} JPEGs (EXIF, warm cache)"),
         .baseline = QStringLiteral("the first 64 KiB of each file read, one thread"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 5, .rounds = 5, .everySize = true},
        {.id = QStringLiteral("dates-window"), .run = datesWindowSide,
         .title = QStringLiteral("\"date\" button in the window: {files} JPEGs listed, days read "
                                 "with the progress strip"),
         .baseline = QStringLiteral("the engine alone: the \"dates\" case's reading"),
         .limits = {.maxRatio = 1.5}, .atMillion = {},
         .reps = 5, .rounds = 5, .gui = true, .everySize = true},
    };
    // clang-format on
    return cases;
}
