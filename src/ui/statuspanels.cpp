// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "statuspanels.h"

#include "layout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

#include <algorithm>

// Shows three sunken labels side by side and words the note about a path that would not open. The
// constructor only creates the labels; applyGeometry() places them by hand, so it has to be called
// again when the widths or the bar's height change.
StatusPanels::StatusPanels(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stbMainPanels"));
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("stbMainPanel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setContentsMargins(3, 0, 3, 0);
        m_panels[i] = panel;
    }
}

QLabel *StatusPanels::panel(int index) const
{
    // Numbers 1 to 3 map to array slots 0 to 2; any other number gives null.
    return index >= 1 && index <= 3 ? m_panels[index - 1] : nullptr;
}

void StatusPanels::applyGeometry(const WindowGeometry &g)
{
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        const double w = i == 0 ? g.panel1Width : i == 1 ? g.panel2Width : g.panel3Width;
        const int wpx = std::max(1, Twips::toPixels(w));
        m_panels[i]->setGeometry(x, 0, wpx, height());
        // A gap of 2 pixels follows each panel: widths 100 and 50 put the panels at 0, 102 and
        // 154.
        x += wpx + 2;
    }
}

QString openFailedNote(const QWidget *bar, const QString &path, const QString &why)
{
    const QString pattern =
        QStringLiteral("Could not open %1: ") +
        (why.isEmpty() ? QStringLiteral("no program to open it was found") : why) + u'.';
    const QFontMetrics metrics(bar->font());
    // The bar's own margins and the size grip take a little of its width.
    const int room = bar->width() - 2 * bar->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) -
                     bar->style()->pixelMetric(QStyle::PM_SizeGripSize);
    // The fixed words are measured without the placeholder: with room 300 and words of 180, the
    // path gets 120 pixels.
    const int rest = metrics.horizontalAdvance(QString(pattern).remove(QLatin1String("%1")));
    return pattern.arg(metrics.elidedText(path, Qt::ElideMiddle, std::max(room - rest, 0)));
}
