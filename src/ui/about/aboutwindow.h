// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "about/aboutcontacts.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTextEdit;
class Shell;

// The About window, which doubles as the help page: Picture1 with its labels lies over Text1
// and hides it completely; hiding Picture1 shows the help text.
class frmAbout : public QWidget
{
    Q_OBJECT
public:
    // The owner is the main window: the About window stays on top of it, centres on it and
    // closes with it.
    explicit frmAbout(QWidget *owner, Shell &shell,
                      const AboutContacts &contacts = AboutContacts::configured());

    // The help text exactly as the window holds it: 24 lines, each ended by "\r\n". Without
    // a contact address the last three, which ask for responses to it, are empty.
    static QString helpText(const AboutContacts &contacts = AboutContacts::configured());

    QLabel *Picture1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QTextEdit *Text1 = nullptr;

    // Set once the window has been closed: it is on its way out and is never shown again.
    bool isUnloaded() const { return m_unloaded; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Esc closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Form_Unload();
    void Label4_DblClick();
    void Label5_Click();
    void Label4_MouseMove();
    void Label5_MouseMove();
    void Picture1_MouseMove();

    void openTarget(const QString &target);

    QPointer<QWidget> m_owner;
    Shell &m_shell;
    AboutContacts m_contacts;
    // The label a press began on, so that a click is a press and a release on the same label.
    QLabel *m_pressed = nullptr;
    bool m_unloaded = false;
};

// The work of the main window's tbrUtil_ButtonClick. `key` "about" shows the About page and
// disables the main window until the About window is closed; "help" shows the help page and
// leaves the main window usable; any other key does nothing. `window` is the main window's
// slot for the About window: null until its first use and again once it has been closed.
void showAboutWindow(QPointer<frmAbout> &window, QWidget *mainWindow, Shell &shell,
                     const QString &key,
                     const AboutContacts &contacts = AboutContacts::configured());
