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
    // group is the present name, files the number of rows that have it.
    GroupRenameDialog(const QString &group, int files, QWidget *parent = nullptr);

    QString name() const;
    // Why the name typed cannot be a group's, as the dialog says it; empty when it can.
    QString problem() const;
    static QString problemWith(const QString &name);

private:
    void check();

    QLineEdit *m_txtName = nullptr;
    QLabel *m_lblProblem = nullptr;
    QPushButton *m_ok = nullptr;
};
