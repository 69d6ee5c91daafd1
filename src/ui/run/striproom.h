// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The strips docked along the canvas's bottom edge (a run's progress, its account and the
// account's details) take their room from the controls above them instead of covering them:
// while a strip shows, every other control on the canvas ends above it. When a strip goes,
// relayout() gives the controls their whole height back.
class StripRoom : public QObject
{
    Q_OBJECT
public:
    StripRoom(QWidget *canvas, const QList<QWidget *> &strips, std::function<void()> relayout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The top of the highest strip that shows, or the canvas's height when none does.
    int limit() const;
    void fit(QWidget *control) const;
    void fitAll() const;
    bool isStrip(const QObject *o) const;

    QWidget *m_canvas = nullptr;
    QList<QPointer<QWidget>> m_strips;
    std::function<void()> m_relayout;
    bool m_busy = false;
};
