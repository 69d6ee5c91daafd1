// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "harness.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The chunks that a setup frees are merged and sorted into their bins by glibc at the next
// large request, which would fall into the timed part: one such request here does it first (a
// size no freed chunk is likely to fit exactly, so that every one of them is sorted). The
// block is freed only after the timed part, since freeing it at once can make glibc give the
// top of the heap back, and the timed part would then pay for fresh pages instead.
void *settleHeap()
{
    static void *volatile block; // through a volatile, or the compiler drops the request
    block = std::malloc((1 << 16) + 48);
    return block;
}

// With FRONDEL_BENCH_PERF_CTL and FRONDEL_BENCH_PERF_ACK naming the FIFOs of
// "perf record -D -1 --control fifo:CTL,ACK", perf records the timed parts only.
class PerfControl
{
public:
    PerfControl()
    {
        const char *ctl = std::getenv("FRONDEL_BENCH_PERF_CTL");
        const char *ack = std::getenv("FRONDEL_BENCH_PERF_ACK");
        if (ctl && ack) {
            m_ctl = open(ctl, O_WRONLY | O_CLOEXEC);
            m_ack = open(ack, O_RDONLY | O_CLOEXEC);
        }
    }
    ~PerfControl()
    {
        if (m_ctl >= 0)
            close(m_ctl);
        if (m_ack >= 0)
            close(m_ack);
    }
    void send(const char *command)
    {
        if (m_ctl < 0 || m_ack < 0)
            return;
        if (write(m_ctl, command, std::strlen(command)) < 0)
            return;
        char reply[16];
        if (read(m_ack, reply, sizeof reply) < 0)
            return;
    }

private:
    int m_ctl = -1;
    int m_ack = -1;
};

PerfControl &perfControl()
{
    static PerfControl p;
    return p;
}

} // namespace

void flushFileSystem(const std::filesystem::path &p)
{
    const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    syncfs(fd);
    close(fd);
}

std::vector<double> measure(int reps, bool warmUp, const std::function<void()> &setup,
                            const std::function<void()> &run)
{
    std::vector<double> samples;
    const int total = reps + (warmUp ? 1 : 0);
    for (int r = 0; r < total; ++r) {
        if (setup)
            setup();
        void *settled = settleHeap();
        perfControl().send("enable\n");
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        perfControl().send("disable\n");
        std::free(settled);
        if (warmUp && r == 0)
            continue;
        samples.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return samples;
}

double median(std::vector<double> samples)
{
    return quantile(std::move(samples), 0.5);
}

double quantile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const double at = std::clamp(q, 0.0, 1.0) * double(samples.size() - 1);
    const size_t below = size_t(at);
    if (below + 1 >= samples.size())
        return samples.back();
    return samples[below] + (at - double(below)) * (samples[below + 1] - samples[below]);
}

Spread spreadOf(const std::vector<double> &samples)
{
    if (samples.empty())
        return {};
    return {quantile(samples, 0.5), quantile(samples, 0.25), quantile(samples, 0.75),
            samples.size()};
}

namespace {

// A figure in KiB from /proc/self/status ("VmHWM:", "VmRSS:").
long statusKib(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

long peakRssKib()
{
    return statusKib("VmHWM:");
}

long currentRssKib()
{
    return statusKib("VmRSS:");
}

namespace {

// Idle time of every CPU so far, from /proc/stat, by CPU number.
std::vector<long long> idleTimes()
{
    std::vector<long long> idle;
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return idle;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        const int cpu = fields.value(0).mid(3).toInt();
        if (cpu >= int(idle.size()))
            idle.resize(size_t(cpu) + 1, -1);
        // idle and iowait
        idle[size_t(cpu)] = fields.value(4).toLongLong() + fields.value(5).toLongLong();
    }
    return idle;
}

} // namespace

void pinToOneCpu()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    // The CPU that was idlest over a short look, so that a busy neighbour does not share it.
    const std::vector<long long> before = idleTimes();
    usleep(100000);
    const std::vector<long long> after = idleTimes();
    int best = sched_getcpu();
    long long bestIdle = -1;
    for (size_t cpu = 0; cpu < after.size() && cpu < before.size(); ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || before[cpu] < 0)
            continue;
        if (after[cpu] - before[cpu] > bestIdle) {
            bestIdle = after[cpu] - before[cpu];
            best = int(cpu);
        }
    }
    if (best < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(best, &set);
    sched_setaffinity(0, sizeof set, &set);
}

namespace {

volatile sig_atomic_t g_stop = 0;
volatile pid_t g_child = -1;

void onStopSignal(int sig)
{
    g_stop = 1;
    if (g_child > 0)
        kill(g_child, sig);
}

// Starts argv with stdout on outFd (or /dev/null when outFd < 0); returns the pid or -1.
pid_t spawn(const std::vector<std::string> &argv, int outFd, int closeFd)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (closeFd >= 0)
        posix_spawn_file_actions_addclose(&actions, closeFd);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    g_child = pid;
    return pid;
}

// Reads a pipe to its end, handing each chunk to take; stops early on a read error.
template <typename Take> void readAll(int fd, Take take)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        take(buf, size_t(n));
    }
}

int waitFor(pid_t pid)
{
    int status = 0;
    int rc;
    while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    g_child = -1;
    return rc >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string> &argv, bool captureOutput)
{
    ProcessResult result;
    int fds[2] = {-1, -1};
    if (captureOutput && pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = spawn(argv, captureOutput ? fds[1] : -1, captureOutput ? fds[0] : -1);
    if (captureOutput)
        close(fds[1]);
    if (pid < 0) {
        if (captureOutput)
            close(fds[0]);
        return result;
    }
    if (captureOutput) {
        readAll(fds[0], [&](const char *data, size_t n) { result.output.append(data, n); });
        close(fds[0]);
    }
    result.exitCode = waitFor(pid);
    return result;
}

long countOutputLines(const std::vector<std::string> &argv, int *exitCode)
{
    *exitCode = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = spawn(argv, fds[1], fds[0]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    long lines = 0;
    readAll(fds[0], [&](const char *data, size_t n) { lines += std::count(data, data + n, '\n'); });
    close(fds[0]);
    *exitCode = waitFor(pid);
    return lines;
}

void stopOnSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

bool stopRequested()
{
    return g_stop != 0;
}

QString fileSystemType(const std::filesystem::path &p)
{
    // Names of the kinds a benchmark machine is likely to have; others show as a number.
    struct statfs s;
    if (statfs(p.c_str(), &s) != 0)
        return QStringLiteral("?");
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53:
        return QStringLiteral("ext4");
    case 0x01021994:
        return QStringLiteral("tmpfs");
    case 0x58465342:
        return QStringLiteral("xfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x794C7630:
        return QStringLiteral("overlayfs");
    case 0x6969:
        return QStringLiteral("nfs");
    default:
        return QStringLiteral("0x%1").arg(static_cast<unsigned long>(s.f_type), 0, 16);
    }
}

bool isTmpfs(const std::filesystem::path &p)
{
    struct statfs s;
    return statfs(p.c_str(), &s) == 0 && static_cast<unsigned long>(s.f_type) == 0x01021994;
}

bool onDifferentDevices(const std::filesystem::path &a, const std::filesystem::path &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}
