// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/picturepreview.h"
#include "accessiblenames.h"
#include "readablecolours.h"

#include "commands.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// A resize settles before the picture is decoded again for the new size.
constexpr int RedecodeDelayMs = 150;

// Counts in steps of 1024 with one decimal, so 1536 bytes come out as 1.5 of the next unit,
// written the way the user's locale writes numbers.
QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

PicturePreview::PicturePreview(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Frondel preview"));
    setFocusPolicy(Qt::StrongFocus);
    // Closing only hides the window, so the same object, with its attached lists and its place on
    // the screen, serves the next open().
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_lblPicture = new QLabel(this);
    m_lblPicture->setObjectName(QStringLiteral("lblPicture"));
    m_lblPicture->setAlignment(Qt::AlignCenter);
    m_lblPicture->setWordWrap(true);
    m_lblPicture->setMinimumSize(64, 64);
    // The label takes whatever room the layout leaves. The pixmap's own size must not steer the
    // layout, since fit() derives that pixmap from the label's size.
    m_lblPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_lblPicture->setAutoFillBackground(true);
    QPalette pal = m_lblPicture->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    // Messages such as "Loading ..." and error sentences are drawn on this same dark ground, so
    // the text colour is chosen to go with it.
    pal.setColor(QPalette::WindowText, ReadableColours::textOn(pal.color(QPalette::Dark), pal));
    m_lblPicture->setPalette(pal);

    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    // A file name may hold characters that look like markup; they are to appear as they are.
    m_lblInfo->setTextFormat(Qt::PlainText);
    m_lblInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);
    layout->addWidget(m_lblPicture, 1);
    layout->addWidget(m_lblInfo);
    m_lblInfo->setContentsMargins(8, 0, 8, 0);

    // start() on a running timer begins the wait anew, so a run of resize events ends in one
    // timeout instead of one for each event.
    m_redecode.setSingleShot(true);
    m_redecode.setInterval(RedecodeDelayMs);
    connect(&m_redecode, &QTimer::timeout, this, &PicturePreview::decode);
    AccessibleNames::apply(this);
}

// The view needs its model before this call: the connection is made to the selection model it has
// now, and QAbstractItemView::setModel() would bring in another. entryOf is kept for as long as
// the list is, and showRow() asks it for a row's name and file.
void PicturePreview::attach(QAbstractItemView *view, EntryOf entryOf)
{
    m_lists.insert(view, std::move(entryOf));
    view->installEventFilter(this);
    // While the preview is open it shows whatever row becomes the list's current one.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, view](const QModelIndex &current) {
                if (isVisible() && m_view == view && current.isValid() && current.row() != m_row)
                    showRow(current.row());
            });
}

bool PicturePreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        // Ctrl+Space stays the list's own: it selects or deselects the current row.
        const Qt::Key key = Command::of(Command::Id::Preview).keySequence()[0].key();
        if (ke->key() == key && !(ke->modifiers() & Qt::ControlModifier)) {
            // A Space held down opens or closes once, not on and off.
            if (ke->isAutoRepeat())
                return true;
            // attach() installs this filter on item views, which is what makes the cast valid. The
            // key is consumed even when open() refuses, so the list does not act on it either.
            auto *view = static_cast<QAbstractItemView *>(watched);
            if (isVisible() && m_view == view)
                close();
            else
                open(view);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns false and leaves the window as it was when the view was not attached, has no model or
// has no current row. If the window is already open for another list, it switches to this one.
bool PicturePreview::open(QAbstractItemView *view)
{
    if (!m_lists.contains(view) || !view->model())
        return false;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return false;
    m_view = view;
    // Placed over the owner only the first time; later openings keep the position and size the
    // user gave the window.
    if (!m_placed) {
        placeOverOwner();
        m_placed = true;
    }
    // Must come before showRow(): decode() does nothing while the window is hidden, and the row
    // would stay at "Loading ...".
    show();
    raise();
    activateWindow();
    setFocus();
    m_row = -1;
    showRow(current.row());
    return true;
}

void PicturePreview::placeOverOwner()
{
    const QWidget *owner = parentWidget();
    const QScreen *screen = owner ? owner->screen() : this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Three fifths of the free screen area but at least 480 × 360: an area of 1920 × 1040 gives
    // 1152 × 624. The bound in the next step wins over that minimum on a smaller screen.
    const QSize size(std::max(480, area.width() * 3 / 5), std::max(360, area.height() * 3 / 5));
    resize(size.boundedTo(area.size()));
    const QPoint centre = owner ? owner->frameGeometry().center() : area.center();
    QRect frame(QPoint(), this->size());
    frame.moveCenter(centre);
    // Wholly on the screen, even when the owner is not.
    frame.moveLeft(
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    // The inner max keeps std::clamp's upper limit from dropping below its lower one, which is
    // undefined. With an area and a frame both 300 high from top 0, bottom() is 299 and the limit
    // would be -1; max makes it 0.
    frame.moveTop(
        std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    move(frame.topLeft());
}

// The list's current row counts before the one shown here, so stepping starts from where the list
// stands; m_row serves when the list has no current row.
int PicturePreview::listRow() const
{
    return m_view && m_view->currentIndex().isValid() ? m_view->currentIndex().row() : m_row;
}

void PicturePreview::step(int delta)
{
    goTo(listRow() + delta);
}

// Rows beyond either end are clamped, so stepping on from row 9 of 10 asks for 10, gets 9 and
// returns without decoding the picture again.
void PicturePreview::goTo(int row)
{
    if (!m_view || !m_view->model())
        return;
    const int count = m_view->model()->rowCount(m_view->rootIndex());
    if (count == 0)
        return;
    row = std::clamp(row, 0, count - 1);
    if (row == listRow())
        return;
    // The list's current row moves; the preview follows it (attach()).
    const QModelIndex index = m_view->model()->index(row, 0, m_view->rootIndex());
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
    // setCurrentIndex() raises currentChanged before it returns, so the handler from attach() has
    // normally shown the row by now. This covers the cases it passes over, such as a hidden
    // window.
    if (m_row != row)
        showRow(row);
}

void PicturePreview::showRow(int row)
{
    const auto it = m_lists.constFind(m_view.data());
    if (it == m_lists.constEnd())
        return;
    m_row = row;
    m_entry = (*it)(row);
    m_picture = {};
    m_decodedFor = {};
    setWindowTitle(QStringLiteral("%1 - Frondel").arg(m_entry.name));
    m_lblPicture->setPixmap({});
    if (m_entry.file.empty()) {
        m_loading = false;
        // Without this a picture still being decoded for the previous row could replace the
        // message below.
        m_decoding.dropLatest();
        m_picture.error = QStringLiteral("This row stands for no file.");
        take(m_picture);
        return;
    }
    m_loading = true;
    m_lblPicture->setText(QStringLiteral("Loading %1 ...").arg(m_entry.name));
    m_lblInfo->setText(m_entry.name);
    decode();
}

// In device pixels, the unit pictures are decoded in: a label of 800 × 600 at a ratio of 1.5 asks
// for 1200 × 900.
QSize PicturePreview::pictureBox() const
{
    return m_lblPicture->contentsRect().size() * m_lblPicture->devicePixelRatioF();
}

// Runs for a new row and again when m_redecode fires. In the second case m_loading is already
// false, so an early thumbnail is discarded and the picture on show stays until its replacement
// arrives.
void PicturePreview::decode()
{
    if (m_entry.file.empty() || !isVisible())
        return;
    // Applies a pending layout first; right after show() the label may not have its final size
    // yet, and the box would be wrong.
    if (QLayout *l = layout())
        l->activate();
    const QSize box = pictureBox();
    // Copied for the job, because the next showRow() overwrites m_entry.
    const std::filesystem::path file = m_entry.file;
    // A result for a row the user has moved away from, or for a closed window, is dropped.
    // A thumbnail the file carries shows at once, the picture when it is decoded.
    m_decoding.latestInSteps<DecodedPicture>(
        this,
        [file, box](QPromise<DecodedPicture> &promise) {
            // One promise carries both steps in order: decodePicture() calls early before it
            // returns the final result.
            promise.addResult(decodePicture(
                file, box, [&promise](const DecodedPicture &early) { promise.addResult(early); }));
        },
        [this, box](const DecodedPicture &picture) {
            // A thumbnail that comes late (it cannot) never hides the picture.
            if (picture.thumbnail && !m_loading)
                return;
            m_decodedFor = box;
            take(picture);
        });
}

void PicturePreview::take(const DecodedPicture &picture)
{
    m_picture = picture;
    // Still loading while the thumbnail stands in for the picture.
    m_loading = picture.thumbnail;
    QStringList info{m_entry.name};
    if (m_picture.fullSize.isValid())
        info << (m_picture.embeddedPreview ? QStringLiteral("embedded preview %1 × %2")
                 : m_picture.thumbnail     ? QStringLiteral("thumbnail of %1 × %2 pixels")
                                           : QStringLiteral("%1 × %2 pixels"))
                    .arg(m_picture.fullSize.width())
                    .arg(m_picture.fullSize.height());
    if (!m_picture.format.isEmpty())
        info << QString::fromLatin1(m_picture.format).toUpper();
    if (m_picture.bytes >= 0)
        info << sizeText(m_picture.bytes);
    if (m_view && m_view->model())
        info << QStringLiteral("%1 of %2")
                    .arg(m_row + 1)
                    .arg(m_view->model()->rowCount(m_view->rootIndex()));
    m_lblInfo->setText(info.join(QStringLiteral("    ")));
    if (m_picture.image.isNull()) {
        m_lblPicture->setPixmap({});
        m_lblPicture->setText(m_picture.error);
    } else {
        fit();
    }
    // Raised for a thumbnail, a picture and an error alike, so one row may raise it twice;
    // showsThumbnail() tells the first time from the second.
    emit shown();
}

void PicturePreview::fit()
{
    if (m_picture.image.isNull())
        return;
    const QSize box = pictureBox();
    // Scaling starts from the decoded image, not from the pixmap on show, so repeated resizing
    // does not add up losses. A picture smaller than the box keeps its size.
    QImage image = m_picture.image;
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio a pixmap 1200 pixels wide would claim 1200 logical units instead of 800 on
    // a 1.5 screen.
    pixmap.setDevicePixelRatio(m_lblPicture->devicePixelRatioF());
    m_lblPicture->setPixmap(pixmap);
    // The area grew past what was decoded, and the picture has more to give: decode again
    // (not while the picture itself is on its way).
    if (m_picture.thumbnail)
        return;
    const QSize full = m_picture.fullSize;
    const QSize decoded = m_picture.image.size();
    if ((box.width() > decoded.width() && full.width() > decoded.width()) ||
        (box.height() > decoded.height() && full.height() > decoded.height()))
        m_redecode.start();
}

void PicturePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While only "Loading ..." is on show there is nothing to fit; a thumbnail is refitted
    // although the picture is still to come.
    if (!m_loading || m_picture.thumbnail)
        fit();
}

void PicturePreview::hideEvent(QHideEvent *event)
{
    // Whatever is still being decoded is for nobody now.
    m_decoding.dropLatest();
    m_redecode.stop();
    m_loading = false;
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for instance on minimising, and must not
    // pull the focus. After a close the keyboard goes back to the list the preview was opened
    // from.
    if (m_view && !event->spontaneous()) {
        if (QWidget *w = m_view->window())
            w->activateWindow();
        m_view->setFocus();
    }
}

void PicturePreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        // The repeats of the key that opened the window do not close it.
        if (!event->isAutoRepeat())
            close();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        step(-1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step(1);
        return;
    case Qt::Key_Home:
        goTo(0);
        return;
    case Qt::Key_End:
        // Relies on goTo() clamping to the last row.
        goTo(std::numeric_limits<int>::max());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

QString PicturePreview::caption() const
{
    return m_lblInfo->text();
}

QString PicturePreview::message() const
{
    // Empty while loading, so that the "Loading ..." text is not reported as the reason why
    // nothing is shown.
    return m_loading || !m_picture.image.isNull() ? QString() : m_lblPicture->text();
}

bool PicturePreview::showsThumbnail() const
{
    return m_picture.thumbnail && !m_picture.image.isNull();
}

QSize PicturePreview::shownSize() const
{
    // In logical units, the reverse of pictureBox(): 1200 × 900 pixels at 1.5 give 800 × 600.
    // Invalid while the label shows text.
    const QPixmap p = m_lblPicture->pixmap();
    return p.isNull() ? QSize() : p.deviceIndependentSize().toSize();
}
