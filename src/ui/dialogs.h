// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "messagesink.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

class QWidget;
class Shell;

// Modal message boxes: the text and title, one OK button, no icon.
class MessageBoxSink : public MessageSink
{
public:
    explicit MessageBoxSink(QWidget *parent);
    void showMessage(const QString &text, const QString &title) override;

private:
    QWidget *m_parent;
};

// The question asked before files go to the trash, in the words of the Windows shell's own:
// one file is named with its folder; of many, the count and the first few names.
struct TrashQuestion
{
    QString title;
    QString text;
    QString names;
};
TrashQuestion trashQuestion(const std::vector<std::filesystem::path> &files);

// The desktop shell with its confirmation (a Yes/No question before files go to the trash) and
// its report of files that could not be trashed, both as message boxes over parent.
std::unique_ptr<Shell> makeDesktopShell(QWidget *parent);
