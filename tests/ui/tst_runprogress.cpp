// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// The run's strip as a user reads it while a run works on another thread: files for a run
// on one disk, bytes for copies to another, the check of the copies as a phase of its
// own that Cancel stops, and a disk that stops answering.
#include "run/runprogress.h"

#include "runmonitor.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

class tst_RunProgress : public QObject
{
    Q_OBJECT

private slots:
    void stripTellsWhatTakesTime();
};

void tst_RunProgress::stripTellsWhatTakesTime()
{
    QWidget canvas;
    canvas.resize(900, 300);
    canvas.show();
    RunProgress progress(&canvas);
    RunMonitor monitor;
    QLabel *count = progress.countLabel();
    QLabel *file = progress.fileLabel();
    QPushButton *cancel = progress.cmdCancel();

    struct Step
    {
        const char *what;
        std::function<void()> change; // of the run's state, as the moving thread makes it
        QString count;
        bool cancelEnabled;
        QString file; // how the file's label begins
    };
    const std::vector<Step> steps{
        {"files on one disk",
         [&] {
             monitor.setTotal(812);
             monitor.setPosition(300);
         },
         "300 of 812", true, "pic300.jpg"},
        {"copies to another disk: by their bytes",
         [&] {
             monitor.setBytesTotal(9'800'000'000);
             monitor.addBytesCopied(4'120'000'000);
         },
         "4.1 of 9.8 GB", true, "pic300.jpg"},
        // No byte for twelve seconds: the strip says so, counting up, instead of freezing.
        {"the disk stops answering", [&] { monitor.beat(RunMonitor::nowMs() - 12'300); },
         "waiting for the disk (12 s)", true, "pic300.jpg"},
        {"it answers again",
         [&] {
             monitor.beat();
             monitor.addBytesCopied(10'000'000);
         },
         "4.1 of 9.8 GB", true, "pic300.jpg"},
        {"cancel while copying", [&] { monitor.requestCancel(); }, "4.1 of 9.8 GB", false,
         "Cancelling after pic300.jpg"},
        // The check of the copies made goes on, and Cancel stops it.
        {"the check",
         [&] {
             monitor.addBytesCopied(5'670'000'000);
             monitor.startCheck(812, 9'800'000'000);
             monitor.setChecked(312, 4'100'000'000);
         },
         "Checking the copies: 312 of 812 (4.1 of 9.8 GB)", true, ""},
        {"the check waits for the disk", [&] { monitor.beat(RunMonitor::nowMs() - 5'200); },
         "waiting for the disk (5 s)", true, ""},
        {"cancel while checking",
         [&] {
             monitor.setChecked(312, 4'100'000'000);
             monitor.requestCancel();
         },
         "Checking the copies: 312 of 812 (4.1 of 9.8 GB)", false, "Cancelling: the copies"},
    };

    QStringList seen;
    QStringList expected;
    std::vector<int> bar;
    const auto fileName = [](int row) { return QStringLiteral("pic%1.jpg").arg(row + 1); };
    progress.start();
    for (const Step &s : steps) {
        s.change();
        // As the run's owner does every RunProgress::ShowEveryMs while the run works elsewhere.
        progress.showPosition(monitor, fileName);
        const auto fileShown = [&] {
            return s.file.isEmpty() ? file->text().isEmpty() : file->text().startsWith(s.file);
        };
        const auto line = [&](const QString &count, bool cancelEnabled, bool fileOk) {
            return QStringLiteral("%1: %2 | %3 | file %4")
                .arg(s.what, count, cancelEnabled ? "Cancel" : "-",
                     fileOk ? QStringLiteral("as expected") : file->text());
        };
        seen << line(count->text(), cancel->isEnabled(), fileShown());
        expected << line(s.count, s.cancelEnabled, true);
        bar.push_back(progress.prbMove()->value() * 1000 / progress.prbMove()->maximum());
    }
    QCOMPARE(seen, expected);
    // The bar: the files, the bytes, the bytes checked.
    QCOMPARE(bar, (std::vector<int>{369, 420, 420, 421, 421, 418, 418, 418}));
}

QTEST_MAIN(tst_RunProgress)
#include "tst_runprogress.moc"
