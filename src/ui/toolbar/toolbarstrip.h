// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QFrame>

class QAction;
class QGroupBox;
class QIcon;
class QSlider;
class QToolBar;

// The toolbar strip picBar: the commands (tbrMain), the grouping controls in Frame1 (the mode
// buttons tbrCut and the length slider sldLeft) and the About and Help buttons (tbrUtil).
//
// Every button reports its click with the button or its key; the window's handlers act on it.
// Each is reached by Tab and pressed by Space or Enter, has a shortcut that its tooltip names,
// and the mode buttons show which mode is on.
class ToolbarStrip : public QFrame
{
    Q_OBJECT
public:
    explicit ToolbarStrip(QWidget *parent = nullptr);

    // The main toolbar's buttons from 1, and the slider.
    QAction *mainButton(int index) const;
    QSlider *sldLeft() const { return m_sldLeft; }

    // The mode button of the grouping mode now on (a CutMode name) shows pressed.
    void showCutMode(const QString &mode);
    // Puts the strip's buttons and the slider into the focus order after previous; returns
    // the last of them.
    QWidget *takeFocusAfter(QWidget *previous);

    // The height in pixels the strip needs to show its toolbars whole.
    int neededHeight() const;

    // The start-up set-up: the command buttons' pictures from the image list (the grouping
    // buttons have their modes' own), and the controls' places inside the strip.
    void setPictures(const QIcon (&ImageList1)[5]);
    void placeControls();

signals:
    void mainButtonClicked(QAction *Button);
    void cutButtonClicked(const QString &key);
    void utilButtonClicked(const QString &key);
    // Every change of the slider's value, by the user or not.
    void lengthChanged(int value);
    // A user's change that regroups: every action but a drag gives the value it is about to
    // set; a drag gives lengthDragReleased() at its end, with the value already set.
    void lengthPicked(int value);
    void lengthDragReleased();

private:
    void onSliderAction(int action);

    QToolBar *m_tbrMain = nullptr;
    QGroupBox *m_Frame1 = nullptr;
    QToolBar *m_tbrCut = nullptr;
    QSlider *m_sldLeft = nullptr;
    QToolBar *m_tbrUtil = nullptr;
    QAction *m_mainButtons[3] = {};
};
