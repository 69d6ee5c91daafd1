// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "fileday.h"
#include "filelist.h"
#include "lists/filelistmodel.h"
#include "lists/grouprenamedialog.h"
#include "preview/picturepreview.h"
#include "readablecolours.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <filesystem>

// Every text the window shows of lesser weight (rows the run leaves alone, days from the file's
// date, the rename dialog's note and problem, the preview's sentence) stays readable in a light
// and in a dark theme: WCAG contrast of at least 4.5 against its own background.
class TestThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textStaysReadable_data();
    void textStaysReadable();
};

namespace {

QPalette darkPalette()
{
    // The usual dark palette of the Fusion style.
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return p;
}

QColor colourOf(const QVariant &v)
{
    return v.canConvert<QBrush>() ? v.value<QBrush>().color() : v.value<QColor>();
}

} // namespace

void TestThemes::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestThemes::textStaysReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestThemes::textStaysReadable()
{
    QFETCH(bool, dark);
    const QPalette palette = dark ? darkPalette() : QApplication::style()->standardPalette();
    QApplication::setPalette(palette);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);

    // Rows: a1 left out ("Don't move"), b1 dated by the picture, c1 by the file's date.
    FileList files;
    files.LoadFileList(
        {QStringLiteral("a1.jpg"), QStringLiteral("b1.jpg"), QStringLiteral("c1.jpg")},
        {"a1.jpg", "b1.jpg", "c1.jpg"}, QStringLiteral("/pics/"), {});
    files.switchMode(QStringLiteral("date"));
    files.setDays({FileDay(QDate(2024, 5, 1), FileDay::Source::Taken),
                   FileDay(QDate(2024, 5, 1), FileDay::Source::Taken),
                   FileDay(QDate(2024, 5, 2), FileDay::Source::FileTime)});
    files.regroup();
    files.setLeftOut({0}, true);
    FileListModel model(files);
    const QColor leftOut = colourOf(model.data(model.index(0, 2), Qt::ForegroundRole));
    const QColor taken = colourOf(model.data(model.index(1, 2), Qt::ForegroundRole));
    const QColor fileDate = colourOf(model.data(model.index(2, 2), Qt::ForegroundRole));
    QVERIFY(leftOut.isValid());
    QVERIFY(fileDate.isValid());
    QVERIFY(!taken.isValid()); // a day the picture told: the view's own text colour
    QVERIFY2(ReadableColours::contrast(leftOut, base) >= 4.5,
             qPrintable(QString::number(ReadableColours::contrast(leftOut, base))));
    QVERIFY2(ReadableColours::contrast(fileDate, base) >= 4.5,
             qPrintable(QString::number(ReadableColours::contrast(fileDate, base))));
    // Still told apart from ordinary text: lighter (less contrast) than it.
    QVERIFY(ReadableColours::contrast(fileDate, base) < ReadableColours::contrast(text, base) - 1);
    QVERIFY(ReadableColours::contrast(leftOut, base) < ReadableColours::contrast(text, base) - 1);
    QCOMPARE(ReadableColours::gone(palette), ReadableColours::leftOut(palette));

    // The rename dialog's labels on the window's background.
    GroupRenameDialog dialog(QStringLiteral("beach"), 3);
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        const QPalette lp = label->palette();
        const double c =
            ReadableColours::contrast(lp.color(QPalette::WindowText), lp.color(QPalette::Window));
        QVERIFY2(c >= 4.5,
                 qPrintable(label->objectName() + " " + label->text() + " " + QString::number(c)));
    }

    // The preview's sentence in place of a picture, on its dark area.
    QWidget owner;
    PicturePreview preview(&owner);
    auto *picture = preview.findChild<QLabel *>(QStringLiteral("lblPicture"));
    QVERIFY(picture);
    const QPalette pp = picture->palette();
    QVERIFY(ReadableColours::contrast(pp.color(QPalette::WindowText), pp.color(QPalette::Window)) >=
            4.5);
}

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
