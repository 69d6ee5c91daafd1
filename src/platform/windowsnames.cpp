// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "windowsnames.h"

namespace {

// Judges whether a string can serve as a file or folder name on Windows and words the refusal for
// the user. The plain check tests the name as given, while the folder check first cuts trailing
// dots and spaces and tests what is left. Both yield a problem code that one shared function turns
// into a message, always quoting the name as it was asked for. Nothing here touches the disk or
// keeps state.
bool isForbidden(QChar c)
{
    return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
}

// The name before its first dot, with the spaces Windows ignores before that dot: "con .jpg"
// names the device as surely as "con.jpg" does.
QStringView deviceStem(const QString &name)
{
    // A view into name, not a copy, so the result is valid only while name lives. Cutting at the
    // first dot turns "con.tar.gz" into "con"; ".con" leaves an empty stem, which matches no
    // device.
    QStringView stem(name);
    const qsizetype dot = stem.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        stem = stem.first(dot);
    while (!stem.isEmpty() && stem.back() == QLatin1Char(' '))
        stem.chop(1);
    return stem;
}

bool isReservedDevice(const QString &name)
{
    const QStringView stem = deviceStem(name);
    for (const char16_t *device : {u"CON", u"PRN", u"AUX", u"NUL"})
        if (stem.compare(QStringView(device), Qt::CaseInsensitive) == 0)
            return true;
    // Exactly three letters and one digit: "COM10" is let through here, and "COM0" by the range
    // test below.
    if (stem.size() != 4)
        return false;
    const QStringView head = stem.first(3);
    if (head.compare(u"COM", Qt::CaseInsensitive) != 0 &&
        head.compare(u"LPT", Qt::CaseInsensitive) != 0)
        return false;
    // COM1-COM9 and LPT1-LPT9; Windows also reserves the superscript digits 1, 2 and 3.
    const char16_t last = stem.back().unicode();
    return (last >= u'1' && last <= u'9') || last == u'\u00B9' || last == u'\u00B2' ||
           last == u'\u00B3';
}

} // namespace

WindowsNameProblem windowsNameProblem(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return WindowsNameProblem::Empty;
    for (const QChar c : name)
        if (isForbidden(c))
            return WindowsNameProblem::ForbiddenCharacter;
    // back() needs a non-empty name, which the first test ensures. This test also precedes the
    // device test, so "con." is reported for its dot.
    if (name.back() == QLatin1Char('.') || name.back() == QLatin1Char(' '))
        return WindowsNameProblem::TrailingDotOrSpace;
    if (isReservedDevice(name))
        return WindowsNameProblem::ReservedDevice;
    return WindowsNameProblem::None;
}

namespace {

QString refusal(const QString &name, WindowsNameProblem problem)
{
    QString why;
    switch (problem) {
    case WindowsNameProblem::None:
        return {};
    case WindowsNameProblem::Empty:
        why = QStringLiteral("a name cannot be empty");
        break;
    case WindowsNameProblem::NothingLeft:
        why = QStringLiteral("Windows drops a name's final dots and spaces, and nothing is left");
        break;
    case WindowsNameProblem::ReservedDevice:
        why = QStringLiteral("Windows keeps this name for a device");
        break;
    case WindowsNameProblem::TrailingDotOrSpace:
        why = QStringLiteral("a name may not end in a dot or a space");
        break;
    case WindowsNameProblem::ForbiddenCharacter: {
        // Gathers each offending character once, in order of appearance: "a?b*?" shows "?*".
        // Control characters have no visible form, so they are described in words.
        QString shown;
        bool control = false;
        for (const QChar c : name) {
            if (c.unicode() < 0x20)
                control = true;
            else if (isForbidden(c) && !shown.contains(c))
                shown += c;
        }
        if (control)
            shown += shown.isEmpty() ? QStringLiteral("a control character")
                                     : QStringLiteral(" or a control character");
        why = QStringLiteral("a name may not contain %1").arg(shown);
        break;
    }
    }
    // Both values go in through one arg() call, so a "%2" inside the name itself is not taken for
    // a placeholder.
    return QStringLiteral("\u201C%1\u201D is not allowed on this disk (%2)").arg(name, why);
}

} // namespace

QString windowsNameRefusal(const QString &name)
{
    return refusal(name, windowsNameProblem(name));
}

QString windowsStoredName(const QString &name)
{
    qsizetype n = name.size();
    while (n > 0 && (name[n - 1] == QLatin1Char('.') || name[n - 1] == QLatin1Char(' ')))
        --n;
    return name.first(n);
}

WindowsNameProblem windowsFolderNameProblem(const QString &name)
{
    const QString stored = windowsStoredName(name);
    // ". ." ends up here, whereas an empty name goes on and is reported as Empty.
    if (stored.isEmpty() && !name.isEmpty())
        return WindowsNameProblem::NothingLeft;
    return windowsNameProblem(stored);
}

QString windowsFolderNameRefusal(const QString &name)
{
    return refusal(name, windowsFolderNameProblem(name));
}
