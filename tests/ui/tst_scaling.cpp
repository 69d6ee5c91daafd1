// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "frmlist.h"
#include "layout.h"
#include "recordingshell.h"
#include "recordingsink.h"
#include "statehome.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

// The window on a screen of high resolution: run once per scale factor (QT_SCALE_FACTOR, set
// by the test's registration). The layout in twips scales as a whole, so at every factor the
// window keeps the same geometry in device-independent pixels, no control leaves the room of
// its parent, no two toolbar buttons overlap, none is cut, and the icons are drawn at the
// screen's resolution. A picture of the window at each factor is written beside the tests.
class tst_Scaling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowScalesAsAWhole();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<testing::RecordingShell> m_shell;
    std::unique_ptr<testing::RecordingSink> m_messages;
    std::unique_ptr<frmlist> m_window;
};

namespace {

QString pathOf(const QWidget *w)
{
    QStringList names;
    for (; w; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
    return names.join(QLatin1Char('/'));
}

// Widgets whose children are placed by a scrolling view or a style of their own (the rows of
// a list, a scroll bar's parts) are not the window's layout: their children are left out.
// The status bar's panels keep the widths the design gives them in twips, the last one running
// on under the size grip as the design has it: they are left out too.
bool placesItsOwnChildren(const QWidget *w)
{
    return qobject_cast<const QAbstractScrollArea *>(w) != nullptr ||
           w->objectName() == QLatin1String("stbMainPanels");
}

void collectEscapes(const QWidget *parent, QStringList &escapes)
{
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        if (!parent->rect().contains(w->geometry()))
            escapes << QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                           .arg(pathOf(w))
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(parent->width())
                           .arg(parent->height());
        if (!placesItsOwnChildren(w))
            collectEscapes(w, escapes);
    }
}

} // namespace

void tst_Scaling::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    testing::keepStateIn(m_tmp->filePath(QStringLiteral("state")));
    m_shell = std::make_unique<testing::RecordingShell>(true);
    m_messages = std::make_unique<testing::RecordingSink>();
    m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_Scaling::cleanupTestCase()
{
    m_window.reset();
}

void tst_Scaling::windowScalesAsAWhole()
{
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    QCOMPARE(m_window->devicePixelRatioF(), factor);
    QTest::qWait(50);

    // The same geometry in device-independent pixels at every factor: the size the window
    // opens at, as on a screen of 96 dpi.
    QCOMPARE(m_window->size(), QSize(Twips::toPixels(10710), Twips::toPixels(6780)));

    QStringList escapes;
    collectEscapes(m_window.get(), escapes);
    QVERIFY2(escapes.isEmpty(), qPrintable(escapes.join(QLatin1Char('\n'))));

    QList<QToolButton *> buttons;
    for (QToolBar *bar : m_window->findChildren<QToolBar *>())
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (b->isVisible() && b->defaultAction())
                buttons << b;
    QVERIFY(buttons.size() >= 8);
    for (int i = 0; i < buttons.size(); ++i) {
        const QRect a(buttons[i]->mapTo(m_window.get(), QPoint()), buttons[i]->size());
        QVERIFY2(buttons[i]->width() >= buttons[i]->sizeHint().width() &&
                     buttons[i]->height() >= buttons[i]->sizeHint().height(),
                 qPrintable(buttons[i]->text() + QStringLiteral(" is cut")));
        for (int j = i + 1; j < buttons.size(); ++j) {
            const QRect b(buttons[j]->mapTo(m_window.get(), QPoint()), buttons[j]->size());
            QVERIFY2(
                !a.intersects(b),
                qPrintable(buttons[i]->text() + QStringLiteral(" overlaps ") + buttons[j]->text()));
        }
        // Sharp: the icon is drawn with as many pixels as the screen has for it.
        const QIcon icon = buttons[i]->icon();
        const QSize logical = buttons[i]->iconSize();
        const QPixmap drawn = icon.pixmap(logical, factor);
        QVERIFY2(drawn.width() >= qFloor(logical.width() * factor) - 1,
                 qPrintable(QStringLiteral("%1: %2 pixels for %3 at %4")
                                .arg(buttons[i]->text())
                                .arg(drawn.width())
                                .arg(logical.width())
                                .arg(factor)));
    }

    const QString out = QStringLiteral(FRONDEL_TEST_OUTPUT);
    QDir().mkpath(out);
    const QString file = QStringLiteral("%1/window-at-%2.png").arg(out).arg(factor);
    QVERIFY(m_window->grab().save(file));
    qInfo("picture of the window: %s", qPrintable(QDir::toNativeSeparators(file)));
}

QTEST_MAIN(tst_Scaling)
#include "tst_scaling.moc"
