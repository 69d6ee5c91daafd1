// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "about/aboutwindow.h"
#include "accessiblenames.h"
#include "iconpath.h"

#include "about/aboutsettings.h"
#include "nativepath.h"
#include "shell.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>

static void initAboutResources()
{
    // The picture lives in a static library, so its resources are registered by hand.
    Q_INIT_RESOURCE(about);
}

namespace {

constexpr double TwipsPerPixel = 15.0;

// What a fixed single frame and its title bar take around the client area, in twips.
constexpr double FrameWidthTwips = 80.0;
constexpr double FrameHeightTwips = 370.0;

// The picture is 210 by 210 pixels; its sunken border adds two pixels on each side.
constexpr int PictureSize = 210;

const QColor Magenta(255, 0, 255);
const QColor LightOrange(255, 192, 128);
const QColor HoverRed(255, 0, 0);

int toPixels(double twips)
{
    return int(std::lround(twips / TwipsPerPixel));
}

double toTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

AboutContacts AboutContacts::configured()
{
    return {QString::fromUtf8(AboutSettings::AuthorName),
            QString::fromUtf8(AboutSettings::ContactEmail),
            QString::fromUtf8(AboutSettings::MailLink), QString::fromUtf8(AboutSettings::HomePage)};
}

frmAbout::frmAbout(QWidget *owner, Shell &shell, const AboutContacts &contacts)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_owner(owner), m_shell(shell), m_contacts(contacts)
{
    static const bool resourcesReady = (initAboutResources(), true);
    Q_UNUSED(resourcesReady);

    setObjectName(QStringLiteral("frmAbout"));
    // Closing unloads the window; the next use builds it afresh.
    setAttribute(Qt::WA_DeleteOnClose);

    const QString icon = iconPath(u"frondel");
    if (QFile::exists(icon))
        setWindowIcon(QIcon(icon));
    else if (owner)
        setWindowIcon(owner->window()->windowIcon());

    Text1 = new QTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The help text is longer than the box: it scrolls. Its lines wrap, so never sideways.
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setGeometry(0, 0, toPixels(3375), toPixels(3375));
    QString shown = helpText(m_contacts);
    shown.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    Text1->setPlainText(shown);
    QTextCursor cursor(Text1->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setAutoFillBackground(true);
    QPalette white = Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(white);
    const QPixmap picture(QStringLiteral(":/about/picture.png"));
    Picture1->setPixmap(picture);
    // The picture box sizes itself to its picture.
    const QSize pictureSize = picture.isNull() ? QSize(PictureSize, PictureSize) : picture.size();
    const int border = Picture1->frameWidth();
    Picture1->setGeometry(0, 0, pictureSize.width() + 2 * border,
                          pictureSize.height() + 2 * border);
    Picture1->setMouseTracking(true);
    Picture1->installEventFilter(this);
    Picture1->raise();

    // No style hint: with one, fontconfig passes over the metric-compatible stand-ins for
    // Arial and falls back to a wider default face.
    const QFont labelFont(QStringLiteral("Arial"), 12, QFont::Bold);
    struct LabelSetting
    {
        QLabel *&label;
        const char *name;
        QString text;
        double left, top, width;
        QColor colour;
    };
    const LabelSetting labels[] = {
        {Label1, "Label1", QStringLiteral("The Frondel"), 435, 360, 2385, Magenta},
        {Label2, "Label2", QStringLiteral("Was writen by"), 870, 840, 1635, Magenta},
        {Label3, "Label3", m_contacts.authorName, 945, 1440, 1395, Magenta},
        {Label5, "Label5", QStringLiteral("Home Page"), 900, 2040, 1335, Magenta},
        {Label4, "Label4", m_contacts.contactEmail, 480, 2520, 2355, LightOrange},
    };
    for (const LabelSetting &setting : labels) {
        QLabel *label = new QLabel(setting.text, Picture1);
        setting.label = label;
        label->setObjectName(QLatin1StringView(setting.name));
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignCenter);
        setTextColour(label, setting.colour);
        // Each label sizes itself to its text. The names and addresses are settings of any
        // length, so a label keeps the centre of its place rather than its left edge, and
        // the column of labels stays centred on the picture. Places count from inside the
        // picture box's border.
        label->adjustSize();
        const double centre = setting.left + setting.width / 2;
        label->move(border + toPixels(centre) - label->width() / 2, border + toPixels(setting.top));
    }
    Label5->setToolTip(m_contacts.homePage);
    // A setting left empty shows no label: no name, no address, and no link that leads nowhere.
    Label3->setVisible(!m_contacts.authorName.isEmpty());
    Label4->setVisible(!m_contacts.contactEmail.isEmpty());
    Label5->setVisible(!m_contacts.homePage.isEmpty());
    for (QLabel *link : {Label4, Label5}) {
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }

    if (owner)
        owner->installEventFilter(this);

    Form_Load();
    AccessibleNames::apply(this);
}

QString frmAbout::helpText(const AboutContacts &contacts)
{
    const bool contact = !contacts.contactEmail.isEmpty();
    const char *const lines[] = {
        "The Frondel was written to sort ",
        "images from newsgroups.",
        "",
        "All you have to do is:",
        "1. Select the source path.",
        "2. Select destination path.",
        "3. Press  the organize button",
        "And that is all !",
        "The Frondel will create paths in ",
        "two ways :",
        "you chose the length of the paths name or ",
        "the Frondel search for a number in ",
        "the images name and create paths ",
        "according to that.",
        "",
        "The Frondel is free software.",
        "You may use it, copy it and ",
        "give it away, free of charge.",
        "It comes with no warranty of ",
        "any kind: you use it at ",
        "your own risk.",
        contact ? "Please send your responses, " : "",
        contact ? "ideas and bug reports to:" : "",
    };
    QString text;
    for (const char *line : lines) {
        text += QString::fromUtf8(line);
        text += QLatin1StringView("\r\n");
    }
    text += contacts.contactEmail;
    text += QLatin1StringView("\r\n");
    return text;
}

void frmAbout::Form_Load()
{
    // The outer size leaves the picture box room for a fixed single frame and its title
    // bar. The window system draws its own frame, so what is set here is the client area
    // inside that allowance, which is exactly the picture box.
    const double Width = toTwips(Picture1->width()) + FrameWidthTwips;
    const double Height = toTwips(Picture1->height()) + FrameHeightTwips;
    setFixedSize(toPixels(Width - FrameWidthTwips), toPixels(Height - FrameHeightTwips));

    // The text box fills exactly the area that the picture covers.
    Text1->resize(Picture1->size());

    // Centred on the owner, or on the screen when there is no owner to be seen.
    QRect around;
    if (m_owner && m_owner->isVisible())
        around = m_owner->window()->frameGeometry();
    else if (QScreen *screen = m_owner ? m_owner->screen() : this->screen())
        around = screen->availableGeometry();
    if (around.isValid())
        move(around.center() - QPoint(width() / 2, height() / 2));
}

void frmAbout::Form_Unload()
{
    // Whichever page was shown, the main window takes input again.
    if (m_owner)
        m_owner->setEnabled(true);
    m_unloaded = true;
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner) {
        // The main window closing (rather than being minimized) takes this window with it.
        if (event->type() == QEvent::Hide && !event->spontaneous() && !m_unloaded)
            close();
        return QWidget::eventFilter(watched, event);
    }

    QLabel *link = nullptr;
    if (watched == Label4)
        link = Label4;
    else if (watched == Label5)
        link = Label5;
    // Filters see events before a disabled widget drops them.
    if (!static_cast<QWidget *>(watched)->isEnabled())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseMove:
        if (link == Label4)
            Label4_MouseMove();
        else if (link == Label5)
            Label5_MouseMove();
        else if (watched == Picture1)
            Picture1_MouseMove();
        // A move over a label must not reach the picture below, which would undo it.
        return link != nullptr;
    case QEvent::MouseButtonPress:
        if (link && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressed = link;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (link && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const bool clicked =
                m_pressed == link &&
                link->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
            m_pressed = nullptr;
            if (clicked && link == Label5)
                Label5_Click();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (link && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The release that ends a double-click is not a second click.
            m_pressed = nullptr;
            if (link == Label4)
                Label4_DblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmAbout::Label4_DblClick()
{
    const QString address =
        m_contacts.mailLink.isEmpty() ? m_contacts.contactEmail : m_contacts.mailLink;
    if (!address.isEmpty())
        openTarget(QStringLiteral("mailto:") + address);
}

void frmAbout::Label5_Click()
{
    if (!m_contacts.homePage.isEmpty())
        openTarget(m_contacts.homePage);
}

void frmAbout::Label4_MouseMove()
{
    setTextColour(Label4, HoverRed);
}

void frmAbout::Label5_MouseMove()
{
    setTextColour(Label5, HoverRed);
}

void frmAbout::Picture1_MouseMove()
{
    setTextColour(Label5, Magenta);
    setTextColour(Label4, LightOrange);
}

void frmAbout::openTarget(const QString &target)
{
    // Nothing is reported when no program is associated with the address.
    m_shell.ShellExecute(this, QStringLiteral("open"), nativePath(target), QString(), {},
                         Shell::SW_SHOWNORMAL);
}

void showAboutWindow(QPointer<frmAbout> &window, QWidget *mainWindow, Shell &shell,
                     const QString &key, const AboutContacts &contacts)
{
    const bool about = key == QLatin1StringView("about");
    if (!about && key != QLatin1StringView("help"))
        return;

    // A window that has been closed is only waiting to be deleted: the next use loads anew.
    if (window && window->isUnloaded())
        window = nullptr;

    if (about && mainWindow)
        mainWindow->setEnabled(false);
    if (!window)
        window = new frmAbout(mainWindow, shell, contacts);
    window->setWindowTitle(about ? QStringLiteral("About Frondel")
                                 : QStringLiteral("Frondel Help"));
    window->Picture1->setVisible(about);
    // Disabling the main window disables the windows it owns as well; this one has to stay
    // usable, since closing it is the only way back to the main window.
    window->setEnabled(true);
    if (window->isVisible()) {
        // Shown again: bring it to the front.
        window->raise();
        window->activateWindow();
    } else {
        window->show();
    }
}
