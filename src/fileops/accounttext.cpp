// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "accounttext.h"

#include "nativepath.h"

#include <QLocale>

namespace {

// Turns the numbers and flags of an OrganizeReport, and of a journal's run summary, into English
// text. countText() and counted() sit at the bottom: the other functions use them for numbers and
// for nouns that agree with them. skipWords() holds the wording of skip reasons, from which the
// per-file lines and the counted phrases of the summary both draw. accountSummary() writes the
// short account and accountDetails() the lines beneath it, both grouping failures through
// failureGroups(). Nothing here changes the report, and the functions can be called in any order.
QString files(int n)
{
    return counted(n, u"file", u"files");
}

// How many reasons of failure the summary names; more are left to the details.
constexpr std::size_t MaxReasonsTold = 3;

QString folders(int n)
{
    return counted(n, u"folder", u"folders");
}

} // namespace

QString countText(int n)
{
    // Built once and fixed to US English, so the grouping stays "1,234" whatever the system's
    // locale is, in keeping with the English words around it.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

QString counted(int n, QStringView one, QStringView many)
{
    // Exactly 1 takes the singular; 0 takes the plural, as in "0 files".
    return countText(n) + u' ' + (n == 1 ? one : many).toString();
}

namespace {

// A skip reason's words: after a file's name ("a1.jpg: source gone"), and after a count of
// one or of many ("3 sources gone").
struct SkipWords
{
    // These are views, not copies: they must point at text that outlives the struct, as the string
    // literals in skipWords() do. A view of a temporary QString would dangle once skipWords()
    // returned.
    QStringView afterName, one, many;
};

SkipWords skipWords(SkipReason reason, OrganizeReport::Kind kind)
{
    // An undo moves files from their group folders back to their source, so the place where a name
    // is taken or a file is missing is the other one. Other kinds of run share one wording.
    const bool undo = kind == OrganizeReport::Kind::Undo;
    // There is no default case, so a compiler that checks switches over enums can point out a
    // reason added without words. A value that matches no case gets empty views, and so an empty
    // text.
    switch (reason) {
    case SkipReason::NameTaken:
        if (undo)
            return {u"name taken at its source", u"name taken at its source",
                    u"names taken at their sources"};
        return {u"name taken in its folder", u"name taken in its folder",
                u"names taken in their folders"};
    case SkipReason::IdenticalCopy:
        return {u"already there (identical copy)", u"already there (identical copy)",
                u"already there (identical copies)"};
    case SkipReason::DifferentFile:
        return {u"name taken by a different file", u"name taken by a different file",
                u"names taken by different files"};
    case SkipReason::SourceGone:
        if (undo)
            return {u"no longer in its group folder", u"no longer in its group folder",
                    u"no longer in their group folders"};
        return {u"source gone", u"source gone", u"sources gone"};
    case SkipReason::NoGroupName:
        // Reads the same after one or many: "1 without a group name", "3 without a group name".
        return {u"no group name", u"without a group name", u"without a group name"};
    case SkipReason::Changed:
        return {u"changed since the run", u"changed since the run", u"changed since the run"};
    case SkipReason::Replaced:
        return {u"another file has its name now", u"whose name another file has now",
                u"whose names other files have now"};
    }
    return {};
}

} // namespace

QString skipReasonText(SkipReason reason, OrganizeReport::Kind kind)
{
    // Takes the form that follows a file's name, so the caller puts the name and the colon before
    // it.
    return skipWords(reason, kind).afterName.toString();
}

QString skipReasonCounted(SkipReason reason, OrganizeReport::Kind kind, int n)
{
    // For SourceGone and n = 3, the views are "source gone" and "sources gone", and counted()
    // makes "3 sources gone" of them.
    const SkipWords words = skipWords(reason, kind);
    return counted(n, words.one, words.many);
}

QString abandonedText(OrganizeReport::Kind kind, bool checking, const QString &file, int row,
                      int total)
{
    const QString what = kind == OrganizeReport::Kind::Undo ? QStringLiteral("Undo cancelled")
                                                            : QStringLiteral("Cancelled");
    // What the stuck call still does is not known here: the next start tells.
    const QString settled = QStringLiteral(" Nothing is lost: whatever the run leaves unfinished "
                                           "is offered to be settled at the next start.");
    // The check concerns the copies as a whole, so file, row and total go unused in this text.
    if (checking)
        return QStringLiteral("%1: the destination's disk stopped answering while the copies "
                              "were checked; the files whose copies were not proved stay where "
                              "they were.")
                   .arg(what) +
               settled;
    // All four values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a file name containing "%1" could itself be taken for a place to fill.
    return QStringLiteral("%1: the disk stopped answering at file %2 of %3 (%4); the file in "
                          "hand stays where it was.")
               .arg(what, countText(row), countText(total), file) +
           settled;
}

QString accountSummary(const OrganizeReport &r)
{
    // These two returns come before any counting: a refused run has no account, and an abandoned
    // one brings its whole text ready-made, so no counts are added to it.
    if (r.refused)
        return {};
    if (!r.abandoned.isEmpty())
        return r.abandoned;
    const bool undo = r.kind == OrganizeReport::Kind::Undo;
    QString text;
    if (undo) {
        // The wording for a whole undo is set first and replaced if the run ended early. When both
        // flags are set, "cancelled" wins over "stopped".
        text = QStringLiteral("Undo: moved %1 back").arg(files(r.moved));
        if (r.cancelled || r.stopped)
            text = QStringLiteral("Undo %1: moved %2 of %3 back")
                       .arg(r.cancelled ? QStringLiteral("cancelled") : QStringLiteral("stopped"),
                            countText(r.moved), countText(r.total));
        if (r.copiesDeleted > 0) {
            // Their originals never left: nothing of them was moved, back or away.
            const QString copies =
                QStringLiteral("deleted ") + counted(r.copiesDeleted, u"copy", u"copies") +
                (r.copiesDeleted == 1 ? QStringLiteral(" whose original never left")
                                      : QStringLiteral(" whose originals never left"));
            // With nothing moved in a completed undo, "moved 0 files back" is dropped: "Undo:
            // deleted 2 copies whose originals never left". Otherwise the copies follow the moves:
            // "Undo: moved 5 files back, deleted 2 copies whose originals never left".
            text = r.moved == 0 && !r.cancelled && !r.stopped
                       ? QStringLiteral("Undo: ") + copies
                       : text + QStringLiteral(", ") + copies;
        }
        // For an undo, folders counts those removed; the other wordings that use it count the
        // folders moved into.
        if (r.folders > 0)
            text += QStringLiteral(", removed ") +
                    counted(r.folders, u"empty folder", u"empty folders");
    } else if (r.kind == OrganizeReport::Kind::Kept) {
        // The files of its batch in hand whose copies were whole at their targets.
        text = QStringLiteral("Kept: the run is finished");
        if (r.moved > 0)
            text += QStringLiteral(", the copies of %1 finished").arg(files(r.moved));
    } else if (r.kind == OrganizeReport::Kind::KeepBoth) {
        // One file takes one new name.
        const QString names =
            r.moved == 1 ? QStringLiteral("under a new name") : QStringLiteral("under new names");
        // An early end gives "Keep both cancelled: moved 2 of 5 files under new names". The noun
        // there agrees with the total, while the name's form agrees with the number moved.
        text = r.cancelled || r.stopped
                   ? QStringLiteral("Keep both %1: moved %2 of %3 %4")
                         .arg(r.cancelled ? QStringLiteral("cancelled") : QStringLiteral("stopped"),
                              countText(r.moved), files(r.total), names)
                   : QStringLiteral("Kept both: moved %1 %2 into %3")
                         .arg(files(r.moved), names, folders(r.folders));
    } else {
        // "Cancelled" only for the user's own cancel; a failure that ends the run stops it, and
        // a record that could not be written says why.
        text = !r.recordError.isEmpty() && !r.cancelled
                   ? QStringLiteral("Stopped: moved %1 of %2 into %3, as the record of this run "
                                    "could not be written: %4")
                         .arg(countText(r.moved), files(r.total), folders(r.folders), r.recordError)
               : r.cancelled || r.stopped
                   ? QStringLiteral("%1: moved %2 of %3 into %4")
                         .arg(r.cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Stopped"),
                              countText(r.moved), files(r.total), folders(r.folders))
                   : QStringLiteral("Moved %1 into %2").arg(files(r.moved), folders(r.folders));
    }
    // Closes the first sentence, whichever branch wrote it. Each addition below starts with a
    // space and brings its own full stop, so any of them can be absent.
    text += u'.';
    if (r.skipped > 0) {
        QStringList why;
        // This list sets the order in which reasons are told. A reason missing from it would still
        // count in r.skipped but go unnamed, so a new SkipReason belongs here as well as in
        // skipWords().
        for (SkipReason reason :
             {SkipReason::IdenticalCopy, SkipReason::DifferentFile, SkipReason::NameTaken,
              SkipReason::SourceGone, SkipReason::NoGroupName, SkipReason::Changed,
              SkipReason::Replaced}) {
            if (const int n = r.skippedFor(reason); n > 0)
                why << skipReasonCounted(reason, r.kind, n);
        }
        text += QStringLiteral(" Skipped %1: %2.")
                    .arg(countText(r.skipped), why.join(QStringLiteral(", ")));
    }
    if (r.leftOut > 0)
        text += QStringLiteral(" %1 left out (\u201cDon't move\u201d).").arg(countText(r.leftOut));
    if (r.failed > 0) {
        // The reasons when they are few: "112 failed: the disk is full."
        const std::vector<FailureGroup> groups = failureGroups(r);
        // A single shared reason needs no count, as it would repeat the total. Two or three groups
        // each get theirs: with groups of 4 and 2, " 6 failed: 4 " and the first reason, then ", 2
        // " and the second. With more groups, or no reasons recorded, why stays empty and the
        // sentence is just " 6 failed."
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
    // The files not reached are still where the run would have taken them from: the group folders
    // for an undo, the source otherwise.
    if (r.notReached > 0)
        text += undo ? QStringLiteral(" %1 not yet moved back.").arg(countText(r.notReached))
                     : QStringLiteral(" %1 left at the source.").arg(countText(r.notReached));
    if (r.listsUnread)
        text += QStringLiteral(" The lists were not read again: the disk stopped answering.");
    return text;
}

QStringList accountDetails(const OrganizeReport &r)
{
    QStringList lines;
    // An estimate, not a limit: a shared reason adds a heading line and lost links add theirs, for
    // which the list grows.
    lines.reserve(qsizetype(r.skips.size()) + r.failures.size());
    for (const SkippedFile &s : r.skips)
        lines << s.fileName + QStringLiteral(": ") + skipReasonText(s.reason, r.kind);
    // A reason several files share is told once, with their count, and the files below it.
    for (const FailureGroup &g : failureGroups(r)) {
        // A lone failure's line already holds both the name and the reason, so it is used as it
        // stands.
        if (g.lines.size() == 1) {
            lines << g.lines.front();
            continue;
        }
        // The heading takes the reason and the indented lines only the names: two files sharing a
        // reason give three lines, the first starting "2 files: ".
        lines << QStringLiteral("%1: %2").arg(files(int(g.lines.size())), g.reason);
        for (const QString &name : g.names)
            lines << QStringLiteral("    ") + name;
    }
    for (const QString &name : r.lostLinks)
        lines << name + QStringLiteral(": the link leads nowhere now (its file moved)");
    return lines;
}

QString undoneText(const RunJournal::Summary &run)
{
    // The tests below depend on their order. A run in progress in another window is told as such
    // before its counts are looked at.
    if (run.elsewhere)
        return QStringLiteral("in progress in another window");
    // Must come before the tests of left: a run that moved nothing and has nothing left would
    // otherwise be told as "yes".
    if (run.moved == 0)
        return QStringLiteral("nothing moved");
    // An undo that left files where they were (changed since, their names taken) is no
    // whole one.
    if (run.left == 0 && run.leftBehind > 0)
        return QStringLiteral("partly: %1 left in %2")
            .arg(countText(run.leftBehind), displayName(run.leftIn.filename()));
    // Reached with left at 0 only when no files were left behind, since the test above has
    // returned for those.
    if (run.left == 0)
        return QStringLiteral("yes");
    // A crashed run that was kept is no whole one, though it now looks finished.
    const QString crash = run.stoppedByCrash ? QStringLiteral(" (stopped by a crash)") : QString();
    // With 9 moved, left = 3 gives "3 of 9 left", while left = 9 falls through to "no". Both carry
    // the crash note when there is one.
    if (run.left < run.moved)
        return QStringLiteral("%1 of %2 left").arg(countText(run.left), countText(run.moved)) +
               crash;
    return QStringLiteral("no") + crash;
}
