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
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTreeView>
#include <QtEndian>

#include <libheif/heif.h>
#include <libraw/libraw.h>

#include <filesystem>
#include <memory>

#include <sched.h>

namespace fs = std::filesystem;

namespace {

// The case's title and id text below spell this size out, so they have to change with it.
constexpr QSize kPicture(6000, 4000);
// The preview window's size: three fifths of a 1920 × 1080 screen, as it opens there.
constexpr QSize kWindow(1152, 648);

// A picture with what a photograph has for its decoder: smooth shading, edges, and grain on
// every pixel (a flat picture would decode far faster than a camera's).
QImage photograph(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(29, 43, 100));
        sky.setColorAt(1, QColor(248, 205, 218));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        QRandomGenerator shapes(7);
        const int scale = std::max(1, size.width() / 15);
        for (int i = 0; i < 400; ++i) {
            p.setBrush(QColor::fromHsv(shapes.bounded(360), 80 + shapes.bounded(120),
                                       60 + shapes.bounded(160)));
            p.drawEllipse(QPoint(shapes.bounded(size.width()), shapes.bounded(size.height())),
                          scale / 10 + shapes.bounded(scale),
                          scale / 10 + shapes.bounded(scale * 3 / 4));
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
    return image;
}

// A photograph of size saved as a JPEG at file (its folder made); false when it was there.
bool writePhotograph(const fs::path &file, QSize size, int quality)
{
    if (fs::exists(file))
        return false;
    fs::create_directories(file.parent_path());
    check(photograph(size).save(QString::fromStdString(file.string()), "JPEG", quality),
          QStringLiteral("cannot write the picture"));
    return true;
}

fs::path cameraPicture(const fs::path &folder)
{
    const fs::path file = folder / "IMG_0001.jpg";
    writePhotograph(file, kPicture, 90);
    return file;
}

// A phone's 12-megapixel HEIC (4032 x 3024), encoded by heif-enc from such a photograph at
// -q 60: 4.4 MB with the grain, where phones' own files are 2 to 4 MB; with a 320 x 240
// thumbnail, as a phone's carries. (A phone's picture is a grid of 512 x 512 tiles; neither
// heif-enc 1.15 nor libheif 1.15's encoding API writes a grid, so this one is a single image.)
constexpr QSize kPhone(4032, 3024);
constexpr int kPhoneThumbnail = 320;
fs::path phonePicture(const fs::path &folder)
{
    const fs::path file = folder / "IMG_0001.HEIC";
    if (fs::exists(file))
        return file;
    const fs::path jpeg = folder / "source.jpg";
    writePhotograph(jpeg, kPhone, 95);
    const int rc = QProcess::execute(QStringLiteral("heif-enc"),
                                     {QStringLiteral("-q"), QStringLiteral("60"),
                                      QStringLiteral("-t"), QString::number(kPhoneThumbnail),
                                      QStringLiteral("-o"), QString::fromStdString(file.string()),
                                      QString::fromStdString(jpeg.string())});
    check(rc == 0 && fs::exists(file),
          QStringLiteral("heif-enc could not write the HEIC (exit %1)").arg(rc));
    fs::remove(jpeg);
    return file;
}

// A raw file with a camera's full-size preview: the Fujifilm sample of tests/data with its
// embedded JPEG replaced by a 1616 x 1080 photograph that keeps the sample's EXIF block (LibRaw
// reads the camera's name there), the RAF header pointing at it.
constexpr QSize kRawPreview(1616, 1080);
fs::path rawPicture(const fs::path &folder)
{
    const fs::path file = folder / "DSCF0001.RAF";
    if (fs::exists(file))
        return file;
    fs::create_directories(folder);
    QFile sample(QStringLiteral(FRONDEL_TEST_DATA "/raw/FujiFilm.raf"));
    check(sample.open(QIODevice::ReadOnly), QStringLiteral("no raw sample in tests/data"));
    QByteArray raf = sample.readAll();
    const auto be32 = [&](int at) { return qFromBigEndian<quint32>(raf.constData() + at); };
    const QByteArray old = raf.mid(be32(84), be32(88));
    // The sample's APP1 (EXIF) segment, right after its start marker.
    check(old.startsWith("\xff\xd8\xff\xe1"),
          QStringLiteral("the sample's JPEG has no EXIF first"));
    const QByteArray app1 = old.mid(2, 2 + qFromBigEndian<quint16>(old.constData() + 4));
    QByteArray fresh;
    {
        QBuffer buffer(&fresh);
        buffer.open(QIODevice::WriteOnly);
        photograph(kRawPreview).save(&buffer, "JPEG", 92);
    }
    // Qt's JPEG starts with a JFIF APP0: the EXIF block takes its place.
    const int app0 = 2 + 2 + qFromBigEndian<quint16>(fresh.constData() + 4);
    const QByteArray jpeg = fresh.left(2) + app1 + fresh.mid(app0);
    const quint32 at = quint32(raf.size());
    qToBigEndian<quint32>(at, raf.data() + 84);
    qToBigEndian<quint32>(quint32(jpeg.size()), raf.data() + 88);
    QFile out(QString::fromStdString(file.string()));
    check(out.open(QIODevice::WriteOnly) && out.write(raf + jpeg) == raf.size() + jpeg.size(),
          QStringLiteral("cannot write the raw file"));
    return file;
}

// Space on the picture's row of lsvMain to the picture painted in the preview window; with
// firstPaint, to whatever shows first (a HEIC's thumbnail).
std::vector<double> previewOurs(const fs::path &folder, const fs::path &picture, QSize size,
                                int reps, QString *note, bool firstPaint = false)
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
    QObject::connect(preview, &PicturePreview::shown, preview,
                     [&] { shown = firstPaint || !preview->showsThumbnail(); });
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
            // The picture after the thumbnail decodes on the preview's one thread: each Space
            // starts with that thread free, as the first one does.
            while (preview->loading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    const bool thumbnail = preview->showsThumbnail();
    check(thumbnail == firstPaint && (!firstPaint || preview->loading()),
          QStringLiteral("the thumbnail was not what showed first"));
    checkNoMessages(sink);
    *note = QStringLiteral("%1 x %2 picture of %3 MB shown at %4 x %5")
                .arg(size.width())
                .arg(size.height())
                .arg(double(fs::file_size(picture)) / 1e6, 0, 'f', 1)
                .arg(onScreen.width())
                .arg(onScreen.height());
    if (thumbnail)
        *note += QStringLiteral(" (its %1 px thumbnail)").arg(kPhoneThumbnail);
    return samples;
}

// The plain way: the whole picture decoded, then scaled to the same size, on one thread.
std::vector<double> previewBaseline(const fs::path &folder, int reps)
{
    const QString file = QString::fromStdString((folder / "IMG_0001.jpg").string());
    QSize scaled;
    const auto samples = measure(reps, true, {}, [&] {
        const QImage full(file);
        // Keeping the proportions, 6000 x 4000 fits into 1152 x 648 by its height and becomes 972
        // x 648.
        scaled = full.scaled(kWindow, Qt::KeepAspectRatio, Qt::SmoothTransformation).size();
    });
    check(scaled.isValid(), QStringLiteral("the baseline read no picture"));
    return samples;
}

// libheif alone: the whole picture (or with thumbnail, its first thumbnail) decoded to RGB,
// then scaled with Qt to the window's size, on one thread.
std::vector<double> heifBaseline(const fs::path &file, int reps, bool thumbnail = false)
{
    QFile f(QString::fromStdString(file.string()));
    check(f.open(QIODevice::ReadOnly), QStringLiteral("cannot open the HEIC"));
    const QByteArray bytes = f.readAll();
    QSize scaled;
    const auto samples = measure(reps, true, {}, [&] {
        heif_context *ctx = heif_context_alloc();
        heif_context_read_from_memory_without_copy(ctx, bytes.constData(), size_t(bytes.size()),
                                                   nullptr);
        heif_image_handle *handle = nullptr;
        heif_context_get_primary_image_handle(ctx, &handle);
        if (thumbnail) {
            heif_item_id id = 0;
            heif_image_handle *thumb = nullptr;
            if (heif_image_handle_get_list_of_thumbnail_IDs(handle, &id, 1) == 1 &&
                heif_image_handle_get_thumbnail(handle, id, &thumb).code == heif_error_Ok) {
                heif_image_handle_release(handle);
                handle = thumb;
            }
        }
        heif_image *image = nullptr;
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          nullptr);
        int stride = 0;
        const uint8_t *p = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const QImage view(p, heif_image_get_width(image, heif_channel_interleaved),
                          heif_image_get_height(image, heif_channel_interleaved), stride,
                          QImage::Format_RGB888);
        const QSize box = kPhone.scaled(kWindow, Qt::KeepAspectRatio);
        scaled = view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation).size();
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(ctx);
    });
    check(scaled.isValid(), QStringLiteral("the baseline read no picture"));
    return samples;
}

// Set, the HEIC cases run on every core the process may use instead of the one the bench pins
// each side to (for a note beside the pinned rows; the table's rows are pinned).
void unpinIfAsked()
{
    if (qEnvironmentVariableIsEmpty("FRONDEL_BENCH_ALL_CORES"))
        return;
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &all);
    sched_setaffinity(0, sizeof all, &all);
}

// LibRaw's embedded preview, then the whole JPEG decoded with Qt, on one thread.
std::vector<double> rawBaseline(const fs::path &file, int reps)
{
    QSize decoded;
    const auto samples = measure(reps, true, {}, [&] {
        auto raw = std::make_unique<LibRaw>();
        if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS || raw->unpack_thumb() != LIBRAW_SUCCESS)
            return;
        const QImage image =
            QImage::fromData(reinterpret_cast<const uchar *>(raw->imgdata.thumbnail.thumb),
                             int(raw->imgdata.thumbnail.tlength), "JPEG");
        decoded = image.size();
    });
    check(decoded == kRawPreview, QStringLiteral("the baseline read no preview"));
    return samples;
}

// Each case's side: its picture made once into a folder of its own, then timed.
void previewSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const fs::path folder = paths.data / "preview";
    const fs::path file = cameraPicture(folder);
    r.samples =
        ours ? previewOurs(folder, file, kPicture, reps, &r.note) : previewBaseline(folder, reps);
}

void previewHeicSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    unpinIfAsked();
    const fs::path folder = paths.data / "preview-heic";
    const fs::path file = phonePicture(folder);
    r.samples = ours ? previewOurs(folder, file, kPhone, reps, &r.note) : heifBaseline(file, reps);
}

void previewHeicFirstSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    unpinIfAsked();
    const fs::path folder = paths.data / "preview-heic";
    const fs::path file = phonePicture(folder);
    r.samples = ours ? previewOurs(folder, file, kPhone, reps, &r.note, true)
                     : heifBaseline(file, reps, true);
}

void previewRawSide(SideResult &r, bool ours, const BenchPaths &paths, int reps)
{
    const fs::path folder = paths.data / "preview-raw";
    const fs::path file = rawPicture(folder);
    r.samples =
        ours ? previewOurs(folder, file, kRawPreview, reps, &r.note) : rawBaseline(file, reps);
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
        {.id = QStringLiteral("preview-heic-first"), .run = previewHeicFirstSide,
         .title = QStringLiteral("quick preview of a 12-megapixel HEIC: Space to its thumbnail "
                                 "painted"),
         .baseline = QStringLiteral("libheif's decode of the thumbnail, then scaled to the "
                                    "same size"),
         .limits = {.maxMs = 300}, .atMillion = {},
         .reps = 9, .rounds = 3, .gui = true, .fixedFiles = 1, .perFile = false},
        {.id = QStringLiteral("preview-heic"), .run = previewHeicSide,
         .title = QStringLiteral("quick preview of a 12-megapixel HEIC: Space to the whole "
                                 "picture painted"),
         .baseline = QStringLiteral("libheif's decode of the whole picture, then scaled to the "
                                    "same size"),
         .limits = {.maxMs = 300}, .atMillion = {},
         .reps = 9, .rounds = 3, .gui = true, .fixedFiles = 1, .perFile = false},
        {.id = QStringLiteral("preview-raw"), .run = previewRawSide,
         .title = QStringLiteral("quick preview of a raw file: Space to its embedded 1616 x 1080 "
                                 "JPEG painted"),
         .baseline = QStringLiteral("LibRaw's embedded preview, then the whole JPEG decoded"),
         .limits = {.maxMs = 150}, .atMillion = {},
         .reps = 9, .rounds = 3, .gui = true, .fixedFiles = 1, .perFile = false},
    };
    // clang-format on
    return cases;
}
