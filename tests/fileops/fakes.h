// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

// Recording fakes and disk helpers shared by the file-operation tests.

#include "destination.h"
#include "disk.h"
#include "fileenumerator.h"
#include "filelist.h"
#include "filesystem.h"
#include "organizeobserver.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "sortingsession.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
// The Shell interface uses the shell's own names; windows.h makes them macros.
#undef ShellExecute
#undef SHFileOperation
#endif

namespace testing {

namespace fs = std::filesystem;

// Makes an entry hidden the way the platform hides names: the hidden attribute on Windows; a
// name that begins with "." is hidden already elsewhere.
inline void hide(const fs::path &p)
{
#ifdef Q_OS_WIN
    SetFileAttributesW(p.c_str(), GetFileAttributesW(p.c_str()) | FILE_ATTRIBUTE_HIDDEN);
#else
    (void)p;
#endif
}

// Every entry under a folder, hidden ones included, as relative path -> what it is: "dir",
// "link:<target>" or "file:<content>". Links are not followed.
inline std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &p = it->path();
        const std::string rel = fs::relative(p, folder).string();
        if (it->is_symlink())
            out[rel] = "link:" + fs::read_symlink(p).string();
        else if (it->is_directory())
            out[rel] = "dir";
        else
            out[rel] = "file:" + readFile(p);
    }
    return out;
}

// The names of a folder's entries, hidden ones included, sorted by byte order.
inline QStringList entries(const fs::path &folder)
{
    QStringList names;
    for (const auto &e : fs::directory_iterator(folder))
        names << QFile::decodeName(QByteArray::fromStdString(e.path().filename().string()));
    names.sort();
    return names;
}

// Records what the window would show while a run works, in order.
class RecordingObserver : public OrganizeObserver
{
public:
    explicit RecordingObserver(const Destination *dest = nullptr) : m_dest(dest) {}

    void groupRowsReady() override
    {
        events << QStringLiteral("rows");
        if (m_dest)
            groupRows = m_dest->folderNames();
    }
    void progress(int value, int maximum) override
    {
        if (events.isEmpty() || events.last() != QLatin1String("progress"))
            events << QStringLiteral("progress");
        values.push_back(value);
        maxima.push_back(maximum);
    }
    void refreshFileBrowser(const FileEnumerator &) override
    {
        events << QStringLiteral("refresh");
    }
    void finished() override { events << QStringLiteral("finished"); }

    QStringList events;
    QStringList groupRows;
    std::vector<int> values;
    std::vector<int> maxima;

private:
    const Destination *m_dest;
};

inline QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A native path text as UTF-8 bytes, NULs kept; the Windows separator shown as "/", so that one
// expected text serves both builds.
inline QByteArray bytes(const std::wstring &s)
{
    QString text = QString::fromStdWString(s);
    text.replace(u'\\', u'/');
    return text.toUtf8();
}

// The native text of test bytes (UTF-8 on Windows), NULs kept.
inline fs::path::string_type nativeText(const QByteArray &b)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(b).toStdWString();
#else
    return b.toStdString();
#endif
}

// A temporary folder and a session, driven the way the toolbar commands drive it.
struct ListFixture
{
    QTemporaryDir tmp;
    RecordingSink sink;
    SortingSession session;
    FileList &files;
    FileEnumerator &File2;
    Destination &dest;

    // fsys: the file system the destination is asked about (a test may pose as any disk).
    explicit ListFixture(FileSystem &fsys = realFileSystem())
        : session(sink, fsys), files(session.files()), File2(session.File2()), dest(session.dest())
    {}
    ListFixture(const ListFixture &) = delete;
    ListFixture &operator=(const ListFixture &) = delete;
    // QTemporaryDir cannot remove names that do not decode; std::filesystem can.
    ~ListFixture()
    {
        std::error_code ec;
        fs::remove_all(native(tmp.path()), ec);
    }

    QString at(const QString &rel) const { return tmp.path() + u'/' + rel; }
    fs::path disk(const QString &rel) const { return native(at(rel)); }

    // Folders under the temporary folder, with their parents.
    void makeFolders(std::initializer_list<const char *> rels) const
    {
        for (const char *rel : rels)
            fs::create_directories(disk(QString::fromUtf8(rel)));
    }
    // Files in a folder (made when missing), each holding its own name: no two alike, so a
    // test can tell where every one went.
    void writeNamed(const QString &folder, const QStringList &names) const
    {
        fs::create_directories(disk(folder));
        for (const QString &name : names)
            writeFile(disk(folder + u'/' + name), name.toStdString());
    }

    // The "Source" and "Destination" commands.
    void source(const QString &folder) { session.source(folder, native(folder)); }
    bool destination(const QString &parent) { return session.destination(parent, native(parent)); }
    // "Source" on "src" and "Destination" on "out"; whether the destination is usable.
    bool sourceAndDestination()
    {
        source(at(QStringLiteral("src")));
        return destination(at(QStringLiteral("out")));
    }
    QStringList destRows() const
    {
        QStringList out;
        for (const DestRow &r : dest.rows())
            out << r.folderName + u'=' + r.fileCount;
        return out;
    }
    QStringList listed() const
    {
        QStringList names;
        for (const FileRow &r : files.rows())
            names << r.fileName;
        return names;
    }
};

} // namespace testing
