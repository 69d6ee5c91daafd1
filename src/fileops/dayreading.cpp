// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "dayreading.h"

#include "filerow.h"
#include "picturedate.h"
#include "runmonitor.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Files are handed out in small runs: few enough atomic steps, yet an even share at the end.
constexpr size_t Batch = 32;

bool isSidecar(const QString &name)
{
    return name.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive);
}

FileDay::Source sourceOf(PictureDate::Source s, bool sidecar)
{
    switch (s) {
    case PictureDate::Exif:
        return FileDay::Source::Taken;
    case PictureDate::Xmp:
        return sidecar ? FileDay::Source::Sidecar : FileDay::Source::Xmp;
    case PictureDate::Iptc:
        return FileDay::Source::Iptc;
    case PictureDate::QuickTimeLocal:
        return FileDay::Source::QuickTimeLocal;
    case PictureDate::QuickTime:
        return FileDay::Source::QuickTime;
    case PictureDate::Riff:
        return FileDay::Source::Riff;
    case PictureDate::Avchd:
        return FileDay::Source::Avchd;
    case PictureDate::FileTime:
        return FileDay::Source::FileTime;
    case PictureDate::None:
        break;
    }
    return FileDay::Source::None;
}

// Which day of a pair wins: the file's own record before another's, a picture's before a
// movie's, a sidecar's last of the dates that were written, the file time never.
int strength(FileDay::Source s)
{
    switch (s) {
    case FileDay::Source::Taken:
        return 0;
    case FileDay::Source::Xmp:
        return 1;
    case FileDay::Source::Iptc:
        return 2;
    case FileDay::Source::QuickTimeLocal:
        return 3;
    case FileDay::Source::Avchd:
        return 4;
    case FileDay::Source::Riff:
        return 5;
    case FileDay::Source::QuickTime:
        return 6;
    case FileDay::Source::Sidecar:
        return 7;
    case FileDay::Source::FileTime:
    case FileDay::Source::None:
        break;
    }
    return 100;
}

// The name a file shares with its pair: without its extension, and a sidecar's without both
// (IMG_1.CR2.xmp and IMG_1.xmp go with IMG_1.CR2). Empty for a name without an extension.
QString pairName(const QString &fileName)
{
    QStringView name(fileName);
    if (isSidecar(fileName))
        name.chop(4);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return isSidecar(fileName) ? name.toString().toLower() : QString();
    return name.left(dot).toString().toLower();
}

} // namespace

void shareDaysInPairs(const std::vector<FileRow> &rows, std::vector<FileDay> &days)
{
    // The strongest day of each name, then every weaker one of that name replaced by it.
    QHash<QString, size_t> best;
    std::vector<QString> names(rows.size());
    for (size_t i = 0; i < rows.size() && i < days.size(); ++i) {
        names[i] = pairName(rows[i].fileName);
        if (names[i].isEmpty() || !days[i].isTaken())
            continue;
        const auto it = best.find(names[i]);
        if (it == best.end())
            best.insert(names[i], i);
        else if (strength(days[i].source()) < strength(days[it.value()].source()))
            it.value() = i;
    }
    if (best.isEmpty())
        return;
    for (size_t i = 0; i < rows.size() && i < days.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        const auto it = best.constFind(names[i]);
        if (it == best.constEnd() || it.value() == i)
            continue;
        const FileDay winner = days[it.value()];
        if (strength(winner.source()) < strength(days[i].source()))
            days[i] = FileDay(winner.date(), winner.source(), true);
    }
}

std::vector<FileDay> readDays(const std::filesystem::path &folder, const std::vector<FileRow> &rows,
                              RunMonitor &monitor, int threads)
{
    std::vector<FileDay> days(rows.size());
    monitor.setTotal(int(rows.size()));
    if (threads <= 0)
        threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = int(std::min<size_t>(size_t(threads), rows.size() / Batch + 1));

    std::atomic<size_t> next{0};
    std::atomic<int> read{0};
    const auto work = [&] {
        while (!monitor.cancelRequested()) {
            const size_t from = next.fetch_add(Batch, std::memory_order_relaxed);
            if (from >= rows.size())
                return;
            const size_t to = std::min(from + Batch, rows.size());
            for (size_t i = from; i < to && !monitor.cancelRequested(); ++i) {
                const PictureDate d = readPictureDate(folder / rows[i].nativeName);
                days[i] = FileDay(d.date, sourceOf(d.source, isSidecar(rows[i].fileName)));
                monitor.setPosition(read.fetch_add(1, std::memory_order_relaxed) + 1);
            }
        }
    };
    std::vector<std::jthread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    pool.clear(); // joins
    if (monitor.cancelRequested())
        return {};
    shareDaysInPairs(rows, days);
    monitor.setPosition(int(rows.size()));
    return days;
}
