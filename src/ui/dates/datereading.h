// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "backgroundwork.h"

#include <QObject>
#include <QString>

class FileList;
class RunProgress;

// The window's side of the date mode: the days of the listed pictures are read on worker
// threads while the run's progress strip counts them, Cancel and Esc stop the reading, and
// every other input is kept away meanwhile and dropped afterwards. Days are read only when
// the date mode needs them: when it is chosen, or when rows are listed while it is on.
class DateReading : public QObject
{
    Q_OBJECT
public:
    explicit DateReading(RunProgress *progress, QObject *parent = nullptr);

    // Before the mode of a grouping button's key takes over: reads the days it needs and the
    // rows lack. False when the user cancelled; nothing has changed then, the mode included.
    bool beforeSwitch(FileList &files, const QString &key);
    // After the rows were listed afresh: in the date mode their days are read and the rows
    // regrouped; a cancel goes back to the mode chosen before it. True when groups changed.
    bool afterListing(FileList &files);

private:
    bool readDays(FileList &files);

    RunProgress *m_progress = nullptr;
    BackgroundWork m_reading{QStringLiteral("frondel-dates")};
    QString m_keyBefore; // the button of the mode the date mode was chosen from
};
