// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "previewcases.h"

#include "fixtures.h"
#include "frmlist.h"
#include "harness.h"
#include "nativepath.h"
#include "preview/picturepreview.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTreeView>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr QSize kPicture(6000, 4000);
// The preview window's size: three fifths of a 1920 × 1080 screen, as it opens there.
constexpr QSize kWindow(1152, 648);

// A picture with what a photograph has for its decoder: smooth shading, edges, and grain on
// every pixel (a flat picture would decode far faster than a camera's).
fs::path cameraPicture(const fs::path &folder)
{
    const fs::path file = folder / "IMG_0001.jpg";
    if (fs::exists(file))
        return file;
    fs::create_directories(folder);
    QImage image(kPicture, QImage::Format_RGB32);
    {
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, kPicture.height());
        sky.setColorAt(0, QColor(29, 43, 100));
        sky.setColorAt(1, QColor(248, 205, 218));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        QRandomGenerator shapes(7);
        for (int i = 0; i < 400; ++i) {
            p.setBrush(QColor::fromHsv(shapes.bounded(360), 80 + shapes.bounded(120),
                                       60 + shapes.bounded(160)));
            p.drawEllipse(
                QPoint(shapes.bounded(kPicture.width()), shapes.bounded(kPicture.height())),
                40 + shapes.bounded(400), 40 + shapes.bounded(300));
        }
    }
    QRandomGenerator grain(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = int(grain.bounded(25)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
    check(image.save(QString::fromStdString(file.string()), "JPEG", 90),
          QStringLiteral("cannot write the picture"));
    return file;
}

// Space on the picture's row of lsvMain to the picture painted in the preview window.
std::vector<double> previewOurs(const fs::path &folder, int reps, QString *note)
{
    NullShell shell;
    RecordingSink sink;
    frmlist w{&shell, &sink};
    w.show();
    pointFolderBrowser(w, displayName(folder));
    w.tbrMain_ButtonClick(w.mainButton(1));
    QCoreApplication::processEvents();
    check(w.files().count() == 1, QStringLiteral("%1 rows listed").arg(w.files().count()));
    auto *lsvMain = w.findChild<QTreeView *>(QStringLiteral("lsvMain"));
    auto *preview = w.findChild<PicturePreview *>(QStringLiteral("frmPreview"));
    check(lsvMain && preview, QStringLiteral("no lsvMain or preview"));
    bool shown = false;
    QObject::connect(preview, &PicturePreview::shown, preview, [&] { shown = true; });
    // Opened once, then given the size it has on a desktop screen; it keeps that size.
    lsvMain->setFocus();
    check(preview->open(lsvMain), QStringLiteral("the preview did not open"));
    preview->resize(kWindow);
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QSize onScreen;
    const auto samples = measure(
        reps, true,
        [&] {
            preview->close();
            QCoreApplication::processEvents();
            lsvMain->setFocus();
            shown = false;
        },
        [&] {
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(lsvMain, &space);
            while (!shown)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            preview->repaint();
        });
    check(preview->message().isEmpty(), QStringLiteral("preview says: ") + preview->message());
    onScreen = preview->shownSize();
    checkNoMessages(sink);
    *note = QStringLiteral("%1 x %2 picture of %3 MB shown at %4 x %5")
                .arg(kPicture.width())
                .arg(kPicture.height())
                .arg(double(fs::file_size(folder / "IMG_0001.jpg")) / 1e6, 0, 'f', 1)
                .arg(onScreen.width())
                .arg(onScreen.height());
    return samples;
}

// The plain way: the whole picture decoded, then scaled to the same size, on one thread.
std::vector<double> previewBaseline(const fs::path &folder, int reps)
{
    const QString file = QString::fromStdString((folder / "IMG_0001.jpg").string());
    QSize scaled;
    const auto samples = measure(reps, true, {}, [&] {
        const QImage full(file);
        scaled = full.scaled(kWindow, Qt::KeepAspectRatio, Qt::SmoothTransformation).size();
    });
    check(scaled.isValid(), QStringLiteral("the baseline read no picture"));
    return samples;
}

void previewSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const fs::path folder = paths.data / "preview";
    cameraPicture(folder);
    r.samples = ours ? previewOurs(folder, reps, &r.note) : previewBaseline(folder, reps);
}

} // namespace

const std::vector<CaseInfo> &previewCases()
{
    // clang-format off
    static const std::vector<CaseInfo> cases = {
        {.id = QStringLiteral("preview"), .run = previewSide,
         .title = QStringLiteral("quick preview of a 6000 x 4000 JPEG: Space to the picture "
                                 "painted"),
         .baseline = QStringLiteral("QImage of the whole picture, then scaled to the same size"),
         .limits = {.maxMs = 300}, .atMillion = {},
         .reps = 9, .rounds = 3, .gui = true, .fixedFiles = 1, .perFile = false},
    };
    // clang-format on
    return cases;
}
