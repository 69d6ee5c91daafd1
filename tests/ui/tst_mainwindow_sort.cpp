// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The main window: a sorting run through the toolbar: the commands, the status bar panels,
// regrouping, the lists' columns and a list of 100,000 rows.
#include "mainwindowtest.h"
#include "readablecolours.h"

class tst_MainWindowSort : public QObject, public MainWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowTest::initTestCase(); }
    void init() { MainWindowTest::init(); }
    void cleanup() { MainWindowTest::cleanup(); }

    void wholeRunThroughToolbar();
    void panelsAndButtonThree();
    void organizerRefusalRebuildsAndCounts();
    void sourceFolderGone();
    void regroupThroughGroupingControls();
    void sliderRegroupsOncePerUserChange();
    void columnSort();
    void columnsWidenAndCountsStayWhole();
    void newListStartsAtTheTop();
    void hundredThousandRows();
};

void tst_MainWindowSort::wholeRunThroughToolbar()
{
    for (const char *name :
         {"beach01.jpg", "beach02.jpg", "cat.jpg", "dog1.jpg", "dog2.jpg", "dogs.jpg"})
        touch(m_src + '/' + name);
    mk(QStringLiteral("out/Frondel/cat"));

    source(m_src);
    QCOMPARE(m_window->files().SourcePath(), withSep(m_src));
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"beach01.jpg", "beach02.jpg", "cat.jpg",
                                                         "dog1.jpg", "dog2.jpg", "dogs.jpg"}));
    QCOMPARE(column(lsvMain()->model(), 1), QStringList(6, m_src));
    QCOMPARE(column(lsvMain()->model(), 2),
             (QStringList{"beach", "beach", "Alown", "dog", "dog", "Alown"}));
    // The first row is current and selected after a fill.
    QCOMPARE(lsvMain()->currentIndex().row(), 0);
    QVERIFY(lsvMain()->selectionModel()->isRowSelected(0));
    QCOMPARE(panel(2), QStringLiteral("Source files: 6"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));

    destination(m_dest);
    const QString root = withSep(m_dest) + QStringLiteral("Frondel") + QDir::separator();
    QCOMPARE(m_window->destination().DestRoot(), root);
    QCOMPARE(trvOutDir()->model()->headerData(0, Qt::Horizontal).toString(), root);
    QCOMPARE(column(trvOutDir()->model(), 0), QStringList{"cat"});
    QCOMPARE(column(trvOutDir()->model(), 1), QStringList{"0"});
    // The single cat.jpg joins the existing folder.
    QCOMPARE(column(lsvMain()->model(), 2),
             (QStringList{"beach", "beach", "cat", "dog", "dog", "Alown"}));
    QCOMPARE(panel(2), QStringLiteral("Source files: 6"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));

    click("tbrMain", 3);
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).text));
    const QDir out(root);
    QVERIFY(out.exists("beach/beach01.jpg"));
    QVERIFY(out.exists("beach/beach02.jpg"));
    QVERIFY(out.exists("cat/cat.jpg"));
    QVERIFY(out.exists("dog/dog1.jpg"));
    QVERIFY(out.exists("dog/dog2.jpg"));
    QVERIFY(out.exists("Alown/dogs.jpg"));
    QVERIFY(QDir(m_src).entryList(QDir::Files).isEmpty());

    QCOMPARE(lsvMain()->model()->rowCount(), 0);
    QCOMPARE(m_window->files().count(), 0);
    QCOMPARE(column(trvOutDir()->model(), 0), (QStringList{"Alown", "beach", "cat", "dog"}));
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"1", "2", "1", "2"}));
    QCOMPARE(m_window->destination().count(), 4);
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:4"));
    // The progress bar went through every row and is hidden again.
    auto *bar = control<QProgressBar>("prbMove");
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->maximum(), 6);
    QCOMPARE(bar->value(), 6);
    // The moved files vanished from the file browser.
    QVERIFY(waitForListing(File1()->model()));
    QCOMPARE(File1()->model()->rowCount(), 0);
}

void tst_MainWindowSort::panelsAndButtonThree()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    QAction *organizer = m_window->mainButton(3);
    // Nothing but the commands enables it; only both paths set do.
    organizer->setEnabled(false);
    source(m_src);
    QVERIFY(!organizer->isEnabled());
    QCOMPARE(panel(2), QStringLiteral("Source files: 1"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));
    destination(m_dest);
    QVERIFY(organizer->isEnabled());
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));

    // A fresh window: "Destination" first, then "Source".
    m_window = std::make_unique<frmlist>(m_shell.get(), m_messages.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->mainButton(3)->setEnabled(false);
    destination(m_dest);
    QVERIFY(!m_window->mainButton(3)->isEnabled());
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
    source(m_src);
    QVERIFY(m_window->mainButton(3)->isEnabled());
}

void tst_MainWindowSort::organizerRefusalRebuildsAndCounts()
{
    touch(m_src + QStringLiteral("/a1.jpg"));
    touch(m_src + QStringLiteral("/a2.jpg"));
    source(m_src);
    // No destination yet: the run refuses, moves nothing, rebuilds both lists.
    click("tbrMain", 3);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Oops ..."));
    QVERIFY(QFile::exists(m_src + QStringLiteral("/a1.jpg")));
    QCOMPARE(lsvMain()->model()->rowCount(), 2);
    QVERIFY(control<QProgressBar>("prbMove")->isHidden());
    QCOMPARE(panel(2), QStringLiteral("Source files: 2"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:0"));

    destination(m_dest);
    click("tbrMain", 3);
    QCOMPARE(m_messages->messages.size(), 1);
    // A second run finds no file in the list: refused again, and the panels are refreshed.
    m_window->statusPanel(2)->clear();
    click("tbrMain", 3);
    QCOMPARE(m_messages->messages.size(), 2);
    QCOMPARE(m_messages->messages[1].text, m_messages->messages[0].text);
    QVERIFY(QFile::exists(m_dest + QStringLiteral("/Frondel/a/a2.jpg")));
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
    QCOMPARE(panel(3), QStringLiteral("Destination paths:1"));
}

void tst_MainWindowSort::sourceFolderGone()
{
    const QString gone = mk(QStringLiteral("gone"));
    touch(gone + QStringLiteral("/a1.jpg"));
    // Read first: Windows refuses to remove a folder while it is being listed.
    browse(gone);
    QVERIFY(QDir(gone).removeRecursively());
    click("tbrMain", 1);
    // Told, not shown as an empty folder.
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY(m_messages->messages[0].text.contains(gone));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Oops ..."));
    QCOMPARE(lsvMain()->model()->rowCount(), 0);
    QCOMPARE(panel(2), QStringLiteral("Source files: 0"));
}

void tst_MainWindowSort::regroupThroughGroupingControls()
{
    for (const char *name : {"beach01.jpg", "beach02.jpg", "cat.jpg", "dog1.jpg", "dog2.jpg"})
        touch(m_src + '/' + name);
    source(m_src);
    auto *slider = control<QSlider>("sldLeft");
    const auto groups = [this] { return column(lsvMain()->model(), 2); };
    QCOMPARE(groups(), (QStringList{"beach", "beach", "Alown", "dog", "dog"}));

    click("tbrCut", 1); // "len": N is 0, grouped files get an empty group
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("dot"));
    // Such a row stays at its source: the column says so in grey; the group stays empty.
    const QString unmoved = QStringLiteral("(not moved: no group name)");
    QCOMPARE(groups(), (QStringList{unmoved, unmoved, "Alown", unmoved, unmoved}));
    QCOMPARE(m_window->files().row(0).group, QString());
    const QModelIndex first = lsvMain()->model()->index(0, 2);
    QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(),
             ReadableColours::leftOut(QGuiApplication::palette()));
    QVERIFY(!lsvMain()->model()->index(2, 2).data(Qt::ForegroundRole).isValid());

    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), 1);
    QCOMPARE(groups(), (QStringList{"b", "b", "Alown", "d", "d"}));

    // A change by the program alone renames nothing; the value counts at the next regroup.
    slider->setValue(3);
    QCOMPARE(groups(), (QStringList{"b", "b", "Alown", "d", "d"}));
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(groups(), (QStringList{"beac", "beac", "Alown", "dog1", "dog2"}));

    QTest::keyClick(slider, Qt::Key_PageUp); // to the maximum, 8
    QCOMPARE(slider->value(), 8);
    QCOMPARE(groups(), (QStringList{"beach01", "beach02", "Alown", "dog1", "dog2"}));

    click("tbrCut", 2); // "num"
    QCOMPARE(m_window->files().CutMode(), QStringLiteral("num"));
    QCOMPARE(groups(), (QStringList{"beach", "beach", "Alown", "dog", "dog"}));
    click("tbrCut", 2); // again: nothing changes
    QCOMPARE(groups(), (QStringList{"beach", "beach", "Alown", "dog", "dog"}));
}

void tst_MainWindowSort::sliderRegroupsOncePerUserChange()
{
    touch(m_src + QStringLiteral("/ab1.jpg"));
    touch(m_src + QStringLiteral("/ab2.jpg"));
    source(m_src);
    click("tbrCut", 1);
    auto *slider = control<QSlider>("sldLeft");
    QSignalSpy regroups(lsvMain()->model(), &QAbstractItemModel::dataChanged);

    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(regroups.size(), 1);
    QCOMPARE(m_window->files().length(), 1);

    regroups.clear();
    slider->setValue(4);
    QCOMPARE(regroups.size(), 0);
    QCOMPARE(m_window->files().length(), 4);

    // A drag regroups once, when the handle is let go.
    regroups.clear();
    slider->setSliderDown(true);
    slider->setSliderPosition(6);
    slider->setSliderPosition(7);
    QCOMPARE(regroups.size(), 0);
    slider->setSliderDown(false);
    QCOMPARE(regroups.size(), 1);
    QCOMPARE(m_window->files().length(), 7);
    QCOMPARE(column(lsvMain()->model(), 2), (QStringList{"ab1", "ab2"}));

    // A key at the end of the range changes no value but is still the user's click.
    regroups.clear();
    slider->setValue(8);
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(regroups.size(), 1);
}

void tst_MainWindowSort::columnSort()
{
    for (const char *name : {"b1.jpg", "a2.jpg", "c3.jpg"})
        touch(m_src + '/' + name);
    mk(QStringLiteral("pics/sub"));
    mk(QStringLiteral("out/Frondel/zz"));
    mk(QStringLiteral("out/Frondel/aa"));
    touch(m_dest + QStringLiteral("/Frondel/zz/1.jpg"));
    source(m_src);
    destination(m_dest);

    QHeaderView *h = lsvMain()->header();
    QCOMPARE(h->sortIndicatorSection(), -1);
    // First click: column 0, descending; the selection keeps its row.
    selectRows(lsvMain(), {1}); // b1.jpg
    clickHeader(lsvMain(), 0);
    QCOMPARE(m_window->files().sortState().sorted, true);
    QCOMPARE(m_window->files().sortState().direction, 1);
    QCOMPARE(m_window->files().sortState().column, 0);
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c3.jpg", "b1.jpg", "a2.jpg"}));
    QCOMPARE(h->sortIndicatorSection(), 0);
    QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(lsvMain()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(lsvMain()->selectionModel()->selectedRows().first().row(), 1);

    // Another column goes on toggling the one direction of the list.
    clickHeader(lsvMain(), 2);
    QCOMPARE(m_window->files().sortState().direction, 0);
    QCOMPARE(m_window->files().sortState().column, 2);
    QCOMPARE(h->sortIndicatorSection(), 2);
    QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(lsvMain(), 0);
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c3.jpg", "b1.jpg", "a2.jpg"}));

    // A new fill comes in the sort order, with the first listed file current.
    source(m_src);
    QCOMPARE(column(lsvMain()->model(), 0), (QStringList{"c3.jpg", "b1.jpg", "a2.jpg"}));
    QCOMPARE(lsvMain()->currentIndex().row(), 2);

    // The destination list: sorted by name after the command; the count column by number.
    QHeaderView *dh = trvOutDir()->header();
    QCOMPARE(column(trvOutDir()->model(), 0), (QStringList{"aa", "zz"}));
    QCOMPARE(dh->sortIndicatorSection(), 0);
    clickHeader(trvOutDir(), 1);
    QCOMPARE(m_window->destination().sortState().column, 1);
    QCOMPARE(m_window->destination().sortState().direction, 1);
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"1", "0"}));
    QCOMPARE(dh->sortIndicatorSection(), 1);
    QCOMPARE(dh->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(trvOutDir(), 1);
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"0", "1"}));
}

void tst_MainWindowSort::columnsWidenAndCountsStayWhole()
{
    const QString big = mk(QStringLiteral("out/Frondel/big"));
    for (int i = 0; i < 2000; ++i)
        touch(big + QStringLiteral("/f%1.jpg").arg(i));
    mk(QStringLiteral("out/Frondel/a folder with a rather long name indeed"));
    touch(m_src + QStringLiteral("/a1.jpg"));
    source(m_src);
    destination(m_dest);
    QCOMPARE(column(trvOutDir()->model(), 1), (QStringList{"0", "2000"}));

    // A header edge dragged to the right widens its column.
    const auto dragEdge = [](QTreeView *view, int section, int dx) {
        QHeaderView *h = view->header();
        const int edge = h->sectionViewportPosition(section) + h->sectionSize(section) - 1;
        const QPoint from(edge, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(h->viewport(), from + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    for (int section : {0, 1}) {
        const int before = lsvMain()->header()->sectionSize(section);
        dragEdge(lsvMain(), section, 40);
        QCOMPARE(lsvMain()->header()->sectionSize(section), before + 40);
    }
    QHeaderView *dh = trvOutDir()->header();
    const int name = dh->sectionSize(0);
    dragEdge(trvOutDir(), 0, 10);
    QCOMPARE(dh->sectionSize(0), name + 10);
    QCOMPARE(dh->length(), trvOutDir()->viewport()->width());

    // The counts stay whole in a list narrowed to its least width: the name column gives way.
    const int countWidth = trvOutDir()->fontMetrics().horizontalAdvance(QStringLiteral("2000"));
    m_window->imgWidth_MouseDown(Qt::LeftButton, {}, 0, 0);
    m_window->imgWidth_MouseMove(Qt::LeftButton, {}, 400, 0);
    m_window->imgWidth_MouseUp(Qt::LeftButton, {}, 400, 0);
    QTRY_VERIFY(trvOutDir()->width() < 150);
    QTRY_VERIFY2(dh->sectionSize(1) >= countWidth + 6,
                 qPrintable(QString::number(dh->sectionSize(1))));
    QVERIFY(dh->sectionSize(0) < name);
    QCOMPARE(dh->length(), trvOutDir()->viewport()->width());
    // And when the user pulls the name column far out, the list scrolls sideways instead.
    dragEdge(trvOutDir(), 0, 300);
    QVERIFY(dh->sectionSize(1) >= countWidth + 6);
    QVERIFY(dh->length() > trvOutDir()->viewport()->width());
}

void tst_MainWindowSort::newListStartsAtTheTop()
{
    for (int i = 0; i < 300; ++i)
        touch(m_src + QStringLiteral("/img%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < 100; ++i)
        mk(QStringLiteral("out/Frondel/g%1").arg(i));
    source(m_src);
    destination(m_dest);
    for (QTreeView *view : {lsvMain(), trvOutDir()}) {
        view->scrollToBottom();
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }
    // Descending: the first file listed, which becomes current, is the last row.
    clickHeader(lsvMain(), 0);
    lsvMain()->scrollToBottom();
    source(m_src);
    destination(m_dest);
    for (QTreeView *view : {lsvMain(), trvOutDir()}) {
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        QCOMPARE(view->horizontalScrollBar()->value(), 0);
    }
    QCOMPARE(lsvMain()->currentIndex().row(), 299);
}

void tst_MainWindowSort::hundredThousandRows()
{
#ifdef Q_OS_WIN
    // Wine makes each of the 100,000 files through several layers: the writing alone takes
    // minutes there.
    if (QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version"))
        QSKIP("too slow to set up under Wine");
#endif
    const int n = 100000;
    const fs::path folder = fs::path(m_src.toStdString());
    for (int i = 0; i < n; ++i) {
        const std::string name = "img" + std::to_string(i / 10) + "_" + std::to_string(i) + ".jpg";
        QVERIFY(std::ofstream(folder / name).is_open());
    }
    QVERIFY(m_window->setFileBrowserFolder(m_src));
    QElapsedTimer t;
    t.start();
    click("tbrMain", 1);
    const qint64 fill = t.elapsed();
    QCOMPARE(lsvMain()->model()->rowCount(), n);
    QCOMPARE(panel(2), QStringLiteral("Source files: 100000"));
    t.restart();
    lsvMain()->scrollToBottom();
    lsvMain()->viewport()->repaint();
    const qint64 scroll = t.elapsed();
    const QModelIndex last = lsvMain()->model()->index(n - 1, 0);
    QVERIFY(lsvMain()->visualRect(last).isValid());
    QVERIFY(lsvMain()->viewport()->rect().intersects(lsvMain()->visualRect(last)));
    qInfo("Source with %d files: %lld ms; scroll to the end and paint: %lld ms", n, fill, scroll);
}

QTEST_MAIN(tst_MainWindowSort)
#include "tst_mainwindow_sort.moc"
