// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// A small tmpfs of a test's own, so that a move crosses file systems and a disk can fill up.
// Mounting needs root (or a user namespace); tests skip cleanly where it is refused.

#include "filesystem.h"

#include <QByteArray>
#include <QString>

#include <filesystem>

#include <cerrno>
#include <sys/mount.h>

namespace testing {

class Tmpfs
{
public:
    Tmpfs(const std::filesystem::path &at, const QByteArray &size, const QByteArray &mode = "0755")
        : m_at(at)
    {
        std::filesystem::create_directories(at);
        const QByteArray options = "size=" + size + ",mode=" + mode;
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = errorText(errno);
    }
    ~Tmpfs()
    {
        if (m_mounted && umount(m_at.c_str()) != 0)
            umount2(m_at.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    const std::filesystem::path &path() const { return m_at; }

private:
    std::filesystem::path m_at;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testing

#define MOUNT_OR_SKIP(tmpfs)                                                                       \
    do {                                                                                           \
        if (!(tmpfs).mounted())                                                                    \
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + (tmpfs).error()));    \
    } while (false)
