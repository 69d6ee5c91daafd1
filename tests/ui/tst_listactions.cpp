// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "commands.h"
#include "frmlist.h"
#include "lists/filelistactions.h"
#include "lists/grouprenamedialog.h"
#include "messagesink.h"
#include "readablecolours.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Stands in for the window's message display and keeps each text, so a test can check that nothing
// was reported, or print what was.
class RecordingMessages : public MessageSink
{
public:
    QStringList texts;
    void showMessage(const QString &text, const QString &) override { texts << text; }
};

// The main window after "Source" on a folder of a few pictures, each group's rows together:
// beach01 beach02 | cat1 cat2 | dogs (single).
struct SourcedWindow
{
    QTemporaryDir dir;
    RecordingMessages messages;
    // The order of these members matters: they are destroyed in reverse, so the window goes before
    // the message sink it holds a pointer to and before the folder it has listed.
    frmlist window{nullptr, &messages};
    // This pointer and the next are looked up by object name and belong to the window; they must
    // not be deleted here. Either is null if the lookup fails, which is why tests check actions
    // first.
    QTreeView *lsvMain = nullptr;
    FileListActions *actions = nullptr;
    QList<QPair<QString, int>> asked; // what the fake question was asked

    // The answer sets how the rename question is met: no value acts as Cancel, a string is the
    // name given, and "<dialog>" leaves the real dialog in place.
    explicit SourcedWindow(std::optional<QString> answer)
    {
        // The files hold just their own names as text, not picture data. Each stream is a
        // temporary that closes at the end of its statement, so the files are complete before the
        // window reads the folder.
        for (const char *name : {"beach01.jpg", "beach02.jpg", "cat1.jpg", "cat2.jpg", "dogs.jpg"})
            std::ofstream(fs::path(dir.path().toStdString()) / name) << name;
        window.show();
        // The folder has to be chosen before the button is triggered, as the listing is made from
        // it.
        window.setFolderBrowserFolder(dir.path());
        window.mainButton(1)->trigger();
        lsvMain = window.findChild<QTreeView *>(QStringLiteral("lsvMain"));
        actions = window.findChild<FileListActions *>(QStringLiteral("fileListActions"));
        if (actions && answer != std::nullopt && *answer == QLatin1String("<dialog>"))
            return; // the real dialog asks
        // The answer is captured by value because the parameter is gone once the constructor
        // returns. The captured this ties the question to this very object, which therefore has to
        // stay where it is.
        if (actions)
            actions->setAskName([this, answer](const QString &group, int files) {
                asked.append({group, files});
                return answer;
            });
    }
    void setCurrent(int row)
    {
        // Sets the current row and replaces the selection with that whole row, so a test that
        // wants more rows adds them afterwards with Select.
        lsvMain->selectionModel()->setCurrentIndex(lsvMain->model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    }
    // The groups as lsvMain shows them, in its order.
    QStringList shownGroups() const
    {
        QStringList out;
        // Column 2 is the group. Reading it through the view's model checks what the user sees,
        // not just the data behind it.
        for (int r = 0; r < lsvMain->model()->rowCount(); ++r)
            out << lsvMain->model()->index(r, 2).data().toString();
        return out;
    }
};

} // namespace

class TestListActions : public QObject
{
    Q_OBJECT

private slots:
    void dialogChecksTheName_data();
    void dialogChecksTheName();
    void dialogStartsWithTheGroup();

    void f2RenamesTheGroup();
    void contextMenu();
    void cancelAndRefusedNames_data();
    void cancelAndRefusedNames();
    void regroupingReplacesIt();
    void throughTheDialog();

    void leaveOutSelectedRows();
    void leaveOutFromTheMenu();
    void leaveOutKeyIsTheLists();
    void runLeavesThemOut();
};

void TestListActions::dialogChecksTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // part of the message; empty: the name is good

    QTest::newRow("a plain name") << "Holiday 2019"
                                  << "";
    QTest::newRow("dots inside") << "my.pics"
                                 << "";
    QTest::newRow("the single files' name") << "Alown"
                                            << "";
    QTest::newRow("empty") << ""
                           << "Type the group's new name";
    // A group's name becomes the folder its files are moved to, as runLeavesThemOut shows, so a
    // separator or a dot name would lead to some other place than one new folder.
    QTest::newRow("a separator") << "2019/beach"
                                 << "cannot hold";
    QTest::newRow("a separator first") << "/beach"
                                       << "cannot hold";
    QTest::newRow("dot") << "."
                         << "cannot be";
    QTest::newRow("dot dot") << ".."
                             << "cannot be";
    // Built from a QChar because a C string literal would end at the NUL and arrive as an empty
    // name, which is a different row.
    QTest::newRow("NUL") << QString(QChar(0)) << "NUL";
#ifdef Q_OS_WIN
    QTest::newRow("backslash") << "2019\\beach"
                               << "cannot hold";
    QTest::newRow("drive") << "C:"
                           << "cannot hold";
#else
    // Outside Windows a backslash is an ordinary character in a file name, so the same text that
    // is refused there has to pass here.
    QTest::newRow("backslash is a character") << "2019\\beach"
                                              << "";
#endif
}

void TestListActions::dialogChecksTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);

    // The dialog starts with "beach", which no row uses, so setText changes the text in every row,
    // the empty one included, and the check runs again.
    GroupRenameDialog dialog(QStringLiteral("beach"), 2);
    auto *txt = dialog.findChild<QLineEdit *>(QStringLiteral("txtName"));
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    auto *lbl = dialog.findChild<QLabel *>(QStringLiteral("lblProblem"));
    txt->setText(name);
    QCOMPARE(dialog.name(), name);
    if (problem.isEmpty()) {
        QVERIFY2(dialog.problem().isEmpty(), qPrintable(dialog.problem()));
        QVERIFY(ok->isEnabled());
        // The dialog is never shown here, so isVisible() would be false for the label in either
        // case. isHidden() tells whether the label itself was hidden.
        QVERIFY(lbl->isHidden());
    } else {
        QVERIFY2(dialog.problem().contains(problem), qPrintable(dialog.problem()));
        QCOMPARE(lbl->text(), dialog.problem());
        QVERIFY(!ok->isEnabled());
        QVERIFY(!lbl->isHidden());
    }
}

void TestListActions::dialogStartsWithTheGroup()
{
    GroupRenameDialog dialog(QStringLiteral("beach"), 12);
    dialog.show();
    auto *txt = dialog.findChild<QLineEdit *>(QStringLiteral("txtName"));
    QCOMPARE(txt->text(), QStringLiteral("beach"));
    QVERIFY(dialog.findChild<QLabel *>()->text().contains(QLatin1String("12 files")));
    // Typing replaces the old name: it starts selected.
    txt->setFocus();
    QTest::keyClicks(txt, QStringLiteral("Sea"));
    QCOMPARE(dialog.name(), QStringLiteral("Sea"));
}

void TestListActions::f2RenamesTheGroup()
{
    SourcedWindow w(QStringLiteral("Holiday"));
    QVERIFY(w.actions);
    QCOMPARE(w.shownGroups(), (QStringList{"beach", "beach", "cat", "cat", "Alown"}));
    w.setCurrent(1);
    QTest::keyClick(w.lsvMain, Qt::Key_F2);
    // The question is asked once for the whole group, with its number of files, although only row
    // 1 is current. The extra parentheses protect the commas in the braces from the macro.
    QCOMPARE(w.asked, (QList<QPair<QString, int>>{{"beach", 2}}));
    QCOMPARE(w.shownGroups(), (QStringList{"Holiday", "Holiday", "cat", "cat", "Alown"}));
    QCOMPARE(w.window.files().row(0).group, QStringLiteral("Holiday"));

    // The single files' group too, on its own.
    w.setCurrent(4);
    QTest::keyClick(w.lsvMain, Qt::Key_F2);
    QCOMPARE(w.asked.last(), (QPair<QString, int>{"Alown", 1}));
    // The new name is already that of another group, and this is accepted: the single file now
    // carries the same name as the first two rows, and the order of the rows does not change.
    QCOMPARE(w.shownGroups(), (QStringList{"Holiday", "Holiday", "cat", "cat", "Holiday"}));
    QVERIFY(w.messages.texts.isEmpty());
}

void TestListActions::contextMenu()
{
    SourcedWindow w(QStringLiteral("Cats"));
    QVERIFY(w.actions);
    const QRect cell = w.lsvMain->visualRect(w.lsvMain->model()->index(3, 2));
    // visualRect() gives viewport coordinates, and showMenu() is handed the same kind of point. It
    // returns without waiting for a choice; otherwise the test would stop here with the menu open.
    QMenu *menu = w.actions->showMenu(cell.center());
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    auto *rename = menu->findChild<QAction *>(QStringLiteral("actRenameGroup"));
    QVERIFY(rename);
    QVERIFY2(rename->text().contains(QStringLiteral("\u201ccat\u201d")),
             qPrintable(rename->text()));
    rename->trigger();
    QCOMPARE(w.asked, (QList<QPair<QString, int>>{{"cat", 2}}));
    QCOMPARE(w.shownGroups(), (QStringList{"beach", "beach", "Cats", "Cats", "Alown"}));
    menu->close();

    // Below the last row there is no row and no menu.
    const QPoint below(cell.center().x(), w.lsvMain->viewport()->height() - 2);
    // Makes sure first that the point really lies below the rows. In a list that filled the
    // viewport the next check would test nothing.
    QVERIFY(!w.lsvMain->indexAt(below).isValid());
    QVERIFY(!w.actions->showMenu(below));
}

void TestListActions::cancelAndRefusedNames_data()
{
    // The optional keeps two cases apart: no value is Cancel, while the last row is an answer that
    // was given but is empty.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("Cancel") << std::optional<QString>();
    QTest::newRow("the same name") << std::optional<QString>(QStringLiteral("beach"));
    QTest::newRow("a path") << std::optional<QString>(QStringLiteral("../beach"));
    QTest::newRow("empty") << std::optional<QString>(QString());
}

void TestListActions::cancelAndRefusedNames()
{
    QFETCH(std::optional<QString>, answer);
    SourcedWindow w(answer);
    QVERIFY(w.actions);
    w.setCurrent(0);
    // The fake question skips the dialog and its checks, so "../beach" and the empty name reach
    // renameGroup itself, which has to refuse them. The single entry in asked shows that the
    // refusal comes after the question.
    QVERIFY(!w.actions->renameGroup(0));
    QCOMPARE(w.asked.size(), 1);
    QCOMPARE(w.shownGroups(), (QStringList{"beach", "beach", "cat", "cat", "Alown"}));
}

void TestListActions::regroupingReplacesIt()
{
    SourcedWindow w(QStringLiteral("Holiday"));
    QVERIFY(w.actions->renameGroup(0));
    QCOMPARE(w.shownGroups(), (QStringList{"Holiday", "Holiday", "cat", "cat", "Alown"}));
    // A new name lasts only until the next grouping, which sets the groups from the files again.
    // The second half shows the same for the other way of regrouping, sldLeft_Click.
    w.window.tbrCut_ButtonClick(QStringLiteral("num"));
    QCOMPARE(w.shownGroups(), (QStringList{"beach", "beach", "cat", "cat", "Alown"}));

    QVERIFY(w.actions->renameGroup(2));
    w.window.sldLeft_Click();
    QCOMPARE(w.shownGroups(), (QStringList{"beach", "beach", "cat", "cat", "Alown"}));
}

void TestListActions::throughTheDialog()
{
    SourcedWindow w(QStringLiteral("<dialog>"));
    QVERIFY(w.actions);
    w.setCurrent(0);
    bool refused = false;
    // The key press below does not return while the modal dialog is open, so the dialog's part is
    // queued beforehand and runs inside the dialog's own event loop. Clicking OK there ends that
    // loop and lets the key press return.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<GroupRenameDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *txt = dialog->findChild<QLineEdit *>(QStringLiteral("txtName"));
        auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        txt->setText(QStringLiteral("a/b"));
        // Kept in a variable and checked after the key press, because a failing QVERIFY in the
        // lambda would leave only the lambda and not the test.
        refused = !ok->isEnabled() && !dialog->problem().isEmpty();
        txt->setText(QStringLiteral("Sea side"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::keyClick(w.lsvMain, Qt::Key_F2);
    QVERIFY(refused);
    QCOMPARE(w.shownGroups(), (QStringList{"Sea side", "Sea side", "cat", "cat", "Alown"}));
}

void TestListActions::leaveOutSelectedRows()
{
    SourcedWindow w(std::nullopt);
    QVERIFY(w.actions);
    const FileList &files = w.window.files();
    w.setCurrent(0);
    // Adds row 2 to the selection without clearing row 0. The rows belong to different groups, and
    // row 1 stays unmarked, so the mark belongs to the file and not to its group.
    w.lsvMain->selectionModel()->select(w.lsvMain->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(w.lsvMain, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(files.leftOutCount(), 2);
    QVERIFY(files.isLeftOut(0) && files.isLeftOut(2));
    // The list shows it: grey rows, the group struck through; the group itself stays.
    const QModelIndex group = w.lsvMain->model()->index(2, 2);
    QCOMPARE(group.data(Qt::ForegroundRole).value<QColor>(),
             ReadableColours::leftOut(QGuiApplication::palette()));
    QVERIFY(group.data(Qt::FontRole).value<QFont>().strikeOut());
    QCOMPARE(group.data().toString(), QStringLiteral("cat"));
    // A row without the mark supplies no font at all, rather than one with the strike-out turned
    // off.
    QVERIFY(!w.lsvMain->model()->index(1, 2).data(Qt::FontRole).isValid());

    // Rows all marked: the key takes the marks off. One marked, one not: both get it.
    QTest::keyClick(w.lsvMain, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(files.leftOutCount(), 0);
    w.actions->toggleLeftOut(); // rows 0 and 2 still selected
    // Now rows 0 and 1 are selected, with only row 0 marked; row 2 keeps its mark but is no longer
    // selected. In a mixed selection the key must add marks, not flip each row, and must leave row
    // 2 alone.
    w.lsvMain->selectionModel()->select(w.lsvMain->model()->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.lsvMain->selectionModel()->select(w.lsvMain->model()->index(2, 0),
                                        QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QTest::keyClick(w.lsvMain, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(files.isLeftOut(0) && files.isLeftOut(1) && files.isLeftOut(2));

    // A new "Source" clears every mark.
    w.window.mainButton(1)->trigger();
    QCOMPARE(files.leftOutCount(), 0);
}

void TestListActions::leaveOutFromTheMenu()
{
    SourcedWindow w(std::nullopt);
    QVERIFY(w.actions);
    w.setCurrent(4);
    const QPoint at = w.lsvMain->visualRect(w.lsvMain->model()->index(4, 2)).center();
    QMenu *menu = w.actions->showMenu(at);
    QVERIFY(menu);
    auto *leaveOut = menu->findChild<QAction *>(QStringLiteral("actLeaveOut"));
    QVERIFY(leaveOut);
    QCOMPARE(leaveOut->text(), QStringLiteral("Don't move"));
    leaveOut->trigger();
    menu->close();
    QVERIFY(w.window.files().isLeftOut(4));
    // The menu is asked for again because its wording follows the row's state at the time it is
    // shown: the same action now offers to take the mark off.
    menu = w.actions->showMenu(at);
    QCOMPARE(menu->findChild<QAction *>(QStringLiteral("actLeaveOut"))->text(),
             QStringLiteral("Move again"));
    menu->findChild<QAction *>(QStringLiteral("actLeaveOut"))->trigger();
    menu->close();
    QCOMPARE(w.window.files().leftOutCount(), 0);
}

void TestListActions::leaveOutKeyIsTheLists()
{
    // A shortcut of the window on the same key does not take it from the list.
    SourcedWindow w(std::nullopt);
    QVERIFY(w.actions);
    auto *other = new QAction(&w.window);
    // Taken from the command itself so that both really share one key. The tests press Ctrl+K
    // directly, so a change of that key has to be made here as well.
    other->setShortcut(Command::of(Command::Id::LeaveOut).keySequence());
    w.window.addAction(other);
    QSignalSpy triggered(other, &QAction::triggered);
    QApplication::setActiveWindow(&w.window);
    // Qt matches a window's shortcuts only while that window is active, so without this wait the
    // first key press might trigger nothing.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // Elsewhere in the window the key is the window's.
    auto *File1 = w.window.findChild<QWidget *>(QStringLiteral("File1"));
    File1->setFocus();
    QTest::keyClick(File1, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(w.window.files().leftOutCount(), 0);

    w.lsvMain->setFocus();
    w.setCurrent(1);
    QTest::keyClick(w.lsvMain, Qt::Key_K, Qt::ControlModifier);
    // Still 1 from the press in File1: the window's action did not fire again. The mark checked
    // next is needed too, since two shortcuts competing for one key could leave both silent.
    QCOMPARE(triggered.count(), 1);
    QVERIFY(w.window.files().isLeftOut(1));
}

void TestListActions::runLeavesThemOut()
{
    SourcedWindow w(std::nullopt);
    QVERIFY(w.actions);
    QTemporaryDir out;
    // The destination is chosen in the same browser that gave the source, so the folder has to be
    // switched before the button is triggered.
    QVERIFY(w.window.setFolderBrowserFolder(out.path()));
    w.window.mainButton(2)->trigger(); // Destination
    w.setCurrent(0);
    w.lsvMain->selectionModel()->select(w.lsvMain->model()->index(4, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(w.actions->toggleLeftOut()); // beach01.jpg and dogs.jpg stay

    w.window.mainButton(3)->trigger(); // Organizer
    // The run goes on after the trigger returns. This keeps handling events until it has ended;
    // checking the folders sooner could find files not yet moved.
    QTRY_VERIFY(!w.window.runInProgress());
    QVERIFY2(w.messages.texts.isEmpty(), qPrintable(w.messages.texts.join(u'\n')));
    const fs::path src(w.dir.path().toStdString());
    const fs::path root = fs::path(out.path().toStdString()) / "Frondel";
    QVERIFY(fs::exists(src / "beach01.jpg") && fs::exists(src / "dogs.jpg"));
    // The second beach file still goes to "beach" although its partner stays behind: leaving a
    // file out does not regroup the rest.
    QVERIFY(fs::exists(root / "beach" / "beach02.jpg"));
    QVERIFY(fs::exists(root / "cat" / "cat2.jpg"));
    QVERIFY(!fs::exists(root / "Alown")); // its only file stayed
    const QString account = w.window.findChild<QLabel *>(QStringLiteral("lblAccount"))->text();
    QVERIFY2(account.contains(QLatin1String("2 left out")), qPrintable(account));
    // What is left in the list is still marked.
    QCOMPARE(w.window.files().count(), 2);
    QCOMPARE(w.window.files().leftOutCount(), 2);
}

// Creates the QApplication that the widgets need before any test runs.
QTEST_MAIN(TestListActions)
#include "tst_listactions.moc"
