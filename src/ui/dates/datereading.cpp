// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "dates/datereading.h"

#include "dayreading.h"
#include "filelist.h"
#include "run/inputguard.h"
#include "run/runprogress.h"
#include "runmonitor.h"

#include <QPushButton>

// Starts with the number mode's key, so that a cancelled reading has a mode to go back to even if
// none was switched from yet.
DateReading::DateReading(RunProgress *progress, QObject *parent)
    : QObject(parent), m_progress(progress), m_keyBefore(GroupingMode::num().key)
{}

bool DateReading::beforeSwitch(FileList &files, const QString &key)
{
    const GroupingMode *mode = GroupingMode::byKey(key);
    // An unknown key or a mode that works without days needs no reading, so the switch may go
    // ahead.
    if (!mode || !mode->needsDays())
        return true;
    if (!readDays(files))
        return false;
    // Noted only when leaving a mode without days. Choosing the date mode while it is on would
    // otherwise make it its own way back.
    if (!files.mode().needsDays())
        m_keyBefore = files.mode().key;
    return true;
}

bool DateReading::afterListing(FileList &files)
{
    if (!files.mode().needsDays() || files.count() == 0)
        return false;
    if (!readDays(files))
        files.switchMode(m_keyBefore);
    else
        files.regroup();
    return true;
}

bool DateReading::readDays(FileList &files)
{
    if (!files.daysMissing())
        return true;
    RunMonitor monitor;
    const std::vector<FileRow> &rows = files.rows();
    const auto name = [&rows](int row) { return rows[size_t(row)].fileName; };
    const auto show = [&] { m_progress->showPosition(monitor, name); };
    const auto cancel = [&] {
        monitor.requestCancel();
        show();
    };
    InputGuard guard;
    guard.allow(m_progress->cmdCancel());
    guard.onEscape(cancel);
    // The connection must be cut before this method returns: cancel refers to the local monitor,
    // and a later click on Cancel would reach a variable that is gone.
    const QMetaObject::Connection clicked =
        connect(m_progress, &RunProgress::cancelClicked, this, cancel);
    m_progress->start();
    show();
    std::vector<FileDay> days;
    m_reading.runToEnd([&] { days = ::readDays(files.sourceNativePath(), rows, monitor); },
                       RunProgress::ShowEveryMs, show);
    show();
    disconnect(clicked);
    m_progress->finished();
    guard.drain();
    // No days at all is taken as a cancel. The list is not touched, which is what lets
    // beforeSwitch() promise that nothing changed.
    if (days.empty())
        return false;
    files.setDays(days);
    return true;
}
