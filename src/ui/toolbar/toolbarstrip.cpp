// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "toolbar/toolbarstrip.h"

#include "commands.h"
#include "groupingmode.h"
#include "iconpath.h"
#include "layout.h"
#include "toolbar/buttonkeys.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QIcon>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace {

const char KeyProperty[] = "key";

// The room one button of tbrCut takes: a 16-pixel picture with the button's margins.
constexpr double CutButtonTwips = 360;

QToolBar *makeToolBar(QWidget *parent, const char *name, int iconSize, Qt::ToolButtonStyle style)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setToolButtonStyle(style);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

// A button of bar for command, its key kept for the handlers. The tooltip says what the
// button does and names its key; a caption is never repeated there.
QAction *addButton(QToolBar *bar, const Command &command, ButtonKeys *keys)
{
    QAction *a = command.makeAction(bar);
    a->setProperty(KeyProperty, command.key);
    bar->addAction(a);
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
    if (!command.accessibleName.isEmpty())
        button->setAccessibleName(command.accessibleName);
    keys->take(button);
    return a;
}

QString keyOf(const QAction *a)
{
    return a->property(KeyProperty).toString();
}

// A toolbar at its place, never smaller than its buttons need.
void placeToolBar(QToolBar *bar, const TwipsRect &r)
{
    const QRect g = r.toPixels();
    const QSize hint = bar->sizeHint();
    bar->setGeometry(g.x(), g.y(), std::max(g.width(), hint.width()),
                     std::max(g.height(), hint.height()));
}

} // namespace

ToolbarStrip::ToolbarStrip(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("picBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    auto *keys = new ButtonKeys(this);
    m_tbrMain = makeToolBar(this, "tbrMain", 32, Qt::ToolButtonTextUnderIcon);
    const Command::Id main[] = {Command::Id::Source, Command::Id::Destination,
                                Command::Id::Organizer};
    for (int i = 0; i < 3; ++i) {
        QAction *a = m_mainButtons[i] = addButton(m_tbrMain, Command::of(main[i]), keys);
        connect(a, &QAction::triggered, this, [this, a] { emit mainButtonClicked(a); });
    }

    m_Frame1 = new QGroupBox(this);
    m_Frame1->setObjectName(QStringLiteral("Frame1"));

    // One button per grouping mode, in the table's order, with the mode's picture. The
    // buttons show which mode is on; a press on the one that is on regroups all the same.
    m_tbrCut = makeToolBar(m_Frame1, "tbrCut", 16, Qt::ToolButtonIconOnly);
    auto *modes = new QActionGroup(this);
    modes->setExclusive(true);
    for (const GroupingMode &mode : GroupingMode::all()) {
        QAction *a = addButton(m_tbrCut, *Command::ofMode(QString(mode.key)), keys);
        a->setIcon(QIcon(iconPath(QString(QLatin1String("small/") + mode.icon))));
        a->setCheckable(true);
        a->setActionGroup(modes);
        connect(a, &QAction::triggered, this, [this, a] { emit cutButtonClicked(keyOf(a)); });
    }

    m_sldLeft = new QSlider(Qt::Horizontal, m_Frame1);
    m_sldLeft->setObjectName(QStringLiteral("sldLeft"));
    m_sldLeft->setRange(0, 8);
    m_sldLeft->setValue(0);
    m_sldLeft->setSingleStep(1);
    m_sldLeft->setPageStep(5);
    m_sldLeft->setTickInterval(1);
    m_sldLeft->setTickPosition(QSlider::TicksBelow);
    m_sldLeft->setAccessibleName(QStringLiteral("Group name length"));
    m_sldLeft->setToolTip(
        QStringLiteral("How many letters name a group when grouping by length (0 to 8)"));
    connect(m_sldLeft, &QSlider::valueChanged, this, &ToolbarStrip::lengthChanged);
    connect(m_sldLeft, &QSlider::actionTriggered, this, &ToolbarStrip::onSliderAction);
    connect(m_sldLeft, &QSlider::sliderReleased, this, &ToolbarStrip::lengthDragReleased);

    m_tbrUtil = makeToolBar(this, "tbrUtil", 32, Qt::ToolButtonTextUnderIcon);
    for (const Command::Id id : {Command::Id::About, Command::Id::Help}) {
        QAction *a = addButton(m_tbrUtil, Command::of(id), keys);
        connect(a, &QAction::triggered, this, [this, a] { emit utilButtonClicked(keyOf(a)); });
    }
}

QAction *ToolbarStrip::mainButton(int index) const
{
    return index >= 1 && index <= 3 ? m_mainButtons[index - 1] : nullptr;
}

void ToolbarStrip::showCutMode(const QString &mode)
{
    for (QAction *a : m_tbrCut->actions()) {
        const GroupingMode *m = GroupingMode::byKey(keyOf(a));
        a->setChecked(m && mode == m->cutMode);
    }
}

QWidget *ToolbarStrip::takeFocusAfter(QWidget *previous)
{
    // The commands, the slider, the mode buttons and About and Help, in this order.
    auto buttonsOf = [](QToolBar *bar) {
        QList<QWidget *> buttons;
        for (QAction *a : bar->actions())
            buttons << bar->widgetForAction(a);
        return buttons;
    };
    const QList<QWidget *> chain = buttonsOf(m_tbrMain) + QList<QWidget *>{m_sldLeft} +
                                   buttonsOf(m_tbrCut) + buttonsOf(m_tbrUtil);
    for (QWidget *w : chain) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return previous;
}

int ToolbarStrip::neededHeight() const
{
    const int barHeight = std::max(m_tbrMain->sizeHint().height(), m_tbrUtil->sizeHint().height());
    return barHeight + 2 * frameWidth() + 4;
}

void ToolbarStrip::setPictures(const QIcon (&ImageList1)[5])
{
    m_mainButtons[0]->setIcon(ImageList1[4]);
    m_mainButtons[1]->setIcon(ImageList1[1]);
    m_mainButtons[2]->setIcon(ImageList1[2]);
    QList<QAction *> util = m_tbrUtil->actions();
    util[0]->setIcon(ImageList1[0]);
    util[1]->setIcon(ImageList1[3]);
}

void ToolbarStrip::placeControls()
{
    // Frame1 was made for two grouping buttons; each further one widens it, its toolbar and
    // its slider by one button and moves tbrUtil along, so every gap stays as it was.
    const double wider = CutButtonTwips * (double(m_tbrCut->actions().size()) - 2);
    placeToolBar(m_tbrMain, {0, 0, 3495, 600});
    m_Frame1->setGeometry(TwipsRect{3480, 0, 1695 + wider, 800}.toPixels());
    placeToolBar(m_tbrCut, {360, 120, 1095 + wider, 390});
    const QRect slider = TwipsRect{120, 480, 1455 + wider, 255}.toPixels();
    m_sldLeft->setGeometry(slider.x(), slider.y(), slider.width(),
                           std::max(slider.height(), m_sldLeft->sizeHint().height()));
    placeToolBar(m_tbrUtil, {5280 + wider, 0, 1935, 600});
}

void ToolbarStrip::onSliderAction(int action)
{
    // A drag regroups once, at the release; every other action of the user (a key, a click
    // on the groove, the wheel) regroups once with the value it is about to set.
    if (action == QAbstractSlider::SliderNoAction)
        return;
    if (action == QAbstractSlider::SliderMove && m_sldLeft->isSliderDown())
        return;
    emit lengthPicked(m_sldLeft->sliderPosition());
}
