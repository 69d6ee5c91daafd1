// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// Disks that stop answering in the middle of a run, as a network share whose server hangs or
// a USB stick whose driver does: the processes that serve a FUSE disk stopped with SIGSTOP,
// then let go on or killed (the calls that waited for them then fail). Two such disks: a FUSE
// driver's daemon (fusefat on an image, see disk.h), and sshfs served by an sshd of the
// test's own (its own host key, client key and port on 127.0.0.1; the machine's ssh
// configuration is never read). Linux only.

#include "disk.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing {

namespace stalling {

inline QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(
        name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"});
}

// Runs a tool to its end; false with why set when it is missing or fails.
inline bool run(const QString &name, const QStringList &args, QString *why = nullptr)
{
    const QString exe = tool(name);
    if (exe.isEmpty()) {
        if (why)
            *why = name + QStringLiteral(" is not installed");
        return false;
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why)
            *why = name + QStringLiteral(" failed: ") +
                   QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

// The words of a process's command line; empty when it is gone.
inline std::vector<std::string> commandLine(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::string word;
    for (const char c : all) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

inline pid_t parentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
        return 0;
    return pid_t(ppid);
}

inline std::vector<pid_t> processes()
{
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit))
            pids.push_back(pid_t(std::stoi(name)));
    }
    return pids;
}

// The processes below pid, however deep.
inline std::vector<pid_t> descendantsOf(pid_t pid)
{
    std::vector<pid_t> found;
    for (const pid_t p : processes()) {
        for (pid_t up = parentOf(p); up > 1; up = parentOf(up)) {
            if (up == pid) {
                found.push_back(p);
                break;
            }
        }
    }
    return found;
}

// The processes whose command is named name (its last part) and whose command line holds
// word.
inline std::vector<pid_t> processesOf(const std::string &name, const std::string &word)
{
    std::vector<pid_t> found;
    for (const pid_t p : processes()) {
        const std::vector<std::string> words = commandLine(p);
        if (words.empty() || std::filesystem::path(words[0]).filename() != name)
            continue;
        if (std::find(words.begin(), words.end(), word) != words.end())
            found.push_back(p);
    }
    return found;
}

} // namespace stalling

// The server of a disk, stopped and let go on or killed at the test's word; whatever the end
// of the test, a server left stopped is killed when this goes (before its mount is taken
// away: a stopped FUSE daemon would hold the unmount, and the machine, for good).
class StoppedServer
{
public:
    StoppedServer() = default;
    explicit StoppedServer(std::vector<pid_t> pids) : m_pids(std::move(pids)) {}
    StoppedServer(const StoppedServer &) = delete;
    StoppedServer &operator=(const StoppedServer &) = delete;
    ~StoppedServer()
    {
        if (m_stopped)
            kill();
    }

    void setProcesses(std::vector<pid_t> pids) { m_pids = std::move(pids); }
    bool found() const { return !m_pids.empty(); }
    void stop()
    {
        m_stopped = true;
        signalAll(SIGSTOP);
    }
    void resume()
    {
        signalAll(SIGCONT);
        m_stopped = false;
    }
    // Killed: the calls waiting for it fail (ENOTCONN, ECONNABORTED, EIO).
    void kill()
    {
        signalAll(SIGKILL);
        signalAll(SIGCONT);
        m_stopped = false;
        // Gone from the table once reaped by their parents; a moment is enough.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

private:
    void signalAll(int sig)
    {
        for (const pid_t p : m_pids)
            ::kill(p, sig);
    }

    std::vector<pid_t> m_pids;
    bool m_stopped = false;
};

// The daemon serving a FUSE disk image mounted by DiskImage (found by its image file).
inline std::vector<pid_t> daemonOf(const DiskImage &disk, const std::string &driver)
{
    return stalling::processesOf(driver, (disk.path().parent_path() / "disk.img").string());
}

// A folder of this machine served over ssh by an sshd of the test's own and mounted with sshfs
// at a folder, as a network share is. server() gives the processes that serve the mounted
// connection (not the sshd that listens, so that the disk can be mounted again).
class SshfsDisk : public Mount
{
public:
    SshfsDisk(const fs::path &at, const fs::path &served, const fs::path &keys)
        : Mount(at), m_served(served), m_keys(keys)
    {
        if (access("/dev/fuse", F_OK) != 0) {
            m_error = QStringLiteral("no FUSE device here");
            return;
        }
        for (const char *t : {"sshd", "ssh-keygen", "sshfs", "fusermount3"}) {
            if (stalling::tool(QString::fromLatin1(t)).isEmpty()) {
                m_error = QString::fromLatin1(t) + QStringLiteral(" is not installed");
                return;
            }
        }
        std::error_code ec;
        fs::create_directories(m_at, ec);
        fs::create_directories(m_keys, ec);
        if (!startServer())
            return;
        mount();
    }
    ~SshfsDisk() override
    {
        unmount();
        if (m_sshd.state() != QProcess::NotRunning) {
            for (const pid_t p : stalling::descendantsOf(pid_t(m_sshd.processId())))
                ::kill(p, SIGKILL);
            m_sshd.kill();
            m_sshd.waitForFinished(5000);
        }
    }

    QString what() const override { return QStringLiteral("an sshfs disk"); }

    std::vector<pid_t> server() const
    {
        if (m_sshd.state() == QProcess::NotRunning)
            return {};
        return stalling::descendantsOf(pid_t(m_sshd.processId()));
    }

    // Taken away, lazily where its server is gone, and mounted again over a new connection.
    bool remount()
    {
        unmount();
        return mount();
    }

private:
    bool startServer()
    {
        const QString keys = QString::fromStdString(m_keys.string());
        for (const char *key : {"host", "client"}) {
            if (!stalling::run(
                    "ssh-keygen",
                    {"-q", "-t", "ed25519", "-N", "", "-f", keys + u'/' + QLatin1String(key)},
                    &m_error))
                return false;
        }
        std::error_code ec;
        fs::copy_file(m_keys / "client.pub", m_keys / "authorized_keys",
                      fs::copy_options::overwrite_existing, ec);
        // sshd started by root wants its privilege separation folder (the system's service
        // makes it at boot; a machine that never ran sshd has none).
        if (geteuid() == 0)
            ::mkdir("/run/sshd", 0755);
        m_port = freePort();
        if (m_port == 0) {
            m_error = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        const fs::path config = m_keys / "sshd_config";
        std::ofstream(config) << "Port " << m_port << "\nListenAddress 127.0.0.1\n"
                              << "HostKey " << (m_keys / "host").string() << "\n"
                              << "AuthorizedKeysFile " << (m_keys / "authorized_keys").string()
                              << "\nPidFile " << (m_keys / "sshd.pid").string() << "\n"
                              << "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                              << "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                              << "PermitRootLogin prohibit-password\n"
                              << "Subsystem sftp " << sftpServer() << "\nLogLevel ERROR\n";
        // Its log (a probe below is one) is of no interest.
        m_sshd.setStandardErrorFile(QProcess::nullDevice());
        m_sshd.start(stalling::tool(QStringLiteral("sshd")),
                     {"-D", "-e", "-f", QString::fromStdString(config.string())});
        if (!m_sshd.waitForStarted(5000)) {
            m_error = QStringLiteral("sshd did not start");
            return false;
        }
        // Listening once a connection is taken.
        for (int i = 0; i < 100; ++i) {
            if (m_sshd.state() == QProcess::NotRunning)
                break;
            if (accepts(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_error = QStringLiteral("sshd did not listen on port %1").arg(m_port);
        return false;
    }

    bool mount()
    {
        const passwd *me = getpwuid(getuid());
        const QString user = me ? QString::fromLocal8Bit(me->pw_name) : QStringLiteral("root");
        const QString key = QString::fromStdString((m_keys / "client").string());
        const QStringList args = {
            user + QStringLiteral("@127.0.0.1:") + QString::fromStdString(m_served.string()),
            QString::fromStdString(m_at.string()), "-p", QString::number(m_port),
            // The machine's and the user's ssh configuration are left alone.
            "-F", "/dev/null", "-o", "IdentityFile=" + key, "-o", "IdentitiesOnly=yes", "-o",
            "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
            "-o", "LogLevel=ERROR", "-o", "dir_cache=no"};
        m_mounted = stalling::run("sshfs", args, &m_error);
        return m_mounted;
    }

    void unmount()
    {
        if (!m_mounted)
            return;
        const QString at = QString::fromStdString(m_at.string());
        if (!stalling::run("fusermount3", {"-u", at}))
            stalling::run("fusermount3", {"-u", "-z", at});
        m_mounted = false;
    }

    static std::string sftpServer()
    {
        for (const char *p : {"/usr/lib/openssh/sftp-server", "/usr/libexec/openssh/sftp-server",
                              "/usr/lib/ssh/sftp-server"}) {
            if (access(p, X_OK) == 0)
                return p;
        }
        return "internal-sftp";
    }

    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return 0;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    static bool accepts(int port)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return false;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(port));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    fs::path m_served;
    fs::path m_keys;
    int m_port = 0;
    QProcess m_sshd;
};

} // namespace testing

// Skips the test, with the reason, where the disk's server could not be found to be stopped.
#define SERVER_OR_SKIP(server, what)                                                               \
    do {                                                                                           \
        if (!(server).found())                                                                     \
            QSKIP(qPrintable(QStringLiteral("cannot find the process serving ") + (what)));        \
    } while (false)
