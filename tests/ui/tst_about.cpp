// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "about/aboutsettings.h"
#include "about/aboutwindow.h"
#include "iconpath.h"
#include "nativepath.h"
#include "recordingshell.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

using testing::RecordingShell;
using testing::ShellCall;

namespace {

// Contact settings for the tests; the addresses are of the domain reserved for examples.
const AboutContacts TestContacts{
    QStringLiteral("Test Author"), QStringLiteral("contact@example.org"),
    QStringLiteral("mail@example.org"), QStringLiteral("https://example.org/home")};

// The expected colours at rest and under the pointer. The plain labels and the home page link rest
// in magenta, the e-mail link in light orange, and both links turn red.
const QColor Magenta(255, 0, 255);
const QColor LightOrange(255, 192, 128);
const QColor HoverRed(255, 0, 0);

// Reads the palette role a label draws plain text with, so a colour check needs no pixels and does
// not depend on the font.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Counts hidden windows too, and closed ones still waiting for their deletion. Call
// runDeferredDeletes() first where those must not count.
int frmAboutCount()
{
    // The comparison adds 1 for an About window and 0 for other widgets.
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        count += qobject_cast<frmAbout *>(widget) != nullptr;
    return count;
}

// Lets deleteLater() run, as the event loop would after a close.
void runDeferredDeletes()
{
    // A null receiver means the pending deletions of all objects. Other posted events stay queued,
    // so a test can tell what closing does at once from what the deletion does later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Mouse input goes through the window, as the desktop delivers it: the toolkit picks the
// widget under the pointer, and a double-click arrives as press, release, press, double-click
// and release.
QPoint inWindow(QWidget *widget, QPoint pos)
{
    // A null point stands for the widget's centre. As (0, 0) is itself null, a widget's top left
    // pixel cannot be aimed at.
    return widget->mapTo(widget->window(), pos.isNull() ? widget->rect().center() : pos);
}

// Needs a window that has been shown, because windowHandle() is null before the native window
// exists. The tests wait for exposure first.
void clickOn(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(widget->window()->windowHandle(), button, {}, inWindow(widget, {}));
}

void doubleClickOn(QWidget *widget)
{
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, {}));
}

// Sends a single move, so the pointer jumps to its target without crossing the widgets between.
// The hover test relies on this.
void moveOver(QWidget *widget, QPoint pos = {})
{
    QTest::mouseMove(widget->window()->windowHandle(), inWindow(widget, pos));
}

} // namespace

// Tests the About window beside a plain widget standing in for the main window. show() opens a
// page and leaves the window in m_window; the tests then work it with real input and look at the
// widgets, at the main widget's enabled state and at what the shell recorded. init() and cleanup()
// run around each test function and each data row, so rows share no window.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aboutDisablesMainWindowUntilClosed();
    void helpLeavesMainWindowEnabled();
    void pageSequences_data();
    void pageSequences();
    void closedWindowLoadsAfresh_data();
    void closedWindowLoadsAfresh();
    void otherKeysDoNothing_data();
    void otherKeysDoNothing();

    void windowFrameAndPlace();
    void pagesShareOnePlace();
    void labels_data();
    void labels();
    void hoverColours();
    void linkClicks_data();
    void linkClicks();

    void helpText_data();
    void helpText();
    void helpTextBox();

    void escapeCloses_data();
    void escapeCloses();
    void emptySettingsLeaveTheirLabelsOut();
    void buildCarriesNoMadeUpAddress();
    void closingMainWindowClosesAbout_data();
    void closingMainWindowClosesAbout();

private:
    // Passes m_window along both as the window to reuse and as the place for a new one. After a
    // key that opens nothing it is still null, and the tests tell the cases apart by that.
    void show(const QString &key, const AboutContacts &contacts = TestContacts)
    {
        showAboutWindow(m_window, m_main.get(), m_shell, key, contacts);
    }

    // Parent of the About window, so destroying it destroys an About window still open.
    std::unique_ptr<QWidget> m_main;
    // Owned by m_main, so it dangles between cleanup() and the next init().
    QPushButton *m_mainButton = nullptr;
    RecordingShell m_shell;
    // Turns null by itself when the window is destroyed, which is how the tests see that a
    // deletion has happened.
    QPointer<frmAbout> m_window;
};

void TestAbout::initTestCase()
{
    // Keeps standard locations away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestAbout::init()
{
    m_main = std::make_unique<QWidget>();
    m_main->setWindowTitle(QStringLiteral("Frondel"));
    // Large enough, and far enough from the screen's corner, for a 214 pixel window to be centred
    // on it without being pushed back onto the screen: its centre is (550, 375), so the left edge
    // falls at about 443.
    m_main->setGeometry(200, 150, 700, 450);
    m_mainButton = new QPushButton(QStringLiteral("Source"), m_main.get());
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // A fresh recorder, so the counts of opens start from zero in each row.
    m_shell = RecordingShell();
    m_window = nullptr;
}

void TestAbout::cleanup()
{
    // Deletes an open About window as a child. A window closed at the end of a test may still wait
    // for its deletion, hence the deferred deletes before counting.
    m_main.reset();
    runDeferredDeletes();
    QCOMPARE(frmAboutCount(), 0);
}

// Checks flags first and then a real click, since a window can report itself enabled and still get
// no input. The main widget has to be usable as soon as close() returns, before the About window
// is deleted.
void TestAbout::aboutDisablesMainWindowUntilClosed()
{
    show(QStringLiteral("about"));
    QVERIFY(m_window);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("About Frondel"));
    QVERIFY(m_window->Picture1->isVisible());
    QVERIFY(!m_main->isEnabled());
    // A disabled parent disables its plain children, so the button needs no call of its own.
    QVERIFY(!m_mainButton->isEnabled());

    // The About window is owned by the disabled main window and still takes input.
    QVERIFY(m_window->isEnabled());
    // A window may be enabled under a disabled parent, and its labels follow the window, not
    // m_main.
    QVERIFY(m_window->Label5->isEnabled());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    clickOn(m_window->Label5);
    QCOMPARE(m_shell.opens.size(), 1);

    QVERIFY(m_window->close());
    QVERIFY(m_main->isEnabled());
    QVERIFY(m_mainButton->isEnabled());
    runDeferredDeletes();
    QVERIFY(m_window.isNull());
}

// The counterpart for the help page: the main widget stays enabled while the window is open, and
// closing leaves it so.
void TestAbout::helpLeavesMainWindowEnabled()
{
    show(QStringLiteral("help"));
    QVERIFY(m_window);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Frondel Help"));
    QVERIFY(!m_window->Picture1->isVisible());
    QVERIFY(m_window->Text1->isVisible());
    QVERIFY(m_main->isEnabled());

    QVERIFY(m_window->close());
    QVERIFY(m_main->isEnabled());
    runDeferredDeletes();
    QVERIFY(m_window.isNull());
}

// The two flags give the state after the last key. They are separate columns because the page
// shown does not settle whether the main widget is enabled, as the last row shows.
void TestAbout::pageSequences_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("pictureShown");
    QTest::addColumn<bool>("mainEnabled");

    // The window is already loaded by the help page, yet turning to the about page must still
    // disable the main widget.
    QTest::newRow("help, then about")
        << QStringList{"help", "about"} << QStringLiteral("About Frondel") << true << false;
    QTest::newRow("help twice") << QStringList{"help", "help"} << QStringLiteral("Frondel Help")
                                << false << true;
    // Keys are case-sensitive, so "About" leaves the help page up and changes nothing.
    QTest::newRow("help, unknown key")
        << QStringList{"help", "About"} << QStringLiteral("Frondel Help") << false << true;
    // Turning to the help page does not give the main widget back; it stays disabled until the
    // window closes. A user could not click there meanwhile, so this order comes from the program
    // alone.
    QTest::newRow("about, then help by program")
        << QStringList{"about", "help"} << QStringLiteral("Frondel Help") << false << false;
}

// Later clicks reuse the loaded window: one object, placed and sized once.
void TestAbout::pageSequences()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, caption);
    QFETCH(bool, pictureShown);
    QFETCH(bool, mainEnabled);

    show(keys.first());
    // Holds the first window apart from m_window, which a second load would overwrite.
    QPointer<frmAbout> first = m_window;
    QVERIFY(first);
    const QPoint place = first->pos();
    for (const QString &key : keys.mid(1))
        show(key);
    // Had a later key closed the first window and made another, the old one would be deleted here
    // and the comparison below would fail.
    runDeferredDeletes();

    QCOMPARE(m_window.data(), first.data());
    QCOMPARE(frmAboutCount(), 1);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_window->pos(), place);
    QCOMPARE(m_window->windowTitle(), caption);
    QCOMPARE(m_window->Picture1->isVisible(), pictureShown);
    QCOMPARE(m_main->isEnabled(), mainEnabled);

    m_window->close();
    // Holds for the last row too, where the window was closed from its help page after the about
    // page had disabled the main widget.
    QVERIFY(m_main->isEnabled());
}

void TestAbout::closedWindowLoadsAfresh_data()
{
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<bool>("settle");

    // Without "settle" the closed window still waits for its deletion when the next click
    // comes; it must not be the one shown.
    QTest::newRow("about, close, about at once") << "about"
                                                 << "about" << false;
    QTest::newRow("help, close, about at once") << "help"
                                                << "about" << false;
    QTest::newRow("about, close, help at once") << "about"
                                                << "help" << false;
    QTest::newRow("about, close, settle, about") << "about"
                                                 << "about" << true;
}

// Covers the time between close() and the deletion. The next show() must make a new window, and
// the late deletion of the old one must not disturb it.
void TestAbout::closedWindowLoadsAfresh()
{
    QFETCH(QString, firstKey);
    QFETCH(QString, secondKey);
    QFETCH(bool, settle);

    show(firstKey);
    QPointer<frmAbout> closed = m_window;
    QVERIFY(closed);
    closed->close();
    if (settle) {
        runDeferredDeletes();
        QVERIFY(closed.isNull());
    }
    show(secondKey);
    QVERIFY(m_window);
    // In the settled row closed is null by now, so a new window that happens to get the old
    // address is not mistaken for the old one.
    QVERIFY(m_window.data() != closed.data());

    // The old window goes while the new one is open. The checks after this show that its end
    // neither clears m_window nor enables a main widget the new window has disabled.
    runDeferredDeletes();
    QVERIFY(closed.isNull());
    QVERIFY(m_window);
    QCOMPARE(frmAboutCount(), 1);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_window->Picture1->isVisible(), secondKey == QLatin1StringView("about"));
    QCOMPARE(m_main->isEnabled(), secondKey != QLatin1StringView("about"));

    m_window->close();
    QVERIFY(m_main->isEnabled());
}

// Keys must match exactly: other capitals, blanks around the word and keys of other toolbars open
// nothing.
void TestAbout::otherKeysDoNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("capital About") << "About";
    QTest::newRow("capital HELP") << "HELP";
    QTest::newRow("empty") << "";
    QTest::newRow("leading blank") << " about";
    QTest::newRow("trailing blank") << "help ";
    QTest::newRow("another toolbar's key") << "len";
}

void TestAbout::otherKeysDoNothing()
{
    QFETCH(QString, key);
    show(key);
    QVERIFY(m_window.isNull());
    QCOMPARE(frmAboutCount(), 0);
    QVERIFY(m_main->isEnabled());
    QVERIFY(m_shell.opens.isEmpty());
}

void TestAbout::windowFrameAndPlace()
{
    QIcon mainIcon;
    // Without the program's icon file, the main widget gets an icon made here, so there is one for
    // the About window to take over.
    if (!QFile::exists(iconPath(u"frondel"))) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::darkGreen);
        mainIcon = QIcon(pixmap);
        m_main->setWindowIcon(mainIcon);
    }

    show(QStringLiteral("about"));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));

    // A fixed dialog frame with a close button only.
    const Qt::WindowFlags flags = m_window->windowFlags();
    // Compares the whole type field. Qt::Dialog contains the bit of Qt::Window, so testing single
    // bits would also pass for other kinds of window.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal limits make the size fixed.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());

    // Owned by the main window, so the desktop gives it no taskbar entry of its own.
    QVERIFY(m_window->isWindow());
    QCOMPARE(m_window->parentWidget(), m_main.get());
    QVERIFY(m_window->windowHandle());
    // The native windows must be linked as well as the widgets, because the desktop goes by this
    // link.
    QCOMPARE(m_window->windowHandle()->transientParent(), m_main->windowHandle());

    // The client area is the picture box, 210 pixels and its sunken border.
    QCOMPARE(m_window->size(), QSize(214, 214));

    // Whole frames are compared, title bars included. Halving odd sizes can shift either axis by a
    // pixel: an offset of (1, 1) has length 2 and passes, (2, 1) has 3 and fails.
    const QPoint offCentre = m_window->frameGeometry().center() - m_main->frameGeometry().center();
    QVERIFY2(
        offCentre.manhattanLength() <= 2,
        qPrintable(QStringLiteral("off centre by %1, %2").arg(offCentre.x()).arg(offCentre.y())));

    QVERIFY(!m_window->windowIcon().isNull());
    // Copies of an icon share its cache key, so equal keys mean the same icon and not just a
    // similar one.
    if (!mainIcon.isNull())
        QCOMPARE(m_window->windowIcon().cacheKey(), mainIcon.cacheKey());
}

void TestAbout::pagesShareOnePlace()
{
    show(QStringLiteral("about"));
    QVERIFY(m_window);
    // Also pins the object names, by which other tests here look widgets up.
    QLabel *picture = m_window->findChild<QLabel *>(QStringLiteral("Picture1"));
    QTextEdit *text = m_window->findChild<QTextEdit *>(QStringLiteral("Text1"));
    QCOMPARE(picture, m_window->Picture1);
    QCOMPARE(text, m_window->Text1);

    // 214 is the 210 pixel pixmap plus a border of 2 on both sides.
    QCOMPARE(picture->geometry(), QRect(0, 0, 214, 214));
    QCOMPARE(picture->pixmap().size(), QSize(210, 210));
    QCOMPARE(picture->pixmap().toImage().pixelColor(105, 105), QColor(Qt::white));
    QCOMPARE(text->geometry(), picture->geometry());

    // The picture lies over the text box and hides it completely.
    const QList<QObject *> &children = m_window->children();
    // Later siblings are painted over earlier ones, so the order of the children decides which one
    // covers the other.
    QVERIFY(children.indexOf(picture) > children.indexOf(text));
    QWidget *atCentre = m_window->childAt(m_window->rect().center());
    // childAt() gives the deepest widget, which may be a label on the picture, hence the ancestor
    // check. For the text box below it is usually the viewport.
    QVERIFY(atCentre == picture || picture->isAncestorOf(atCentre));

    show(QStringLiteral("help"));
    QVERIFY(!picture->isVisible());
    QVERIFY(text->isVisible());
    QCOMPARE(text->geometry(), QRect(0, 0, 214, 214));
    atCentre = m_window->childAt(m_window->rect().center());
    QVERIFY(atCentre == text || text->isAncestorOf(atCentre));
}

// left, top and width are in twips, 15 to a pixel, measured from inside the border. The width
// gives the centre to aim at, not the size of the label.
void TestAbout::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");

    QTest::newRow("title") << "Label1"
                           << "The Frondel" << Magenta << 435 << 360 << 2385;
    QTest::newRow("by") << "Label2"
                        << "Was writen by" << Magenta << 870 << 840 << 1635;
    QTest::newRow("author") << "Label3" << TestContacts.authorName << Magenta << 945 << 1440
                            << 1395;
    QTest::newRow("home page") << "Label5"
                               << "Home Page" << Magenta << 900 << 2040 << 1335;
    QTest::newRow("e-mail") << "Label4" << TestContacts.contactEmail << LightOrange << 480 << 2520
                            << 2355;
}

// Places are in twips inside the picture box's border; each label sizes itself to its text
// about the centre of its place.
void TestAbout::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);

    show(QStringLiteral("about"));
    QVERIFY(m_window);
    QLabel *label = m_window->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->parentWidget(), m_window->Picture1);
    QCOMPARE(label->text(), text);
    QCOMPARE(textColour(label), colour);
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    QCOMPARE(label->font().pointSize(), 12);
    QVERIFY(label->font().bold());
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QVERIFY(!label->autoFillBackground());
    // A label at its size hint shows its text uncut, whatever font the system supplies.
    QCOMPARE(label->size(), label->sizeHint());

    const int border = m_window->Picture1->frameWidth();
    // Checked first because the expected places below are built on it.
    QCOMPARE(border, 2);
    // The title's top of 360 gives 2 + 360 / 15 = 26. All tops in the table divide by 15 without
    // remainder.
    QCOMPARE(label->y(), border + top / 15);
    // For the title this is 2 + (435 + 1192.5) / 15 = 110.5.
    const double centre = border + (left + width / 2.0) / 15.0;
    // The width follows the font, so the centre is checked instead of the left edge, with a pixel
    // allowed for rounding to whole positions.
    QVERIFY2(qAbs(label->geometry().left() + label->width() / 2.0 - centre) <= 1.0,
             qPrintable(QStringLiteral("left %1, width %2").arg(label->x()).arg(label->width())));
    // Every text fits on the picture.
    const QRect inside = m_window->Picture1->contentsRect();
    // On failure the message names the font really used, which can differ from the Arial asked for
    // and change the widths.
    QVERIFY2(inside.contains(label->geometry()),
             qPrintable(QStringLiteral("label %1,%2 %3x%4 on %5x%6, font %7")
                            .arg(label->x())
                            .arg(label->y())
                            .arg(label->width())
                            .arg(label->height())
                            .arg(inside.width())
                            .arg(inside.height())
                            .arg(QFontInfo(label->font()).family())));
}

// A link turns red when the pointer enters it, but goes back when the pointer passes over the bare
// picture, not when it leaves the link. The order of the moves below matters for that reason.
void TestAbout::hoverColours()
{
    show(QStringLiteral("about"));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    QLabel *mail = m_window->Label4;
    QLabel *home = m_window->Label5;
    // Six pixels in from the top right corner, at (208, 6), past the border of 2. The next check
    // makes sure no label lies there, or the picture would not get the move.
    const QPoint emptyCorner(m_window->Picture1->width() - 6, 6);
    QVERIFY(m_window->Picture1->childAt(emptyCorner) == nullptr);

    moveOver(mail);
    QCOMPARE(textColour(mail), HoverRed);
    QCOMPARE(textColour(home), Magenta);

    moveOver(home);
    QCOMPARE(textColour(home), HoverRed);
    // The pointer jumped from label to label without touching the picture, so the e-mail link is
    // still red.
    QCOMPARE(textColour(mail), HoverRed);

    moveOver(m_window->Picture1, emptyCorner);
    QCOMPARE(textColour(home), Magenta);
    QCOMPARE(textColour(mail), LightOrange);

    // Leaving a link for another label, not the picture, keeps it red until the pointer
    // next passes over the picture.
    moveOver(home);
    moveOver(m_window->Label3);
    QCOMPARE(textColour(home), HoverRed);
    moveOver(m_window->Picture1, emptyCorner);
    QCOMPARE(textColour(home), Magenta);

    // The pointer was over Label3 just now; labels without a link keep their colour.
    for (QLabel *plain : {m_window->Label1, m_window->Label2, m_window->Label3})
        QCOMPARE(textColour(plain), Magenta);
}

// An empty target means that nothing may open. The home page answers to a click, the e-mail label
// to a double-click.
void TestAbout::linkClicks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("target");

    // mailLink differs from the address shown on the label, so this also proves which of the two
    // is opened.
    const QString mailto = QStringLiteral("mailto:") + TestContacts.mailLink;
    const QString home = TestContacts.homePage;
    QTest::newRow("click on e-mail opens nothing") << "Label4"
                                                   << "click" << QString();
    QTest::newRow("double-click on e-mail opens mail") << "Label4"
                                                       << "double-click" << mailto;
    QTest::newRow("click on home page") << "Label5"
                                        << "click" << home;
    // A double-click contains two presses and releases, and must still give a single open.
    QTest::newRow("double-click on home page opens once") << "Label5"
                                                          << "double-click" << home;
    QTest::newRow("press on home page, release off it") << "Label5"
                                                        << "drag off" << QString();
    QTest::newRow("right click on home page") << "Label5"
                                              << "right click" << QString();
    QTest::newRow("click on title") << "Label1"
                                    << "click" << QString();
    QTest::newRow("double-click on author") << "Label3"
                                            << "double-click" << QString();
}

void TestAbout::linkClicks()
{
    QFETCH(QString, name);
    QFETCH(QString, gesture);
    QFETCH(QString, target);

    show(QStringLiteral("about"));
    QVERIFY(m_window);
    QLabel *label = m_window->findChild<QLabel *>(name);
    QVERIFY(label);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    if (gesture == QLatin1StringView("click")) {
        clickOn(label);
    } else if (gesture == QLatin1StringView("double-click")) {
        doubleClickOn(label);
    } else if (gesture == QLatin1StringView("right click")) {
        clickOn(label, Qt::RightButton);
    } else {
        QWindow *window = m_window->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow(label, {}));
        // Presses on the label and lets go on the empty top left of the picture, as a user does to
        // take a click back.
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(m_window->Picture1, QPoint(6, 6)));
    }

    if (target.isEmpty()) {
        QCOMPARE(m_shell.opens.size(), 0);
        return;
    }
    QCOMPARE(m_shell.opens.size(), 1);
    const ShellCall &call = m_shell.opens.first();
    // The About window is the owner, not the main widget, which is disabled at this point.
    QCOMPARE(call.owner, m_window.data());
    QCOMPARE(call.verb, QStringLiteral("open"));
    QCOMPARE(displayName(call.target), target);
    QCOMPARE(call.parameters, QString());
    QCOMPARE(displayName(call.directory), QString());
    QCOMPARE(call.showCmd, 1);
    QCOMPARE(m_shell.requests.size(), size_t(0));
    // The links leave the window as it was.
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_main->isEnabled());
}

// Rows count lines from 1. The first fifteen are compared exactly, with their trailing and double
// blanks, so tidying the text here or in the program breaks a row.
void TestAbout::helpText_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");

    const char *const lines[] = {
        "The Frondel was written to sort ",
        "images from newsgroups.",
        "",
        "All you have to do is:",
        "1. Select the source path.",
        "2. Select destination path.",
        "3. Press  the organize button",
        "And that is all !",
        "The Frondel will create paths in ",
        "two ways :",
        "you chose the length of the paths name or ",
        "the Frondel search for a number in ",
        "the images name and create paths ",
        "according to that.",
        "",
    };
    int line = 0;
    for (const char *text : lines) {
        ++line;
        QTest::addRow("line %d", line) << line << QString::fromLatin1(text);
    }
    QTest::newRow("line 24, the contact") << 24 << TestContacts.contactEmail;
}

void TestAbout::helpText()
{
    QFETCH(int, line);
    QFETCH(QString, text);

    const QString help = frmAbout::helpText(TestContacts);
    QVERIFY(help.endsWith(QLatin1StringView("\r\n")));
    // Every line ends in a carriage return and a line feed, never in a bare one.
    QCOMPARE(help.count(QLatin1StringView("\r\n")), 24);
    QCOMPARE(help.count(QLatin1Char('\n')), 24);
    // With 24 pairs, 24 line feeds and 24 carriage returns, none of either can stand alone.
    QCOMPARE(help.count(QLatin1Char('\r')), 24);
    const QStringList lines = help.split(QLatin1StringView("\r\n"));
    // The text ends in a separator, so splitting gives 24 lines and an empty last piece.
    QCOMPARE(lines.size(), 25);
    QCOMPARE(lines.last(), QString());
    QCOMPARE(lines.at(line - 1), text);
    // Lines 16 to 21 hold the distribution terms and 22 and 23 invite responses: their
    // wording is the program's own, so only that they say something is checked.
    for (int i = 15; i < 23; ++i)
        QVERIFY2(!lines.at(i).trimmed().isEmpty(), qPrintable(QString::number(i + 1)));
}

void TestAbout::helpTextBox()
{
    show(QStringLiteral("help"));
    QVERIFY(m_window);
    QTextEdit *text = m_window->Text1;

    QString expected = frmAbout::helpText(TestContacts);
    // The text box keeps paragraphs, not line endings, and gives them back joined by bare line
    // feeds.
    expected.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    QCOMPARE(text->toPlainText(), expected);
    // The final line feed starts an empty block of its own: 24 lines and one more.
    QCOMPARE(text->document()->blockCount(), 25);
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(text->font(), m_window->font());

    // Typing changes nothing.
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("xyz"));
    QCOMPARE(text->toPlainText(), expected);

    // The text is longer than the box: a scroll bar shows, the wheel scrolls it, and the
    // keyboard reaches its end.
    QTRY_VERIFY(text->verticalScrollBar()->isVisible());
    QVERIFY(text->verticalScrollBar()->maximum() > 0);
    const QTextCursor contact(text->document()->findBlockByNumber(23));
    QCOMPARE(contact.block().text(), TestContacts.contactEmail);
    QVERIFY(!text->viewport()->rect().contains(text->cursorRect(contact)));
    const QPoint middle = text->viewport()->rect().center();
    // An angle of -120 is one notch of a usual wheel turned towards the user, which scrolls down.
    QWheelEvent wheel(middle, text->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(text->viewport(), &wheel);
    QVERIFY(text->verticalScrollBar()->value() > 0);
    // Back to the top, so that the next check shows the effect of the key and not of the wheel.
    text->verticalScrollBar()->setValue(0);
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(text->verticalScrollBar()->value() > 0);
    QVERIFY(text->viewport()->rect().contains(text->cursorRect(contact)));
}

void TestAbout::escapeCloses_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("about page") << "about";
    QTest::newRow("help page") << "help";
}

void TestAbout::escapeCloses()
{
    QFETCH(QString, key);
    show(key);
    QPointer<frmAbout> window = m_window;
    QVERIFY(window && window->isVisible());
    // On the help page the text box has the keys; Esc still reaches the window.
    QWidget *target = key == QLatin1String("help") ? static_cast<QWidget *>(window->Text1)
                                                   : static_cast<QWidget *>(window);
    QTest::keyClick(target, Qt::Key_Escape);
    // Whether the window is deleted at once or merely hidden is left open here; after the deferred
    // deletes it must be gone.
    QVERIFY(!window || !window->isVisible());
    QVERIFY(m_main->isEnabled());
    runDeferredDeletes();
    QVERIFY(window.isNull());
}

// Goes through three things in turn: the about page without settings, the help text without a
// contact, and a contact whose mail link alone is missing.
void TestAbout::emptySettingsLeaveTheirLabelsOut()
{
    show(QStringLiteral("about"), AboutContacts{});
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    QVERIFY(m_window->Label1->isVisible());
    QVERIFY(m_window->Label2->isVisible());
    for (QLabel *label : {m_window->Label3, m_window->Label4, m_window->Label5})
        QVERIFY2(!label->isVisible(), qPrintable(label->objectName()));
    // Where the links would be, nothing opens.
    QWindow *handle = m_window->windowHandle();
    for (QLabel *label : {m_window->Label4, m_window->Label5}) {
        // A hidden label keeps its geometry, which is relative to the picture and has to be mapped
        // to the window for the click.
        const QPoint at = m_window->Picture1->mapTo(m_window.data(), label->geometry().center());
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        // Both gestures are tried at both places, because one link answers to a click and the
        // other to a double-click.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
    }
    QVERIFY(m_shell.opens.isEmpty());

    // The help text asks for no responses when there is nowhere to send them.
    const QStringList lines = frmAbout::helpText(AboutContacts{}).split(QLatin1StringView("\r\n"));
    // Lines are blanked and not removed, so the numbering stays the same with and without a
    // contact.
    QCOMPARE(lines.size(), 25);
    QCOMPARE(lines.mid(21, 3), (QStringList{"", "", ""}));
    // The rest stays as it is with a contact, the distribution terms included.
    const QStringList withContact =
        frmAbout::helpText(TestContacts).split(QLatin1StringView("\r\n"));
    QCOMPARE(lines.mid(0, 21), withContact.mid(0, 21));

    // A mail link left empty opens the address shown.
    m_window->close();
    // An open window is reused, so the first one has to go before a page with other contacts is
    // shown. Nothing has opened so far, which is why one open is expected below.
    runDeferredDeletes();
    AboutContacts shownOnly = TestContacts;
    shownOnly.mailLink.clear();
    show(QStringLiteral("about"), shownOnly);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    doubleClickOn(m_window->Label4);
    QCOMPARE(m_shell.opens.size(), 1);
    QCOMPARE(displayName(m_shell.opens.first().target),
             QStringLiteral("mailto:contact@example.org"));
}

// Looks at the settings the build itself carries, not at TestContacts. An empty setting passes, as
// its label is then left out.
void TestAbout::buildCarriesNoMadeUpAddress()
{
    const AboutContacts built = AboutContacts::configured();
    for (const QString &setting : {built.contactEmail, built.mailLink, built.homePage})
        QVERIFY2(!setting.contains(QLatin1String("example."), Qt::CaseInsensitive),
                 qPrintable(setting));
}

void TestAbout::closingMainWindowClosesAbout_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("about page") << "about";
    QTest::newRow("help page") << "help";
}

void TestAbout::closingMainWindowClosesAbout()
{
    QFETCH(QString, key);
    show(key);
    QPointer<frmAbout> window = m_window;
    QVERIFY(window && window->isVisible());

    // close() hides the main widget but does not destroy it; it lives until cleanup(). The About
    // window must therefore go because of the close, not as a child of a deleted parent. On the
    // about page the main widget is disabled, and closing it by program still works.
    QVERIFY(m_main->close());
    QVERIFY(!window || !window->isVisible());
    runDeferredDeletes();
    QVERIFY(window.isNull());
    QVERIFY(m_window.isNull());
    QCOMPARE(frmAboutCount(), 0);
}

// The test class is declared in this source file, so its moc output is included below; without it
// the slots could not be found and run.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
