// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// GIO names struct members "signals", which Qt defines as a keyword macro: GIO comes first.
#include <gio/gio.h>

#include "verifiedtrash.h"

#include "filesystem.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A trash folder GIO may choose for a file, and where the entry for it will be made.
struct TrashPlace
{
    fs::path dir;    // holds "files" and "info"
    fs::path topdir; // the volume's top folder for a volume's own trash; empty for the home one
    std::string entryName; // the name GIO will give the entry there (see uniqueName)
};

// GIO's name for the id-th entry of one base name: "a.jpg", "a.2.jpg", "a.3.jpg", ...
std::string uniqueName(const std::string &base, int id)
{
    if (id == 1)
        return base;
    const std::string::size_type dot = base.find('.');
    if (dot == std::string::npos)
        return base + '.' + std::to_string(id);
    return base.substr(0, dot) + '.' + std::to_string(id) + base.substr(dot);
}

fs::path infoFile(const TrashPlace &place)
{
    return place.dir / "info" / (place.entryName + ".trashinfo");
}

bool isThere(const fs::path &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The top folder of the volume a file lies on: the last folder upwards on the same device.
fs::path volumeTop(const fs::path &absolute, dev_t device)
{
    fs::path top = absolute.parent_path();
    for (;;) {
        const fs::path up = top.parent_path();
        struct stat st;
        if (up == top || stat(up.c_str(), &st) != 0 || st.st_dev != device)
            return top;
        top = up;
    }
}

// The trash folders GIO picks from for this file (the home trash for files on the home
// folder's device, else the volume's own), each with the entry name GIO will take there: the
// first whose information file is free, as GIO creates it exclusively.
std::vector<TrashPlace> trashPlaces(const fs::path &absolute, dev_t device)
{
    std::vector<TrashPlace> places;
    const fs::path top = volumeTop(absolute, device);
    const std::string uid = std::to_string(getuid());
    places.push_back({fs::path(g_get_user_data_dir()) / "Trash", fs::path(), {}});
    places.push_back({top / ".Trash" / uid, top, {}});
    places.push_back({top / (".Trash-" + uid), top, {}});
    const std::string base = absolute.filename().native();
    for (TrashPlace &place : places) {
        for (int id = 1;; ++id) {
            place.entryName = uniqueName(base, id);
            if (!isThere(infoFile(place)) || id > 100000)
                break;
        }
    }
    return places;
}

QByteArray readSmallFile(const fs::path &p)
{
    QByteArray content;
    FILE *f = std::fopen(p.c_str(), "rb");
    if (!f)
        return content;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && content.size() < (1 << 20))
        content.append(buffer, qsizetype(n));
    std::fclose(f);
    return content;
}

// Whether an information file is one the trash can restore from: the header, a deletion date
// and a Path that names the original file (absolute, or relative to the volume's top folder
// for a volume's own trash).
bool infoNamesOriginal(const TrashPlace &place, const fs::path &absolute)
{
    const QList<QByteArray> lines = readSmallFile(infoFile(place)).split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return false;
    QByteArray path;
    bool dated = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith("Path="))
            path = QByteArray::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("DeletionDate=") && line.size() > 13)
            dated = true;
    }
    if (!dated || path.isEmpty())
        return false;
    fs::path named(path.toStdString());
    if (named.is_relative()) {
        if (place.topdir.empty())
            return false; // the home trash keeps absolute paths only
        named = place.topdir / named;
    }
    return named.lexically_normal() == absolute;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString shownPath(const fs::path &p)
{
    return QString::fromUtf8(p.native().data(), qsizetype(p.native().size()));
}

} // namespace

bool trashVerified(const fs::path &file, QString *error)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    if (ec || !absolute.has_filename()) {
        setError(error, QStringLiteral("The file could not be found."));
        return false;
    }
    struct stat before;
    if (lstat(absolute.c_str(), &before) != 0) {
        setError(error, errorText(errno));
        return false;
    }
    // The confirmation spoke of files: a folder that took a listed file's name stays.
    if (S_ISDIR(before.st_mode)) {
        setError(error, QStringLiteral("It is a folder now, not a file; only files are moved to "
                                       "the trash."));
        return false;
    }
    const qsizetype nameBytes = qsizetype(absolute.filename().native().size());
    if (nameBytes > MaxTrashNameBytes) {
        setError(error, QStringLiteral("The name is too long for the trash (%1 bytes; the trash "
                                       "can restore names of up to %2 bytes).")
                            .arg(nameBytes)
                            .arg(MaxTrashNameBytes));
        return false;
    }

    const std::vector<TrashPlace> places = trashPlaces(absolute, before.st_dev);
    GFile *gfile = g_file_new_for_path(absolute.c_str());
    GError *gerror = nullptr;
    const bool ok = g_file_trash(gfile, nullptr, &gerror);
    QString gioError;
    if (!ok)
        gioError = gerror ? QString::fromUtf8(gerror->message)
                          : QStringLiteral("The file could not be moved to the trash.");
    g_clear_error(&gerror);
    g_object_unref(gfile);

    // The entry GIO made during the call: the one place whose free information file is taken.
    const TrashPlace *made = nullptr;
    for (const TrashPlace &place : places) {
        if (isThere(infoFile(place))) {
            made = &place;
            break;
        }
    }
    if (!made) {
        if (!ok) {
            setError(error, gioError);
            return false;
        }
        struct stat now;
        setError(error, lstat(absolute.c_str(), &now) == 0
                            ? QStringLiteral("The trash reported success but did not take it.")
                            : QStringLiteral("It left its folder but was not found in the trash; "
                                             "look for it there by hand."));
        return false;
    }

    const fs::path entry = made->dir / "files" / made->entryName;
    struct stat trashed;
    const bool ours = lstat(entry.c_str(), &trashed) == 0 && trashed.st_dev == before.st_dev &&
                      trashed.st_ino == before.st_ino;
    const bool isFolder = lstat(entry.c_str(), &trashed) == 0 && S_ISDIR(trashed.st_mode);
    if (ok && ours && infoNamesOriginal(*made, absolute))
        return true;
    if (!isThere(entry)) {
        // GIO made the information file and then failed: nothing of ours is in the trash.
        if (!ok && isThere(absolute)) {
            unlink(infoFile(*made).c_str());
            setError(error, gioError);
        } else {
            setError(error, gioError.isEmpty()
                                ? QStringLiteral("The trash lost track of it; look for it there "
                                                 "by hand.")
                                : gioError);
        }
        return false;
    }

    // Something is in the trash that cannot come back from it, or is not what was asked for
    // (a folder that took the file's name): put it back where it was.
    const QString why =
        !ok && ours ? gioError
        : !ours ? (isFolder ? QStringLiteral("A folder took its name while it was being trashed")
                            : QStringLiteral("Another file took its name while it was being "
                                             "trashed"))
                : QStringLiteral("The trash could not record where it came from (its information "
                                 "file is empty or damaged, as on a full disk)");
    if (renameat2(AT_FDCWD, entry.c_str(), AT_FDCWD, absolute.c_str(), RENAME_NOREPLACE) != 0) {
        setError(error, QStringLiteral("%1, and putting it back failed (%2); it is in the trash "
                                       "as %3.")
                            .arg(why, errorText(errno), shownPath(entry)));
        return false;
    }
    unlink(infoFile(*made).c_str());
    setError(error, why + QStringLiteral("; it was put back where it was."));
    return false;
}
