// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Keeps every input away from the application's windows while a run works, so that no
// command, key, click, drag, sort or close acts meanwhile, and nothing the user did then
// acts afterwards: the events are taken and dropped, not held back.
//
// Paint, resize and timer events go on as usual. What keeps its input: the widgets allowed
// here (the Cancel button), the close of the windows allowed to ask about it, and a modal
// dialog the program opens meanwhile (a question or a message box). Esc in a guarded window
// calls the escape handler instead.
class InputGuard : public QObject
{
    Q_OBJECT
public:
    explicit InputGuard(QObject *parent = nullptr);
    ~InputGuard() override;

    // Only window's input is kept away (by default every window's): the program's other
    // windows (About, Help) keep theirs, and Esc there is theirs too.
    void guardOnly(QWidget *window) { m_window = window; }
    // widget and everything on it keep their input.
    void allow(QWidget *widget);
    // A close of window reaches it (its handler decides); other closes are dropped.
    void allowClose(QWidget *window);
    void onEscape(std::function<void()> escape) { m_escape = std::move(escape); }

    // Delivers every event that has arrived so far, so that the input among them is dropped
    // here rather than acted on once the guard is gone.
    void drain();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool allowed(const QWidget *w) const;

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_allowed;
    QList<QPointer<QWidget>> m_closable;
    std::function<void()> m_escape;
};
