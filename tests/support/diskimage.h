// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// A disk formatted for Windows, made in an image file and mounted through its FUSE driver, as
// a USB stick or SD card is on a Linux desktop. exFAT and NTFS go through a loop device, as
// their drivers want a block device (and name themselves "fuseblk" only then).

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <system_error>

#include <cstdio>

#include <unistd.h>

namespace testing {

class DiskImage
{
public:
    enum class Format
    {
        Fat16,
        ExFat,
        Ntfs
    };

    // Makes an image of sizeMiB under folder and mounts it at folder/"disk".
    DiskImage(Format format, const std::filesystem::path &folder, int sizeMiB)
        : m_image(folder / "disk.img"), m_mountPoint(folder / "disk")
    {
        // An ordinary user mounts through the set-user-ID fusermount3, which opens the device.
        if (access("/dev/fuse", F_OK) != 0) {
            m_error = QStringLiteral("no FUSE device here");
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(m_mountPoint, ec);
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
        const QString at = QString::fromStdString(m_mountPoint.string());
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
    ~DiskImage()
    {
        if (m_mounted && !run("fusermount3", {"-u", QString::fromStdString(m_mountPoint.string())}))
            run("fusermount3", {"-u", "-z", QString::fromStdString(m_mountPoint.string())});
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
        std::error_code ec;
        std::filesystem::remove(m_image, ec);
    }
    DiskImage(const DiskImage &) = delete;
    DiskImage &operator=(const DiskImage &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    const std::filesystem::path &path() const { return m_mountPoint; }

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

    std::filesystem::path m_image;
    std::filesystem::path m_mountPoint;
    QString m_loop;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testing
