// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "accounttext.h"

#include <QLocale>

namespace {

QString files(int n)
{
    return n == 1 ? QStringLiteral("1 file") : countText(n) + QStringLiteral(" files");
}

// How many reasons of failure the summary names; more are left to the details.
constexpr std::size_t MaxReasonsTold = 3;

QString folders(int n)
{
    return n == 1 ? QStringLiteral("1 folder") : countText(n) + QStringLiteral(" folders");
}

} // namespace

QString countText(int n)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

QString skipReasonText(SkipReason reason, OrganizeReport::Kind kind)
{
    const bool undo = kind == OrganizeReport::Kind::Undo;
    switch (reason) {
    case SkipReason::NameTaken:
        return undo ? QStringLiteral("name taken at its source")
                    : QStringLiteral("name taken in its folder");
    case SkipReason::IdenticalCopy:
        return QStringLiteral("already there (identical copy)");
    case SkipReason::DifferentFile:
        return QStringLiteral("name taken by a different file");
    case SkipReason::SourceGone:
        return undo ? QStringLiteral("no longer in its group folder")
                    : QStringLiteral("source gone");
    case SkipReason::NoGroupName:
        return QStringLiteral("no group name");
    case SkipReason::Changed:
        return QStringLiteral("changed since the run");
    case SkipReason::Replaced:
        return QStringLiteral("another file has its name now");
    }
    return {};
}

QString accountSummary(const OrganizeReport &r)
{
    if (r.refused)
        return {};
    const bool undo = r.kind == OrganizeReport::Kind::Undo;
    QString text;
    if (undo) {
        text = QStringLiteral("Undo: moved %1 back").arg(files(r.moved));
        if (r.cancelled)
            text = QStringLiteral("Undo cancelled: moved %1 of %2 back")
                       .arg(countText(r.moved), countText(r.total));
        if (r.folders > 0)
            text += QStringLiteral(", removed %1 empty %2")
                        .arg(countText(r.folders),
                             r.folders == 1 ? QStringLiteral("folder") : QStringLiteral("folders"));
    } else if (r.kind == OrganizeReport::Kind::KeepBoth) {
        text = r.cancelled ? QStringLiteral("Keep both cancelled: moved %1 of %2 under new names")
                                 .arg(countText(r.moved), files(r.total))
                           : QStringLiteral("Kept both: moved %1 under new names into %2")
                                 .arg(files(r.moved), folders(r.folders));
    } else {
        text = r.cancelled ? QStringLiteral("Cancelled: moved %1 of %2 into %3")
                                 .arg(countText(r.moved), files(r.total), folders(r.folders))
               : !r.recordError.isEmpty()
                   ? QStringLiteral("Stopped: moved %1 of %2 into %3, as the record of this run "
                                    "could not be written: %4")
                         .arg(countText(r.moved), files(r.total), folders(r.folders), r.recordError)
                   : QStringLiteral("Moved %1 into %2").arg(files(r.moved), folders(r.folders));
    }
    text += u'.';
    if (r.skipped > 0) {
        QStringList why;
        for (SkipReason reason :
             {SkipReason::IdenticalCopy, SkipReason::DifferentFile, SkipReason::NameTaken,
              SkipReason::SourceGone, SkipReason::NoGroupName, SkipReason::Changed,
              SkipReason::Replaced}) {
            if (const int n = r.skippedFor(reason); n > 0)
                why << countText(n) + u' ' + skipReasonText(reason, r.kind);
        }
        text += QStringLiteral(" Skipped %1: %2.")
                    .arg(countText(r.skipped), why.join(QStringLiteral(", ")));
    }
    if (r.leftOut > 0)
        text += QStringLiteral(" %1 left out (\u201cDon't move\u201d).").arg(countText(r.leftOut));
    if (r.failed > 0) {
        // The reasons when they are few: "112 failed: the disk is full."
        const std::vector<FailureGroup> groups = failureGroups(r);
        QStringList why;
        if (!r.failureReasons.isEmpty() && groups.size() == 1)
            why << groups.front().reason;
        else if (!r.failureReasons.isEmpty() && groups.size() <= MaxReasonsTold)
            for (const FailureGroup &g : groups)
                why << countText(int(g.lines.size())) + u' ' + g.reason;
        text += why.isEmpty() ? QStringLiteral(" %1 failed.").arg(countText(r.failed))
                              : QStringLiteral(" %1 failed: %2.")
                                    .arg(countText(r.failed), why.join(QStringLiteral(", ")));
    }
    // Moved all the same, as mv does; told, as mv tells.
    if (r.attributesLost > 0)
        text += QStringLiteral(" The disk could not keep the extended attributes of %1.")
                    .arg(files(r.attributesLost));
    if (r.copiesTrashed > 0)
        text += r.copiesTrashed == 1 ? QStringLiteral(" Moved 1 identical copy to the trash.")
                                     : QStringLiteral(" Moved %1 identical copies to the trash.")
                                           .arg(countText(r.copiesTrashed));
    if (!r.lostLinks.isEmpty())
        text += r.lostLinks.size() == 1
                    ? QStringLiteral(" 1 link leads nowhere now: its file moved, and the link "
                                     "could not be pointed at it.")
                    : QStringLiteral(" %1 links lead nowhere now: their files moved, and the "
                                     "links could not be pointed at them.")
                          .arg(countText(int(r.lostLinks.size())));
    if (r.notReached > 0)
        text += undo ? QStringLiteral(" %1 not yet moved back.").arg(countText(r.notReached))
                     : QStringLiteral(" %1 left at the source.").arg(countText(r.notReached));
    return text;
}

QStringList accountDetails(const OrganizeReport &r)
{
    QStringList lines;
    lines.reserve(qsizetype(r.skips.size()) + r.failures.size());
    for (const SkippedFile &s : r.skips)
        lines << s.fileName + QStringLiteral(": ") + skipReasonText(s.reason, r.kind);
    // A reason several files share is told once, with their count, and the files below it.
    for (const FailureGroup &g : failureGroups(r)) {
        if (g.lines.size() == 1) {
            lines << g.lines.front();
            continue;
        }
        lines << QStringLiteral("%1: %2").arg(files(int(g.lines.size())), g.reason);
        for (const QString &name : g.names)
            lines << QStringLiteral("    ") + name;
    }
    for (const QString &name : r.lostLinks)
        lines << name + QStringLiteral(": the link leads nowhere now (its file moved)");
    return lines;
}
