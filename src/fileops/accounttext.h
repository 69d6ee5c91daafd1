#pragma once

#include "organizer.h"

#include <QString>
#include <QStringList>

// The account of a run in words, for the window to show: one summary line, and one line per
// file that was skipped or failed.

// A count with its thousands grouped: "1,234".
QString countText(int n);

// Why a file was skipped, in words fit for the kind of run.
QString skipReasonText(SkipReason reason, OrganizeReport::Kind kind);

// "Moved 1,234 files into 12 folders. Skipped 3: 2 name taken in its folder, 1 source gone.
// 1 failed." Empty for a refused run (its message box says it all).
QString accountSummary(const OrganizeReport &report);

// "beach01.jpg: name taken in its folder", one per skipped file, then every failure, in list
// order each.
QStringList accountDetails(const OrganizeReport &report);
