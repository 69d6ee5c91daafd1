// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// The disk a test works on: files written and read back by their native paths, a temporary
// tree of the test's own, and file systems mounted in it (a small tmpfs, so that a move
// crosses file systems and a disk can fill up; a disk image formatted for Windows, through
// its FUSE driver). Mounting needs root, a user namespace or FUSE; a test skips cleanly with
// MOUNT_OR_SKIP where it is refused.

#include "filesystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#ifdef Q_OS_LINUX
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstdio>

#include <sys/mount.h>
#include <unistd.h>
#endif

namespace testing {

namespace fs = std::filesystem;

// The native path of a display path, as the program's own paths are made.
inline fs::path native(const QString &display)
{
#ifdef Q_OS_WIN
    return fs::path(display.toStdWString());
#else
    return fs::path(QFile::encodeName(display).toStdString());
#endif
}

// A native path as a test's message shows it.
inline QString shown(const fs::path &p)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(p.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
#endif
}

// Writes content to p, replacing what was there; a write that fails fails the test.
inline void writeFile(const fs::path &p, QByteArrayView content)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    out.close();
    QVERIFY2(out.good(), qPrintable(QStringLiteral("cannot write ") + shown(p)));
}

inline void writeFile(const QString &display, QByteArrayView content)
{
    writeFile(native(display), content);
}

// What a file holds; empty when it cannot be read.
inline std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline QByteArray readBytes(const fs::path &p)
{
    return QByteArray::fromStdString(readFile(p));
}

// Something mounted for a test, unmounted again when it goes.
class Mount
{
public:
    virtual ~Mount() = default;
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    bool mounted() const { return m_mounted; }
    // Why it is not mounted.
    QString error() const { return m_error; }
    // What it is, for the reason a test skips: "a tmpfs", "the disk image".
    virtual QString what() const = 0;
    const fs::path &path() const { return m_at; }

protected:
    explicit Mount(fs::path at) : m_at(std::move(at)) {}

    fs::path m_at;
    bool m_mounted = false;
    QString m_error;
};

// A tmpfs of size bytes ("8m", "256k") at a folder, made when missing.
class Tmpfs : public Mount
{
public:
    Tmpfs(const fs::path &at, const QByteArray &size, const QByteArray &mode = "0755") : Mount(at)
    {
        std::error_code ec;
        fs::create_directories(at, ec);
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + size + ",mode=" + mode;
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = errorText(errno);
#else
        (void)size;
        (void)mode;
        m_error = QStringLiteral("tmpfs is Linux's");
#endif
    }
    ~Tmpfs() override
    {
#ifdef Q_OS_LINUX
        if (m_mounted && ::umount(m_at.c_str()) != 0)
            ::umount2(m_at.c_str(), MNT_DETACH);
#endif
    }

    QString what() const override
    {
        return QStringLiteral("a tmpfs");
    }
};

#ifdef Q_OS_LINUX
// A disk formatted for Windows, made in an image file and mounted through its FUSE driver, as
// a USB stick or SD card is on a Linux desktop. exFAT and NTFS go through a loop device, as
// their drivers want a block device (and name themselves "fuseblk" only then).
class DiskImage : public Mount
{
public:
    enum class Format
    {
        Fat16,
        ExFat,
        Ntfs
    };

    // Makes an image of sizeMiB under folder and mounts it at folder/"disk".
    DiskImage(Format format, const fs::path &folder, int sizeMiB)
        : Mount(folder / "disk"), m_image(folder / "disk.img")
    {
        // An ordinary user mounts through the set-user-ID fusermount3, which opens the device.
        if (access("/dev/fuse", F_OK) != 0) {
            m_error = QStringLiteral("no FUSE device here");
            return;
        }
        std::error_code ec;
        fs::create_directories(m_at, ec);
        {
            FILE *f = fopen(m_image.c_str(), "w");
            if (!f || ftruncate(fileno(f), off_t(sizeMiB) << 20) != 0) {
                m_error = QStringLiteral("cannot make the image file");
                if (f)
                    fclose(f);
                return;
            }
            fclose(f);
        }
        const QString image = QString::fromStdString(m_image.string());
        const QString at = QString::fromStdString(m_at.string());
        switch (format) {
        case Format::Fat16:
            if (run("mkfs.vfat", {"-F", "16", image}) && run("fusefat", {"-o", "rw+", image, at}))
                m_mounted = true;
            break;
        case Format::ExFat:
            if (run("mkfs.exfat", {image}) && attachLoop() && run("mount.exfat-fuse", {m_loop, at}))
                m_mounted = true;
            break;
        case Format::Ntfs:
            if (run("mkntfs", {"-F", "-Q", image}) && attachLoop() && run("ntfs-3g", {m_loop, at}))
                m_mounted = true;
            break;
        }
    }
    ~DiskImage() override
    {
        if (m_mounted && !run("fusermount3", {"-u", QString::fromStdString(m_at.string())}))
            run("fusermount3", {"-u", "-z", QString::fromStdString(m_at.string())});
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
        std::error_code ec;
        fs::remove(m_image, ec);
    }

    QString what() const override { return QStringLiteral("the disk image"); }

private:
    bool attachLoop()
    {
        QString out;
        if (!run("losetup", {"-f", "--show", QString::fromStdString(m_image.string())}, &out))
            return false;
        m_loop = out.trimmed();
        return !m_loop.isEmpty();
    }
    // Runs a tool; false with m_error set when it is missing or fails.
    bool run(const QString &tool, const QStringList &args, QString *out = nullptr)
    {
        const QString exe = QStandardPaths::findExecutable(
            tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin"});
        if (exe.isEmpty()) {
            m_error = tool + QStringLiteral(" is not installed");
            return false;
        }
        QProcess p;
        p.start(exe, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            m_error = tool + QStringLiteral(" failed: ") +
                      QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            return false;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return true;
    }

    fs::path m_image;
    QString m_loop;
};
#endif

// A temporary folder of the test's own, its files and folders named relative to it. What is
// mounted in it is unmounted first; then it is removed with std::filesystem, which, unlike
// QTemporaryDir, removes names that are not valid UTF-8.
class TempTree
{
public:
    TempTree() : m_root(native(m_tmp.path())) {}
    ~TempTree()
    {
        m_mounts.clear();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    bool isValid() const { return m_tmp.isValid(); }
    const fs::path &root() const { return m_root; }
    QString rootText() const { return m_tmp.path(); }
    fs::path path(const fs::path &relative) const { return m_root / relative; }

    // A folder, with its parents.
    fs::path createDir(const fs::path &relative) const
    {
        const fs::path p = path(relative);
        fs::create_directories(p);
        return p;
    }
    // A file holding content, its folder made when missing.
    fs::path createFile(const fs::path &relative, QByteArrayView content = {}) const
    {
        const fs::path p = path(relative);
        fs::create_directories(p.parent_path());
        writeFile(p, content);
        return p;
    }
    std::string read(const fs::path &relative) const { return readFile(path(relative)); }

    // A tmpfs at relative, unmounted before the tree goes; see mounted().
    Tmpfs &mountTmpfs(const fs::path &relative, const QByteArray &size,
                      const QByteArray &mode = "0755")
    {
        return keep(std::make_unique<Tmpfs>(path(relative), size, mode));
    }
#ifdef Q_OS_LINUX
    // A disk image made in relative and mounted at relative/"disk".
    DiskImage &mountImage(DiskImage::Format format, const fs::path &relative, int sizeMiB)
    {
        return keep(std::make_unique<DiskImage>(format, createDir(relative), sizeMiB));
    }
#endif

private:
    template <typename T> T &keep(std::unique_ptr<T> mount)
    {
        T &kept = *mount;
        m_mounts.push_back(std::move(mount));
        return kept;
    }

    QTemporaryDir m_tmp;
    fs::path m_root;
    std::vector<std::unique_ptr<Mount>> m_mounts;
};

} // namespace testing

// Skips the test, with the reason, where the mount could not be made.
#define MOUNT_OR_SKIP(mount)                                                                       \
    do {                                                                                           \
        if (!(mount).mounted())                                                                    \
            QSKIP(qPrintable(QStringLiteral("cannot mount ") + (mount).what() +                    \
                             QStringLiteral(" here: ") + (mount).error()));                        \
    } while (false)
