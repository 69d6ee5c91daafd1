// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "run/runaccount.h"

#include "accounttext.h"
#include "layout.h"
#include "organizer.h"
#include "toolbar/buttonkeys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

// Builds the strip and the details list once, hidden, and from then on only fills, places, shows
// and hides them. Both are children of the canvas placed by hand: dock() computes their geometry,
// and the event filter on the canvas calls it again at each resize. showReport() fills in texts
// and buttons, keeps the report for those who act on the offers, and docks the strip. Clicks on
// Undo, Runs and the offers leave as signals; Details and Close are handled here.
RunAccount::RunAccount(QWidget *canvas, QObject *parent) : QObject(parent), m_canvas(canvas)
{
    m_details = new QListView(canvas);
    m_details->setObjectName(QStringLiteral("lstRunDetails"));
    // Lets the view measure one line instead of all of them, which counts when a run skipped very
    // many files.
    m_details->setUniformItemSizes(true);
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines = new QStringListModel(this);
    m_details->setModel(m_lines);
    m_details->hide();

    m_strip = new QWidget(canvas);
    m_strip->setObjectName(QStringLiteral("runAccount"));
    // A plain child widget paints no background of its own, so the canvas would show through the
    // strip.
    m_strip->setAutoFillBackground(true);
    QPalette pal = m_strip->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    m_strip->setPalette(pal);
    // The summary with the buttons for the whole run; below it, when the run left files whose
    // names were taken, the offers for them.
    auto *rows = new QVBoxLayout(m_strip);
    rows->setContentsMargins(4, 1, 2, 1);
    rows->setSpacing(1);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    rows->addLayout(row);
    // A widget of its own, so that label and buttons of the offers can be hidden as one row and
    // take no height.
    m_offers = new QWidget(m_strip);
    m_offers->setObjectName(QStringLiteral("accountOffers"));
    auto *offers = new QHBoxLayout(m_offers);
    offers->setContentsMargins(0, 0, 0, 0);
    offers->setSpacing(6);
    offers->addWidget(new QLabel(QStringLiteral("Names already taken:"), m_offers));
    rows->addWidget(m_offers);

    m_summary = new QLabel(m_strip);
    m_summary->setObjectName(QStringLiteral("lblAccount"));
    // The text's width is ignored, so a long summary does not push the buttons out; the stretch
    // below gives the label what they leave.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A long account goes on over more lines rather than end cut off: the strip grows for it.
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_summary, 1);

    m_cmdTrashCopies = new QPushButton(m_offers);
    m_cmdTrashCopies->setObjectName(QStringLiteral("cmdTrashCopies"));
    m_cmdTrashCopies->setToolTip(QStringLiteral("The files in the source folder go to the trash; "
                                                "their copies in the group folders stay"));
    connect(m_cmdTrashCopies, &QPushButton::clicked, this, &RunAccount::trashCopiesClicked);
    offers->addWidget(m_cmdTrashCopies);

    m_cmdKeepBoth = new QPushButton(QStringLiteral("Keep both"), m_offers);
    m_cmdKeepBoth->setObjectName(QStringLiteral("cmdKeepBoth"));
    connect(m_cmdKeepBoth, &QPushButton::clicked, this, &RunAccount::keepBothClicked);
    offers->addWidget(m_cmdKeepBoth);
    offers->addStretch(1);

    m_cmdDetails = new QToolButton(m_strip);
    m_cmdDetails->setObjectName(QStringLiteral("cmdDetails"));
    m_cmdDetails->setText(QStringLiteral("Details"));
    m_cmdDetails->setCheckable(true);
    // Unchecking the button in code comes through here too, which is how a new report closes the
    // list of the one before.
    connect(m_cmdDetails, &QToolButton::toggled, this, [this](bool on) {
        m_details->setVisible(on);
        dock();
        if (on)
            m_details->raise();
    });
    row->addWidget(m_cmdDetails);

    m_cmdUndo = new QPushButton(QStringLiteral("Undo"), m_strip);
    m_cmdUndo->setObjectName(QStringLiteral("cmdUndo"));
    m_cmdUndo->setToolTip(QStringLiteral("Move every file of this run back (Ctrl+Z)"));
    connect(m_cmdUndo, &QPushButton::clicked, this, &RunAccount::undoClicked);
    row->addWidget(m_cmdUndo);

    m_cmdRuns = new QToolButton(m_strip);
    m_cmdRuns->setObjectName(QStringLiteral("cmdRuns"));
    m_cmdRuns->setText(QStringLiteral("Runs\u2026"));
    m_cmdRuns->setToolTip(QStringLiteral("The last ten runs, each to undo newest first (Ctrl+H)"));
    connect(m_cmdRuns, &QToolButton::clicked, this, &RunAccount::runsClicked);
    row->addWidget(m_cmdRuns);

    m_cmdClose = new QToolButton(m_strip);
    m_cmdClose->setObjectName(QStringLiteral("cmdAccountClose"));
    m_cmdClose->setText(QStringLiteral("\u00d7"));
    m_cmdClose->setAutoRaise(true);
    m_cmdClose->setToolTip(QStringLiteral("Close"));
    m_cmdClose->setAccessibleName(QStringLiteral("Close the account"));
    connect(m_cmdClose, &QToolButton::clicked, this, &RunAccount::dismiss);
    row->addWidget(m_cmdClose);

    // Comes after every button is made, since buttons() hands out the pointers as they are at this
    // moment.
    auto *keys = new ButtonKeys(this);
    for (QAbstractButton *b : buttons())
        keys->take(b);

    m_strip->hide();
    // No layout of the canvas places the strip, so its resizes have to be watched.
    canvas->installEventFilter(this);
}

// Chains the buttons pairwise: previous to Details, Details to Undo and so on. The offers come
// last, as they lie in the lower row.
void RunAccount::takeFocusAfter(QWidget *previous)
{
    for (QWidget *w : buttons()) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QStringList RunAccount::detailLines() const
{
    return m_lines->stringList();
}

void RunAccount::showReport(const OrganizeReport &report, bool canUndo)
{
    // An empty summary means there is nothing to tell: the strip closes, and report() goes on
    // returning the report shown before.
    const QString text = accountSummary(report);
    if (text.isEmpty()) {
        dismiss();
        return;
    }
    m_summary->setText(text);
    m_summary->setToolTip(text);
    const QStringList lines = accountDetails(report);
    m_lines->setStringList(lines);
    m_cmdDetails->setEnabled(!lines.isEmpty());
    m_cmdDetails->setChecked(false);
    m_cmdUndo->setEnabled(canUndo);
    const auto n = report.identical.size();
    m_cmdTrashCopies->setText(
        n == 1
            ? QStringLiteral("Move the identical copy to the trash")
            : QStringLiteral("Move the %1 identical copies to the trash").arg(countText(int(n))));
    m_cmdTrashCopies->setVisible(n > 0);
    const auto different = report.different.size();
    m_cmdKeepBoth->setToolTip(
        different == 1
            ? QStringLiteral(
                  "Move the different file in under a new name, as \u201cname (2).jpg\u201d")
            : QStringLiteral("Move the %1 different files in under new names, as \u201cname "
                             "(2).jpg\u201d")
                  .arg(countText(int(different))));
    m_cmdKeepBoth->setVisible(different > 0);
    // Without this the label "Names already taken:" would stand alone when both buttons are
    // hidden.
    m_offers->setVisible(n > 0 || different > 0);
    // Kept for ClashOffers, which reads it when an offer is clicked.
    m_report = report;
    m_strip->show();
    // Once shown, for its layout to count the summary's lines.
    dock();
    m_strip->raise();
}

std::vector<QAbstractButton *> RunAccount::buttons() const
{
    return {m_cmdDetails, m_cmdUndo, m_cmdRuns, m_cmdClose, m_cmdTrashCopies, m_cmdKeepBoth};
}

// Hides the widgets only; the stored report and the lines stay until the next report replaces
// them.
void RunAccount::dismiss()
{
    // Unchecked as well as hidden, or the next click on Details would uncheck it and open nothing.
    m_cmdDetails->setChecked(false);
    m_strip->hide();
    m_details->hide();
}

bool RunAccount::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only looked at and then passed on, so the canvas still handles its own resize.
    if (watched == m_canvas && event->type() == QEvent::Resize)
        dock();
    return QObject::eventFilter(watched, event);
}

void RunAccount::dock()
{
    // The least height of one row: the larger of a fixed size and the Undo button with 2 pixels to
    // spare.
    const int line = std::max(Twips::toPixels(255), m_cmdUndo->sizeHint().height() + 2);
    const int w = m_canvas->width();
    // isVisibleTo() tells whether the offers would show with the strip, so it is right while the
    // strip is still hidden. With a line of 26, two rows need at least 2 * 26 + 1 = 53; a summary
    // wrapped to a layout height of 70 makes the strip 70.
    const int h = std::max(m_offers->isVisibleTo(m_strip) ? 2 * line + 1 : line,
                           m_strip->layout()->heightForWidth(w));
    m_strip->setGeometry(0, m_canvas->height() - h, w, h);
    // Room for about eight lines, but never more than half the canvas. With a font height of 16
    // that is 8 * 16 + 8 = 136; on a canvas 200 high it is cut to 100.
    const int listHeight =
        std::min(m_canvas->height() / 2, 8 * m_details->fontMetrics().height() + 8);
    // The list ends where the strip begins: on a canvas of 600 with a strip of 70 and a list of
    // 136, it starts at 394 and the strip at 530.
    m_details->setGeometry(0, m_canvas->height() - h - listHeight, w, listHeight);
}
