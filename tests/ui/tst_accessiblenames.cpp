// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "lists/grouprenamedialog.h"
#include "preview/picturepreview.h"
#include "run/runhistorywindow.h"

#include <QAccessible>
#include <QTest>

#include <functional>
#include <memory>

// The windows the main window opens (the preview, the rename dialog, the runs list): every
// control in them that takes the focus has a name for a screen reader, as its accessible
// interface gives it. The main window and the About window are walked through the real
// accessibility bus by tst_atspi.
class tst_AccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
};

namespace {

void collectUnnamed(QAccessibleInterface *node, QStringList &unnamed, int depth = 0)
{
    if (!node || depth > 20)
        return;
    const QAccessible::State state = node->state();
    if (state.focusable && !state.invisible && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QStringLiteral("%1 (role %2)")
                       .arg(node->object() ? node->object()->objectName() : QString())
                       .arg(int(node->role()));
    // Rows of a list are named by their text.
    if (node->role() == QAccessible::List || node->role() == QAccessible::Tree ||
        node->role() == QAccessible::Table)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), unnamed, depth + 1);
}

} // namespace

void tst_AccessibleNames::everyFocusableControlHasAName_data()
{
    QTest::addColumn<std::function<QWidget *(QWidget *)>>("make");
    QTest::newRow("preview") << std::function<QWidget *(QWidget *)>(
        [](QWidget *owner) { return new PicturePreview(owner); });
    QTest::newRow("rename dialog") << std::function<QWidget *(QWidget *)>(
        [](QWidget *owner) { return new GroupRenameDialog(QStringLiteral("beach"), 3, owner); });
    QTest::newRow("runs list") << std::function<QWidget *(QWidget *)>([](QWidget *owner) {
        auto *runs = new RunHistoryWindow(owner);
        runs->showRuns({}, false, false);
        return runs;
    });
}

void tst_AccessibleNames::everyFocusableControlHasAName()
{
    QFETCH(std::function<QWidget *(QWidget *)>, make);
    QWidget owner;
    QWidget *window = make(&owner);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

QTEST_MAIN(tst_AccessibleNames)
#include "tst_accessiblenames.moc"
