// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "dayreading.h"

#include "filerow.h"
#include "picturedate.h"
#include "runmonitor.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Files are handed out in small runs: few enough atomic steps, yet an even share at the end.
constexpr size_t Batch = 32;

} // namespace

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
                days[i] =
                    FileDay(d.date, d.taken ? FileDay::Source::Taken : FileDay::Source::FileTime);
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
    monitor.setPosition(int(rows.size()));
    return days;
}
