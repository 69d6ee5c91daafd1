// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "backgroundwork.h"
#include "preview/picturedecoder.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

class QAbstractItemView;
class QLabel;

// The quick preview: Space on a row of a list it is attached to shows the row's picture in a
// window of its own, scaled to fit, with its name, pixel size and file size. The arrow keys
// go to the previous or next row of that list (the list's current row moves with it, and the
// preview follows the list's current row while it is open); Space or Esc closes it.
//
// Pictures are decoded on a thread of the preview's own, scaled while decoding; the window
// shows "Loading" meanwhile, or the thumbnail a HEIF file carries. A result for a row the user has
// moved away from is dropped, and a row passed over before its turn came is never decoded.
class PicturePreview : public QWidget
{
    Q_OBJECT
public:
    // The file a list's row stands for; an empty path when it stands for none.
    struct Entry
    {
        std::filesystem::path file;
        QString name; // as shown
    };
    using EntryOf = std::function<Entry(int row)>;

    // A window of its own over owner (the main window).
    explicit PicturePreview(QWidget *owner);

    // Space on a row of view opens the preview of the row's file; Space there again closes it.
    void attach(QAbstractItemView *view, EntryOf entryOf);
    // Shows the current row of view (an attached view), opening the window; false when the
    // list has no current row.
    bool open(QAbstractItemView *view);
    // Moves the list's current row by delta, or to row, within the list.
    void step(int delta);
    void goTo(int row);

    // What the window shows: the line under the picture, the sentence shown instead of a
    // picture (empty while a picture or "Loading" shows), the picture's size on the screen.
    QString caption() const;
    QString message() const;
    // True from Space until the picture shows, also while the file's own thumbnail stands in
    // for it (showsThumbnail()).
    bool loading() const { return m_loading; }
    bool showsThumbnail() const;
    QSize shownSize() const;
    const std::filesystem::path &file() const { return m_entry.file; }

signals:
    // A decoded picture, or the sentence why there is none, now shows for file(); first for
    // the file's thumbnail when it carries one (showsThumbnail()), then for the picture.
    void shown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int listRow() const;
    void showRow(int row);
    // Starts decoding the shown entry for the picture area's present size.
    void decode();
    void take(const DecodedPicture &picture);
    // Shows the held picture scaled to the picture area; decodes again when the area grew
    // past what was decoded.
    void fit();
    QSize pictureBox() const;
    void placeOverOwner();

    QHash<QAbstractItemView *, EntryOf> m_lists;
    QPointer<QAbstractItemView> m_view;
    int m_row = -1;
    Entry m_entry;
    DecodedPicture m_picture; // the last one taken, kept to fit it again on a resize
    QSize m_decodedFor;       // the box m_picture was decoded for
    bool m_loading = false;
    bool m_placed = false;

    QLabel *m_lblPicture = nullptr;
    QLabel *m_lblInfo = nullptr;
    QTimer m_redecode;

    // One decoding thread: pictures are decoded one at a time, only the latest one asked for
    // is still wanted.
    BackgroundWork m_decoding{QStringLiteral("frondel-preview")};
};
