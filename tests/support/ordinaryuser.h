// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// Runs a piece of a test as an ordinary user, where the permission paths that root never
// takes are taken.

#include <QString>

#include <functional>
#include <string>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

// The ordinary user the test runs as: "nobody".
inline uid_t ordinaryUid()
{
    const passwd *pw = getpwnam("nobody");
    return pw ? pw->pw_uid : uid_t(65534);
}
inline gid_t ordinaryGid()
{
    const passwd *pw = getpwnam("nobody");
    return pw ? pw->pw_gid : gid_t(65534);
}

struct OrdinaryRun
{
    bool ran = false; // false: this machine does not allow it (see failure for why)
    QString failure;  // empty when body found nothing wrong
};

// Runs body in a child process that has become "nobody", no groups; body returns what it
// found wrong, or an empty string. Only root can become another user; a test run by an
// ordinary user runs body as it is.
inline OrdinaryRun runAsOrdinaryUser(const std::function<std::string()> &body)
{
    OrdinaryRun run;
    if (geteuid() != 0) {
        run.ran = true;
        run.failure = QString::fromStdString(body());
        return run;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        run.failure = QStringLiteral("no pipe");
        return run;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        run.failure = QStringLiteral("cannot fork");
        return run;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(ordinaryGid(), ordinaryGid(), ordinaryGid()) ||
            setresuid(ordinaryUid(), ordinaryUid(), ordinaryUid()) != 0)
            _exit(77);
        const std::string found = body();
        (void)!write(pipeFds[1], found.data(), found.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string found;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        found.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        run.failure = QStringLiteral("cannot become the user nobody");
        return run;
    }
    run.ran = true;
    run.failure = WIFEXITED(status) && WEXITSTATUS(status) == 0
                      ? QString::fromStdString(found)
                      : QStringLiteral("the child process died");
    return run;
}

} // namespace testing
