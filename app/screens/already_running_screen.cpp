/*
 * Builds the screen shown when another running process holds the library: a title, a message
 * naming the library folder, and a Quit button, stacked in one centred column.
 */
#include "screens/already_running_screen.h"

#include "ui_kit/buttons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"

#include <QVBoxLayout>

namespace dovrin {

AlreadyRunningScreen::AlreadyRunningScreen(const QString& chatsDir, QWidget* parent) : ui_kit::GradientBackground(parent)
{
    setObjectName(QStringLiteral("alreadyRunningScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(14);
    // This stretch of 1 and the stretch of 2 after the button put a third of the spare height
    // above the block and two thirds below it, so it sits above the middle.
    column->addStretch(1);
    auto* title = ui_kit::makeLabel(QString::fromUtf16(kAlreadyRunningTitle), 26, QFont::Bold, ui_kit::style::text);
    title->setObjectName(QStringLiteral("alreadyRunningTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // %1 is replaced by chatsDir, the library folder named in the message.
    auto* message = ui_kit::wrappedLabel(QString::fromUtf16(kAlreadyRunningMessage).arg(chatsDir), 15, QFont::Normal, ui_kit::style::muted);
    message->setObjectName(QStringLiteral("alreadyRunningMessage"));
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    column->addSpacing(8);
    auto* quit = ui_kit::makeButton(QStringLiteral("Quit"), ui_kit::ButtonLook::filled);
    quit->setObjectName(QStringLiteral("alreadyRunningQuit"));
    // Closes the top-level window holding this screen; the button does not call quit itself.
    connect(quit, &QAbstractButton::clicked, this, [this] {
        if (QWidget* w = window())
            w->close();
    });
    column->addWidget(quit, 0, Qt::AlignHCenter);
    column->addStretch(2);
}

} // namespace dovrin
