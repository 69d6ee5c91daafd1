// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "browsers/filebrowsermodel.h"
#include "cases.h"
#include "datagen.h"
#include "frmlist.h"
#include "harness.h"
#include "messagesink.h"
#include "nativepath.h"
#include "shell.h"
#include "sortingsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <cstddef>
#include <filesystem>

// What the cases of both case files share: the source set, fakes for the window's outside
// world, and the check that makes a repetition count.

// The generated source of a run's size (--files); a new size replaces it (the parent runs one
// size after the other, a child only one). prepareData() writes it into data/source.
const GenSet &sourceSet(std::size_t files);

// Keeps every message the program would show in a box.
class RecordingSink : public MessageSink
{
public:
    void showMessage(const QString &text, const QString &title) override
    {
        m_messages << title + QStringLiteral(": ") + text;
    }
    QStringList m_messages;
};

// Opens nothing and deletes nothing.
class NullShell : public Shell
{
public:
    bool ShellExecute(QObject *, const QString &, const std::filesystem::path &, const QString &,
                      const std::filesystem::path &, int) override
    {
        return false;
    }
    int SHFileOperation(const ShellFileOperation &) override { return 1; }
};

// A repetition that did not do what it should: its time would mean nothing.
struct CheckFailed
{
    QString what;
};

inline void check(bool ok, const QString &what)
{
    if (!ok)
        throw CheckFailed{what};
}

// Runs one side of a case into r: body fills its samples and note (or why it was skipped or
// failed); a failed check or a failure of the system ends the side with its reason.
template <typename Body> void runSide(SideResult &r, Body body)
{
    try {
        body();
        r.ran = r.error.isEmpty() && r.skipped.isEmpty();
    } catch (const CheckFailed &e) {
        r.error = e.what;
    } catch (const std::exception &e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
}

// A fresh source folder (links to the pristine files) and an empty destination parent, made
// again before every repetition of a run.
struct RunData
{
    std::filesystem::path pristine, source, parent;
    std::size_t files = 0;
    void fresh() const
    {
        clean();
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(parent);
        linkFiles(pristine, source, sourceSet(files).files);
        flushFileSystem(source);
        flushFileSystem(parent);
    }
    void clean() const
    {
        std::filesystem::remove_all(source);
        std::filesystem::remove_all(parent);
    }
};

// A session loaded as after "Source" on a folder and "Destination" on a parent folder.
struct LoadedSession
{
    RecordingSink sink;
    SortingSession session;

    // stateFolder: where its runs keep their journals (none: in memory only).
    LoadedSession(const std::filesystem::path &source, const std::filesystem::path &parent,
                  const std::filesystem::path &stateFolder = {})
        : session(sink, realFileSystem(), stateFolder)
    {
        check(session.source(displayName(source), source), QStringLiteral("source"));
        check(session.destination(displayName(parent), parent), QStringLiteral("destination"));
    }
};

inline void checkNoMessages(const RecordingSink &sink)
{
    check(sink.m_messages.isEmpty(),
          QStringLiteral("unexpected message: ") + sink.m_messages.join(QStringLiteral(" | ")));
}

// The file browser reads its folder on a thread of its own: these point a browser as the user
// does and wait until the file browser shows its rows, so that the window is as the user has
// it before the next command and no listing runs on into a timed part.
inline void waitForFileBrowser(const frmlist &w)
{
    const auto *File1 = w.findChild<QListView *>(QStringLiteral("File1"));
    const auto *browser = File1 ? qobject_cast<FileBrowserModel *>(File1->model()) : nullptr;
    check(browser, QStringLiteral("no file browser model"));
    QElapsedTimer t;
    t.start();
    while (browser->listing()) {
        check(t.elapsed() < 60000, QStringLiteral("the file browser never listed its folder"));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

inline void pointFileBrowser(frmlist &w, const QString &folder)
{
    check(w.setFileBrowserFolder(folder), QStringLiteral("file browser"));
    waitForFileBrowser(w);
}

inline void pointFolderBrowser(frmlist &w, const QString &folder)
{
    check(w.setFolderBrowserFolder(folder), QStringLiteral("folder browser"));
    waitForFileBrowser(w);
}

// The time of every event the application delivers, for the longest gap between two.
class EventGaps : public QObject
{
public:
    EventGaps() { m_clock.start(); }
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return double(m_longest) / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
