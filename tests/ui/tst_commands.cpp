// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The one table of the window's commands: whole, used by the window, and in step with the
// README's list of keys.
#include "commands.h"
#include "controlevents.h"
#include "frmlist.h"
#include "groupingmode.h"
#include "recordingshell.h"
#include "recordingsink.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <map>

namespace {

// The README's section on keys (a heading naming the keyboard or the keys, at any level),
// up to the next heading of its level or above; empty when there is none.
QString keySection(const QString &readme)
{
    const QStringList lines = readme.split(u'\n');
    static const QRegularExpression heading(QStringLiteral("^(#+)\\s+(.*)$"));
    int level = 0;
    QStringList section;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = heading.match(line);
        if (m.hasMatch()) {
            const int l = int(m.captured(1).size());
            if (level > 0 && l <= level)
                break;
            if (level == 0 && m.captured(2).contains(
                                  QRegularExpression(QStringLiteral("^(Keyboard|Keys)\\b"),
                                                     QRegularExpression::CaseInsensitiveOption))) {
                level = l;
                continue;
            }
        }
        if (level > 0)
            section << line;
    }
    return section.join(u'\n');
}

// A key as Qt writes it ("Ctrl+1"); false for any other text ("double-click").
bool isKey(const QString &text)
{
    const QKeySequence k(text, QKeySequence::PortableText);
    return k.count() == 1 && k.toString(QKeySequence::PortableText) == text;
}

// Each key the section names, with the quoted text right after it if there is one: in a
// table's rows (| Ctrl+1 | "Source" |, several keys of a row apart by commas) or in bold in
// its sentences (**Ctrl+1** "Source").
std::multimap<QString, QString> keysOf(const QString &section)
{
    std::multimap<QString, QString> keys;
    static const QRegularExpression row(QStringLiteral("^\\|([^|]*)\\|([^|]*)\\|"));
    static const QRegularExpression quoted(QStringLiteral("^\\s*\"([^\"]*)\""));
    static const QRegularExpression bold(
        QStringLiteral("\\*\\*([^*]+)\\*\\*(?:\\s+\"([^\"]*)\")?"));
    QStringList sentences;
    for (const QString &line : section.split(u'\n')) {
        const QRegularExpressionMatch r = row.match(line.trimmed());
        if (!r.hasMatch()) {
            sentences << line;
            continue;
        }
        const QString text = quoted.match(r.captured(2)).captured(1);
        for (const QString &part : r.captured(1).split(u',')) {
            if (isKey(part.trimmed()))
                keys.emplace(part.trimmed(), text);
        }
    }
    // A sentence may break its line between a key and its text.
    for (auto it = bold.globalMatch(sentences.join(u' ')); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (isKey(m.captured(1)))
            keys.emplace(m.captured(1), m.captured(2));
    }
    return keys;
}

// A command's text as a sentence names it: up to a placeholder, if it has one.
QString nameOf(const Command &c)
{
    QString t = c.text.left(c.text.indexOf(QStringLiteral("%1")));
    while (!t.isEmpty() && !t.back().isLetterOrNumber())
        t.chop(1);
    return t;
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void tableIsWhole();
    void readmeNamesEveryKey();
    void windowTakesItsCommandsFromTheTable();
};

void TestCommands::tableIsWhole()
{
    QSet<QString> names, keys;
    int modes = 0;
    for (const Command &c : Command::all()) {
        const QString what = c.objectName;
        QVERIFY2(!c.objectName.isEmpty() && !names.contains(c.objectName), qPrintable(what));
        names << c.objectName;
        // Something to read, aloud too, and a tooltip that is not the caption again.
        QVERIFY2(!c.text.isEmpty() || !c.accessibleName.isEmpty(), qPrintable(what));
        QVERIFY2(!c.toolTip.isEmpty() && c.toolTip != c.text, qPrintable(what));
        // One key each, never another command's, written as Qt reads it back.
        QVERIFY2(c.keySequence().count() == 1, qPrintable(what));
        QCOMPARE(c.keySequence().toString(QKeySequence::PortableText), c.shortcut);
        QVERIFY2(!keys.contains(c.shortcut), qPrintable(what));
        keys << c.shortcut;
        QVERIFY2(c.toolTipWithKey().endsWith(QStringLiteral(" (%1)").arg(
                     c.keySequence().toString(QKeySequence::NativeText))),
                 qPrintable(what));
        if (c.id == Command::Id::GroupingMode) {
            ++modes;
            QVERIFY(GroupingMode::byKey(c.key));
            QCOMPARE(Command::ofMode(c.key), &c);
        } else {
            QCOMPARE(&Command::of(c.id), &c);
        }
    }
    QCOMPARE(modes, int(GroupingMode::all().size()));
    QVERIFY(!Command::ofMode(QStringLiteral("Source")));
}

void TestCommands::readmeNamesEveryKey()
{
    QFile file(QStringLiteral(":/readme/README.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString section = keySection(QString::fromUtf8(file.readAll()));
    QVERIFY2(!section.isEmpty(), "README has no section on the keys");
    const std::multimap<QString, QString> named = keysOf(section);
    QVERIFY(named.size() >= Command::all().size());

    QSet<QString> inTable;
    for (const Command &c : Command::all()) {
        inTable << c.shortcut;
        const auto [from, to] = named.equal_range(c.shortcut);
        QVERIFY2(from != to, qPrintable(c.shortcut + QStringLiteral(" is not in the README")));
        // A quoted text after the key is the command's own.
        for (auto it = from; it != to; ++it) {
            if (!it->second.isEmpty())
                QCOMPARE(it->second, nameOf(c));
        }
    }
    // The rest are keys the controls' own handlers take (Enter, Delete, F5), unmodified.
    for (const auto &[key, text] : named) {
        const QKeyCombination k = QKeySequence(key, QKeySequence::PortableText)[0];
        QVERIFY2(inTable.contains(key) || (k.keyboardModifiers() == Qt::NoModifier &&
                                           ControlEvents::keyCodeOf(k.key()) != 0),
                 qPrintable(key + QStringLiteral(" is in the README but no command's")));
    }
}

void TestCommands::windowTakesItsCommandsFromTheTable()
{
    testing::RecordingShell shell(true);
    testing::RecordingSink messages;
    frmlist window(&shell, &messages);
    int seen = 0;
    for (const Command &c : Command::all()) {
        const QString what = c.objectName;
        if (c.where == Command::Where::DuringRun) {
            auto *button = window.findChild<QPushButton *>(c.objectName);
            QVERIFY2(button, qPrintable(what));
            QCOMPARE(button->text(), c.text);
            QCOMPARE(button->toolTip(), c.toolTipWithKey());
            ++seen;
        } else if (c.where == Command::Where::Window) {
            // Heard anywhere in the window.
            auto *action = window.findChild<QAction *>(c.objectName);
            QVERIFY2(action, qPrintable(what));
            QCOMPARE(action->shortcut(), c.keySequence());
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
            QCOMPARE(action->text(), c.text);
            QCOMPARE(action->toolTip(), c.toolTipWithKey());
            ++seen;
        }
    }
    // The lists' own commands are heard by the lists (tst_listactions, tst_preview).
    QCOMPARE(seen, int(Command::all().size()) - 3);
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
