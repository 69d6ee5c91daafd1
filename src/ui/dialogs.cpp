#include "dialogs.h"

#include "desktopshell.h"
#include "nativepath.h"

#include <QMessageBox>

MessageBoxSink::MessageBoxSink(QWidget *parent) : m_parent(parent) {}

void MessageBoxSink::showMessage(const QString &text, const QString &title)
{
    // Names in a message may hold escaped bytes; they show as replacement characters.
    QMessageBox box(QMessageBox::NoIcon, title, shownText(text), QMessageBox::Ok, m_parent);
    box.exec();
}

std::unique_ptr<Shell> makeDesktopShell(QWidget *parent)
{
    auto confirm = [parent](int count) {
        const QString text = count == 1
                                 ? QStringLiteral("Move the selected file to the trash?")
                                 : QStringLiteral("Move these %1 files to the trash?").arg(count);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Delete Files"), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    auto report = [parent](const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, oopsTitle(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    return std::make_unique<DesktopShell>(confirm, report);
}
