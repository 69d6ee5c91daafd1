// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The window in the desktop's dark mode on Windows: each case starts the window in a process
// of its own (the platform plugin reads its options once, when the application is made), with
// the user's choice of dark or light apps in the registry, and reads what it drew.

#include "frmlist.h"
#include "systemtheme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const Personalize =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The child: the window as main() makes it, then what it looks like, one "key=value" a line.
int child(int argc, char **argv, const QString &report)
{
    SystemTheme::beforeApplication(argc, argv);
    QApplication app(argc, argv);
    SystemTheme::afterApplication();
    frmlist window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    QTest::qWait(200);
    auto *list = window.findChild<QAbstractItemView *>(QStringLiteral("lsvMain"));
    // The drive picker: a control Windows' own style draws as the system's.
    QComboBox *button = nullptr;
    for (QComboBox *box : window.findChildren<QComboBox *>())
        if (box->isVisible())
            button = box;
    if (!list || !button)
        return 4;
    const QImage rows = list->viewport()->grab().toImage();
    const QImage face = button->grab().toImage();
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly))
        return 5;
    // The list is empty: its lower right is background. The picker's face, away from its text.
    const QColor background = rows.pixelColor(rows.width() - 4, rows.height() - 4);
    const QColor buttonFace = face.pixelColor(3, face.height() / 2);
    out.write(QStringLiteral("style=%1\ndark=%2\nlist=%3\nbutton=%4\n")
                  .arg(QApplication::style()->name().toLower())
                  .arg(SystemTheme::paletteIsDark() ? 1 : 0)
                  .arg(background.lightness())
                  .arg(buttonFace.lightness())
                  .toUtf8());
    return 0;
}

} // namespace

class TestSystemTheme : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void followsTheDesktop_data();
    void followsTheDesktop();

private:
    QVariant m_before;
};

void TestSystemTheme::initTestCase()
{
    m_before = QSettings(QString::fromLatin1(Personalize), QSettings::NativeFormat)
                   .value(QStringLiteral("AppsUseLightTheme"));
}

void TestSystemTheme::cleanupTestCase()
{
    QSettings key(QString::fromLatin1(Personalize), QSettings::NativeFormat);
    if (m_before.isValid())
        key.setValue(QStringLiteral("AppsUseLightTheme"), m_before);
    else
        key.remove(QStringLiteral("AppsUseLightTheme"));
}

void TestSystemTheme::followsTheDesktop_data()
{
    QTest::addColumn<int>("lightApps");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark apps") << 0 << QStringList{} << true;
    QTest::newRow("light apps") << 1 << QStringList{} << false;
    // A platform the user chose (here without the option to follow) is theirs.
    QTest::newRow("dark apps, the user's own platform")
        << 0 << QStringList{QStringLiteral("-platform"), QStringLiteral("windows")} << false;
}

void TestSystemTheme::followsTheDesktop()
{
    QFETCH(int, lightApps);
    QFETCH(QStringList, options);
    QFETCH(bool, dark);

    QSettings(QString::fromLatin1(Personalize), QSettings::NativeFormat)
        .setValue(QStringLiteral("AppsUseLightTheme"), lightApps);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tests run on the offscreen platform; this one needs Windows' own.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.path());
    env.insert(QStringLiteral("LOCALAPPDATA"), dir.path());
    window.setProcessEnvironment(env);
    window.start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--child"), report} + options);
    QVERIFY(window.waitForFinished(60000));
    if (window.exitCode() == 3)
        QSKIP("the window was never shown: no display for the Windows platform");
    QCOMPARE(window.exitCode(), 0);

    QFile in(report);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QMap<QString, QString> seen;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            seen.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    const QString shown = QStringLiteral("%1").arg(QStringList(seen.keys()).join(QLatin1Char(' ')));
    QVERIFY2(seen.contains(QStringLiteral("list")), qPrintable(shown));
    const int list = seen.value(QStringLiteral("list")).toInt();
    const int button = seen.value(QStringLiteral("button")).toInt();
    const QString what = QStringLiteral("style %1, list %2, button %3")
                             .arg(seen.value(QStringLiteral("style")))
                             .arg(list)
                             .arg(button);
    QCOMPARE(seen.value(QStringLiteral("dark")) == QLatin1String("1"), dark);
    if (dark) {
        // The whole window is dark: the lists and the controls, not only the frame.
        QCOMPARE(seen.value(QStringLiteral("style")), QStringLiteral("fusion"));
        QVERIFY2(list < 100, qPrintable(what));
        QVERIFY2(button < 100, qPrintable(what));
    } else {
        QVERIFY2(list > 200, qPrintable(what));
        QVERIFY2(button > 150, qPrintable(what));
    }
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestSystemTheme test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemtheme.moc"
