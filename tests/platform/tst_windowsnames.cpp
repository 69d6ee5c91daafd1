// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "windowsnames.h"

#include <QTest>

// Checks which names Windows would refuse or change, and the wording shown to the user for a
// refusal. Qt Test calls a slot ending in _data first and then runs the slot of the same name once
// for each row it added. One table feeds the check of a name exactly as given; the other feeds the
// check of a folder name whose trailing dots and spaces are dropped first. The slots share no
// state, so a row can be added or moved without touching the others.
class TestWindowsNames : public QObject
{
    Q_OBJECT

private slots:
    void problem_data();
    void problem();
    void refusalNamesTheName();
    void storedFolderName_data();
    void storedFolderName();
};

void TestWindowsNames::problem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");

    // The expected column is declared as int, and QFETCH must ask for the same type, so the enum
    // values are cast here and the results are cast in the test.
    const int none = int(WindowsNameProblem::None);
    const int device = int(WindowsNameProblem::ReservedDevice);
    const int trailing = int(WindowsNameProblem::TrailingDotOrSpace);
    const int character = int(WindowsNameProblem::ForbiddenCharacter);
    const int empty = int(WindowsNameProblem::Empty);

    QTest::newRow("plain group") << "beach" << none;
    QTest::newRow("inner dot and space") << "party 2019.summer" << none;
    QTest::newRow("device as a group, any case") << "con" << device;
    QTest::newRow("device upper case") << "NUL" << device;
    QTest::newRow("device with extension") << "Aux.jpg" << device;
    // Spaces between the device name and the extension do not hide it: "prn  .txt" still counts as
    // prn.
    QTest::newRow("device, spaces before the dot") << "prn  .txt" << device;
    QTest::newRow("COM1") << "com1" << device;
    QTest::newRow("LPT9") << "LPT9" << device;
    QTest::newRow("COM superscript two") << QString::fromUtf8("COM\u00B2") << device;
    // Only the digits 1 to 9 and their superscript forms make a port name, so 0 and the two-digit
    // 10 must pass.
    QTest::newRow("COM0 is a name") << "COM0" << none;
    QTest::newRow("COM10 is a name") << "COM10" << none;
    QTest::newRow("device as a prefix only") << "console" << none;
    QTest::newRow("device after other text") << "my con" << none;
    QTest::newRow("trailing space") << "Family Reunion - " << trailing;
    QTest::newRow("trailing dot") << "beach." << trailing;
    QTest::newRow("question mark") << "what?" << character;
    QTest::newRow("colon") << "a:b" << character;
    QTest::newRow("backslash") << "a\\b" << character;
    QTest::newRow("slash") << "a/b" << character;
    QTest::newRow("all the others") << "<>\"|*" << character;
    // The escape is a tab, so the name is "tab", the control character, then "here".
    QTest::newRow("control character") << QString("tab\there") << character;
    // This name breaks two rules, the question mark and the final space, and fixes which one is
    // reported.
    QTest::newRow("forbidden beats trailing") << "why? " << character;
    QTest::newRow("empty") << "" << empty;
    // Both dot names also end in a dot, yet they must be reported as Empty, not as
    // TrailingDotOrSpace.
    QTest::newRow("dot") << "." << empty;
    QTest::newRow("dot dot") << ".." << empty;
    QTest::newRow("leading space is kept by Windows") << " beach" << none;
    QTest::newRow("non-Latin letters") << QString::fromUtf8("日本") << none;
}

void TestWindowsNames::problem()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(int(windowsNameProblem(name)), expected);
    // Ties the text to the verdict: "beach" must give an empty refusal and "con" a non-empty one.
    QCOMPARE(windowsNameRefusal(name).isEmpty(), expected == int(WindowsNameProblem::None));
}

void TestWindowsNames::refusalNamesTheName()
{
    const QString text = windowsNameRefusal(QStringLiteral("what?"));
    QVERIFY2(text.contains(QStringLiteral("what?")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("is not allowed on this disk")), qPrintable(text));
    // The reason closes the message in parentheses and names the character that was found.
    QVERIFY2(text.endsWith(QStringLiteral("may not contain ?)")), qPrintable(text));

    const QString device = windowsNameRefusal(QStringLiteral("con"));
    QVERIFY2(device.contains(QStringLiteral("device")), qPrintable(device));
    const QString trailing = windowsNameRefusal(QStringLiteral("beach."));
    QVERIFY2(trailing.contains(QStringLiteral("end in a dot or a space")), qPrintable(trailing));
}

void TestWindowsNames::storedFolderName_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("stored"); // the folder's name on disk; empty when refused
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("reason"); // what the refusal says

    const int none = int(WindowsNameProblem::None);
    QTest::newRow("trailing space") << "Holiday "
                                    << "Holiday" << none << QString();
    QTest::newRow("trailing space, two words") << "my pic "
                                               << "my pic" << none << QString();
    QTest::newRow("open parenthesis stays") << "wallpaper ("
                                            << "wallpaper (" << none << QString();
    QTest::newRow("trailing dot") << "a."
                                  << "a" << none << QString();
    // Dots and spaces are dropped in any order until another character ends the name: "party . . "
    // becomes "party".
    QTest::newRow("dots and spaces mixed") << "party . . "
                                           << "party" << none << QString();
    QTest::newRow("leading and inner spaces stay") << " my  pic"
                                                   << " my  pic" << none << QString();
    QTest::newRow("plain") << "beach"
                           << "beach" << none << QString();
    // A name that trimming uses up has its own value, NothingLeft, apart from Empty. The stored
    // column is not compared for refused rows.
    QTest::newRow("only spaces") << "   " << QString() << int(WindowsNameProblem::NothingLeft)
                                 << "nothing is left";
    QTest::newRow("only dots") << "..." << QString() << int(WindowsNameProblem::NothingLeft)
                               << "nothing is left";
    // The device check has to see the trimmed name: "CON " becomes "CON", which is reserved.
    QTest::newRow("device once trimmed")
        << "CON " << QString() << int(WindowsNameProblem::ReservedDevice) << "device";
    QTest::newRow("device with a dot")
        << "nul." << QString() << int(WindowsNameProblem::ReservedDevice) << "device";
    QTest::newRow("numbered device")
        << "com3 . " << QString() << int(WindowsNameProblem::ReservedDevice) << "device";
    QTest::newRow("forbidden character")
        << "what? " << QString() << int(WindowsNameProblem::ForbiddenCharacter)
        << "may not contain ?";
}

// A folder for a group is made under the name Windows stores; what is left of the name must
// still be a name Windows takes, and a refusal names the group as it was.
void TestWindowsNames::storedFolderName()
{
    QFETCH(QString, group);
    QFETCH(QString, stored);
    QFETCH(int, problem);
    QFETCH(QString, reason);

    // QCOMPARE leaves the function on a mismatch, so the branch below can rely on the expected
    // problem being the actual one.
    QCOMPARE(int(windowsFolderNameProblem(group)), problem);
    const QString refusal = windowsFolderNameRefusal(group);
    if (problem == int(WindowsNameProblem::None)) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(windowsStoredName(group), stored);
        // The stored name is one Windows keeps as it is.
        QCOMPARE(int(windowsNameProblem(stored)), int(WindowsNameProblem::None));
    } else {
        // The quoted name is the untrimmed group, so for "CON " the space must stand before the
        // closing quotation mark.
        QVERIFY2(refusal.startsWith(u'\u201C' + group + u'\u201D'), qPrintable(refusal));
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
    }
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWindowsNames)
#include "tst_windowsnames.moc"
