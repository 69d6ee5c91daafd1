// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QWidget;

// Key codes of the key handlers.
namespace KeyCodes {
constexpr int vbKeyDelete = 46;
constexpr int vbKeyF5 = 116;
constexpr int vbKeyReturn = 13;
} // namespace KeyCodes

// Turns the toolkit's events on the window's controls into calls of the window's handlers,
// with the arguments those take: key codes, and pointer positions in twips.
//
// The handlers never take a key or a double-click from its control; a splitter's pointer
// events are the handlers' alone. A key an open in-place editor passes on is not its view's.
class ControlEvents : public QObject
{
    Q_OBJECT
public:
    using KeyDown = std::function<void(int KeyCode, Qt::KeyboardModifiers Shift)>;
    using KeyPress = std::function<void(int KeyAscii)>;
    using Mouse = std::function<void(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X,
                                     double Y)>;

    explicit ControlEvents(QObject *parent = nullptr);

    // The key code of a toolkit key: letters, digits and the keys above; 0 for any other.
    static int keyCodeOf(int key);

    // Every key pressed in control; keyPress gets only Enter, as vbKeyReturn, after keyDown.
    void onKeys(QWidget *control, KeyDown keyDown, KeyPress keyPress = {});
    // A double-click on target (a view's viewport).
    void onDblClick(QWidget *target, std::function<void()> dblClick);
    // Press, move and release of the pointer on control.
    void onMouse(QWidget *control, Mouse down, Mouse move, Mouse up);
    void onResize(QWidget *control, std::function<void()> resized);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Handlers
    {
        KeyDown keyDown;
        KeyPress keyPress;
        std::function<void()> dblClick;
        Mouse down;
        Mouse move;
        Mouse up;
        std::function<void()> resized;
    };
    Handlers &handlersOf(QWidget *control);

    QHash<const QObject *, Handlers> m_handlers;
};
