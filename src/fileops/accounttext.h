// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "organizer.h"
#include "runjournal.h"

#include <QString>
#include <QStringList>

// The account of a run in words, for the window to show: one summary line, and one line per
// file that was skipped or failed.

// A count with its thousands grouped: "1,234".
QString countText(int n);
// The count with its noun in the form the count takes: "1 file", "1,234 files". Our own
// rule rather than tr()'s %n, so that it holds with no translation loaded.
QString counted(int n, QStringView one, QStringView many);

// Why a file was skipped, in words fit for the kind of run.
QString skipReasonText(SkipReason reason, OrganizeReport::Kind kind);
// The same after a count of files, agreeing with it: "1 source gone", "3 sources gone".
QString skipReasonCounted(SkipReason reason, OrganizeReport::Kind kind, int n);

// "Moved 1,234 files into 12 folders. Skipped 3: 2 name taken in its folder, 1 source gone.
// 112 failed: the disk is full." Empty for a refused run (its message box says it all).
QString accountSummary(const OrganizeReport &report);
// OrganizeReport::abandoned of a run left stuck on its disk: in the check of its copies, or
// at file row of total (from 1), whose name is file.
QString abandonedText(OrganizeReport::Kind kind, bool checking, const QString &file, int row,
                      int total);

// "beach01.jpg: name taken in its folder", one per skipped file, then the failures in list
// order: a reason that several files share once ("112 files: the disk is full") with the
// files below it, the others one line each.
QStringList accountDetails(const OrganizeReport &report);

// Whether a remembered run is undone, as the list of runs says it: "yes", "no", "3 of 9 left",
// "partly: 8 left in zz06", "nothing moved", "in progress in another window"; a crashed run
// that was kept adds " (stopped by a crash)".
QString undoneText(const RunJournal::Summary &run);
