/*
 * PageFrame is a gradient background with a frosted app bar laid over a single body widget.
 * layoutChildren places both on every resize and every body change. The body starts at the top or
 * just below the 64 px bar, and the bar is raised each time so it stays on top. The back button
 * pops only when the page's route is the current one. The free helpers build app bar buttons, the
 * delete confirmation, a transparent scroll area and the red notice.
 */
#include "screens/pages/page_frame.h"

#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/labels.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/layouts.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dovrin::pages {

ui_kit::IconButton* appBarButton(ui_kit::Icon icon, const QString& toolTip, const QColor& color, int size, int iconSize,
                                 QWidget* parent)
{
    auto* b = new ui_kit::IconButton(icon, color, toolTip, size, iconSize, parent);
    b->setWash(ui_kit::IconButton::Wash::circle);
    return b;
}

PageFrame::PageFrame(const QString& title, Back back, QWidget* parent) : ui_kit::GradientBackground(parent)
{
    appBar_ = new ui_kit::FrostedBar(this, false);
    appBar_->setObjectName(QStringLiteral("pageAppBar"));
    QHBoxLayout* row = appBar_->row();
    // The leading margin is 8 with a back button and 20 without, so the title does not sit at the
    // very edge when there is no button before it.
    row->setContentsMargins(back == Back::shown ? 8 : 20, 0, 12, 0);
    row->setSpacing(4);
    if (back == Back::shown) {
        back_ = appBarButton(ui_kit::Icon::arrowBack, QStringLiteral("Back"), ui_kit::style::text, 40, 22, appBar_);
        back_->setObjectName(QStringLiteral("pageBackButton"));
        connect(back_, &QAbstractButton::clicked, this, [this] {
            // The pop happens only when this page's route is current, so a click on a page that is
            // under another route does not pop that other route.
            if (Navigator* nav = Navigator::of(this); nav && Route::of(this) == nav->currentRoute())
                nav->maybePop();
        });
        row->addWidget(back_);
        row->addSpacing(6);
    }
    // The title's font and colour always come from the light theme.
    const ui_kit::ThemeData theme = ui_kit::DovrinTheme::lightTheme();
    title_ = ui_kit::makeLabel(title, theme.appBar.titleFont, theme.appBar.titleColor, appBar_);
    title_->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(title_);
    row->addStretch(1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(2);
    row->addLayout(actions_);
}

void PageFrame::addAction(QWidget* action)
{
    // The control is reparented into the app bar and appended after any earlier actions.
    action->setParent(appBar_);
    actions_->addWidget(action);
}

void PageFrame::setBody(QWidget* body, BodyTop top)
{
    // The previous body is deleted later, so only the newest body stays.
    if (body_)
        body_->deleteLater();
    body_ = body;
    bodyTop_ = top;
    body->setParent(this);
    body->show();
    layoutChildren();
}

void PageFrame::resizeEvent(QResizeEvent* event)
{
    ui_kit::GradientBackground::resizeEvent(event);
    layoutChildren();
}

void PageFrame::layoutChildren()
{
    // Example: with a height of 600 and belowAppBar, the body spans y 64 to 600, 536 high; with
    // underAppBar it fills 0 to 600 beneath the bar.
    const int top = bodyTop_ == BodyTop::belowAppBar ? appBarHeight : 0;
    if (body_)
        body_->setGeometry(0, top, width(), std::max(0, height() - top));
    appBar_->setGeometry(0, 0, width(), appBarHeight);
    // The bar is raised because the body is laid out after it and overlaps its strip.
    appBar_->raise();
}

void showDeleteChatDialog(QWidget* context, const QString& text, std::function<void()> onDelete)
{
    auto* card = new ui_kit::RoundedBox(Qt::white, QColor(), 28);
    card->setObjectName(QStringLiteral("deleteChatDialog"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(ui_kit::makeLabel(QStringLiteral("Delete Chat"), 22, QFont::Bold, ui_kit::style::text));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new ui_kit::IconView(ui_kit::Icon::trash, Qt::black, 24), 0, Qt::AlignTop);
    auto* message = ui_kit::wrappedLabel(text, 14, QFont::Normal, ui_kit::style::text);
    message->setObjectName(QStringLiteral("deleteChatText"));
    row->addWidget(message, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = ui_kit::makeButton(QStringLiteral("Cancel"), ui_kit::ButtonLook::largeText, nullptr, {}, ui_kit::style::accent);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    auto* confirm = ui_kit::makeButton(QStringLiteral("Delete"), ui_kit::ButtonLook::largeText, nullptr, {}, ui_kit::style::pageDanger);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Cancel closes with false and Delete with true; the answer callback below runs onDelete only
    // for true.
    QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { Navigator::closeDialogOf(card, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, card, [card] { Navigator::closeDialogOf(card, true); });

    const DialogOptions options =
        ui_kit::dialogOptions(QStringLiteral("deleteChatDialog"), QStringLiteral("Delete Chat"), QSize(400, 0));
    showDialog(context, card, options, [onDelete = std::move(onDelete)](const QVariant& answer) {
        // An empty onDelete makes Delete simply close the dialog.
        if (answer.toBool() && onDelete)
            onDelete();
    });
}

QScrollArea* transparentScrollArea(QWidget* content)
{
    QScrollArea* scroll = ui_kit::makeWorkspaceScroll(nullptr);
    // A default object name is set so the transparent-background rule matches this widget alone,
    // not its children.
    if (content->objectName().isEmpty())
        content->setObjectName(QStringLiteral("scrollContent"));
    content->setStyleSheet(QStringLiteral("#%1{background:transparent;}").arg(content->objectName()));
    scroll->setWidget(content);
    return scroll;
}

void showRedNotice(QWidget* page, const QString& text, int durationMs)
{
    // Nothing is shown once the page is no longer shown.
    if (!isStillShown(page))
        return;
    NoticeOptions n;
    n.text = text;
    n.background = ui_kit::style::pageDanger;
    n.foreground = Qt::white;
    n.durationMs = durationMs;
    Notices::show(page, n);
}

} // namespace dovrin::pages
