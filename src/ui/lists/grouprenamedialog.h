// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a group's new name. The name must be able to name the group's folder; until it
// can, the dialog says why under the field and OK stays off.
class GroupRenameDialog : public QDialog
{
    Q_OBJECT
public:
    // group is the present name, files the number of rows that have it; windowsNames: the
    // destination's disk takes Windows names (always so on Windows).
    GroupRenameDialog(const QString &group, int files, QWidget *parent = nullptr,
                      bool windowsNames = false);

    QString name() const;
    // Why the name typed cannot be a group's, as the dialog says it; empty when it can. The
    // run's own reason for a name the destination's disk refuses.
    QString problem() const;
    static QString problemWith(const QString &name, bool windowsNames = false);
    // What the user may not see in a good name: the folder the disk will make of it, or a
    // space at its end; empty when there is nothing to say.
    QString hint() const;
    static QString hintFor(const QString &name, bool windowsNames = false);

private:
    void check();
    void fitToMessages();

    QLineEdit *m_txtName = nullptr;
    QLabel *m_lblProblem = nullptr;
    QLabel *m_lblHint = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_windowsNames = false;
};
