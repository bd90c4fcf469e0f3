/*
 * Builds the help page as one column of frosted cards inside a transparent scroll area: a link
 * card, the numbered instruction cards, a note on incognito mode, the export guide, and an about
 * card with the version and an update button. Both in-page links, the one down to the guide and
 * the one back to the top, drive the vertical scroll bar through a single QVariantAnimation, so a
 * new scroll stops the one still running. The version label first shows the member's starting
 * text. A coroutine fills it in after the event loop's next turn, and returns early if the page is
 * gone by then.
 */
#include "screens/pages/about_page.h"

#include "components/glass_container.h"
#include "framework/awaited.h"
#include "screens/update/update_manager.h"
#include "services/package_version.h"
#include "ui_kit/buttons.h"
#include "ui_kit/clickable.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace dovrin {

namespace {


// Every card gets 16 px of padding and a 16 px bottom margin, rounded at 24 px. Because of this
// margin the column can keep its spacing at 0 and the cards still sit 16 px apart.
QWidget* glassCard(QWidget* content)
{
    return new GlassContainer(content, QMargins(16, 16, 16, 16), QMargins(0, 0, 0, 16), BorderRadius::all(24), 15);
}

// A wrapped bold accent label at size 22. Its margins give 8 px above and 12 px below, so the
// cards under it are set apart from the previous section.
QLabel* heading(const QString& text)
{
    auto* l = ui_kit::wrappedLabel(text, 22, QFont::Bold, ui_kit::style::accent);
    l->setContentsMargins(4, 8, 4, 12);
    return l;
}

// The minimum height is twice the radius, so the appended border-radius rule rounds the ends into
// full half-circles; a radius of 18 gives a button 36 px high. The rule goes after the button's
// own style sheet, so its padding and radius are the ones used.
QPushButton* pill(const QString& text, const QIcon& icon, int radius)
{
    auto* b = ui_kit::makeButton(text, ui_kit::ButtonLook::largeFilled, nullptr, icon);
    b->setMinimumHeight(2 * radius);
    b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{border-radius:%1px;padding:0 18px;}").arg(radius));
    return b;
}

} // namespace

AboutPage::AboutPage(QWidget* parent) : PageFrame(QStringLiteral("Help & About"), Back::shown, parent)
{
    setObjectName(QStringLiteral("AboutPage"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("aboutContent"));
    auto* column = new QVBoxLayout(content);
    // The top margin is the app bar's height plus 8, so the first heading starts just below the
    // bar and is not hidden under it.
    column->setContentsMargins(16, appBarHeight + 8, 16, 24);
    column->setSpacing(0);

    // 1, 2: "How to Use" and the link down to the export guide.
    column->addWidget(heading(QStringLiteral("How to Use")));
    // The whole row is one clickable area; any click on the icon, the text or the arrow starts the
    // animated scroll to the export guide heading.
    auto* link = new ui_kit::Clickable([this] { _scrollToExportGuide(); });
    link->setObjectName(QStringLiteral("whatIsChatExport"));
    auto* lr = new QHBoxLayout(link);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->setSpacing(12);
    lr->addWidget(new ui_kit::IconView(ui_kit::Icon::help, ui_kit::style::accent, 24));
    // Stretch factor 1 lets the label take all the spare width, which pins the down arrow to the
    // card's right edge.
    lr->addWidget(ui_kit::makeLabel(QStringLiteral("What is chat export?"), 15, QFont::Bold, ui_kit::style::text), 1);
    lr->addWidget(new ui_kit::IconView(ui_kit::Icon::arrowDown, ui_kit::style::accent, 22));
    column->addWidget(glassCard(link));

    // 3: the instruction cards.
    struct Card {
        const char* title;
        const char* text;
        ui_kit::Icon icon;
    };
    // The texts are plain UTF-8 literals, converted to QString only as each card is built below;
    // array order is display order.
    const Card instructions[] = {
        {"1. Import Chat", "Tap the + button to import a new WhatsApp exported chat zip", ui_kit::Icon::addCircle},
        {"2. Select Files",
         "Choose your WhatsApp exported zip file (from where you've exported, google drive, mobile storage etc)",
         ui_kit::Icon::zipFolder},
        {"3. View Chats", "Tap on any chat to view its contents and media", ui_kit::Icon::chatBubble},
        {"4. Delete Chats", "Long press on a chat to delete it", ui_kit::Icon::trash},
        {"5. Incognito Mode",
         "Tap the lock icon in top navigation bar to enter private mode. In this mode, chats are automatically deleted "
         "after viewing",
         ui_kit::Icon::lock},
        {"6. Chat View Switch",
         "In chat preview, use the switch button on the top right corner to toggle between sender and receiver view",
         ui_kit::Icon::switchView},
    };
    for (const Card& c : instructions)
        column->addWidget(_buildInstructionCard(QString::fromUtf8(c.title), QString::fromUtf8(c.text), c.icon));

    // 4: what incognito mode does.
    auto* info = new QWidget;
    auto* ir = new QHBoxLayout(info);
    ir->setContentsMargins(0, 0, 0, 0);
    ir->setSpacing(12);
    ir->addWidget(new ui_kit::IconView(ui_kit::Icon::info, ui_kit::style::successDark, 24), 0, Qt::AlignTop);
    auto* infoText = ui_kit::wrappedLabel(QStringLiteral("Incognito mode provides privacy by automatically deleting imported "
                                                         "chats after viewing. Once you leave the incognito page, all viewed "
                                                         "chats will be permanently removed."),
                                          14, QFont::Normal, ui_kit::style::successDark);
    infoText->setObjectName(QStringLiteral("incognitoInfo"));
    ir->addWidget(infoText, 1);
    column->addWidget(glassCard(info));

    // 5, 6: the export guide.
    auto* guide = heading(QStringLiteral("How to export chat from WhatsApp"));
    guide->setObjectName(QStringLiteral("exportGuideHeading"));
    // Kept as a QPointer so that _scrollToExportGuide and exportGuideHeading() see null, not a
    // dangling pointer, if the heading is deleted.
    _exportGuideKey = guide;
    column->addWidget(guide);
    const Card steps[] = {
        {"1. Open WhatsApp", "Launch WhatsApp on your mobile device", ui_kit::Icon::phone},
        {"2. Go to Chat", "Open the chat you want to export (individual or group chat)",
         ui_kit::Icon::chatBubble},
        {"3. Open Chat Options", "Tap the three dots (\u22EE) in the top right corner of the chat",
         ui_kit::Icon::moreDots},
        {"4. Select \"Export chat\"", "Choose \"Export chat\" from the dropdown menu (inside More)",
         ui_kit::Icon::share},
        {"5. Choose Export Option",
         "Select \"Include media\" to export with photos/videos or \"Without media\" for text only", ui_kit::Icon::attachment},
        {"6. Save the File", "Choose where to save the exported zip file (Ggoogle drive, mobile storage etc)",
         ui_kit::Icon::save},
        {"7. Download to Device", "Download the exported zip file to your device for importing into this app",
         ui_kit::Icon::download},
    };
    for (const Card& c : steps)
        column->addWidget(_buildExportGuideCard(QString::fromUtf8(c.title), QString::fromUtf8(c.text), c.icon));

    // 7: the closing guide card with the way back up.
    auto* closing = _buildExportGuideCard(QStringLiteral("8. How to preview those chats"),
                                          QStringLiteral("Use this app to import and preview your exported WhatsApp chats"),
                                          ui_kit::Icon::visibility);
    auto* up = pill(QStringLiteral("Go to top"),
                    ui_kit::icons::icon(ui_kit::Icon::arrowUp, Qt::white, 16),
                    18);
    up->setObjectName(QStringLiteral("goToTopButton"));
    connect(up, &QAbstractButton::clicked, this, &AboutPage::_scrollToTop);
    // Both casts depend on _buildExportGuideCard: it returns the GlassContainer made by glassCard,
    // and the content of that container has a QVBoxLayout. The spacing and the button therefore go
    // below the card's icon and text row, inside the same frosted card.
    auto* inner = static_cast<GlassContainer*>(closing)->child();
    static_cast<QVBoxLayout*>(inner->layout())->addSpacing(16);
    static_cast<QVBoxLayout*>(inner->layout())->addWidget(up, 0, Qt::AlignHCenter);
    column->addWidget(closing);

    // 8, 9: the about card.
    column->addWidget(heading(QStringLiteral("About")));
    auto* about = new QWidget;
    auto* ac = new QVBoxLayout(about);
    ac->setContentsMargins(0, 0, 0, 0);
    ac->setSpacing(8);
    ac->addWidget(ui_kit::makeLabel(QStringLiteral("Chat Viewer"), ui_kit::style::titleStyle));
    // Made from the member's starting text; _getVersionInfo replaces it later, so the label never
    // starts out empty.
    version_ = ui_kit::makeLabel(_versionText, 14, QFont::Normal, ui_kit::style::muted);
    version_->setObjectName(QStringLiteral("versionText"));
    ac->addWidget(version_);
    ac->addWidget(ui_kit::wrappedLabel(QStringLiteral("This app allows you to view your WhatsApp chat exports offline. You can "
                                                      "import and manage multiple chat exports, view messages and media content."),
                                       14, QFont::Normal, ui_kit::style::text));
    ac->addSpacing(8);
    auto* check = pill(QStringLiteral("Check for Updates"), ui_kit::icons::icon(ui_kit::Icon::systemUpdate, Qt::white, 18), 12);
    check->setObjectName(QStringLiteral("checkForUpdatesButton"));
    // This overrides the 24 px minimum that pill set for radius 12, so this button is 44 px high
    // with 12 px corners, not round ends.
    check->setMinimumHeight(44);
    // A forced check, started from this page, so every click checks again.
    connect(check, &QAbstractButton::clicked, this, [this] { UpdateManager::forceCheckForUpdates(this); });
    ac->addWidget(check);
    ac->addSpacing(8);
    auto* trademark = ui_kit::wrappedLabel(QStringLiteral("WhatsApp is a trademark of WhatsApp LLC.\nThis app is not "
                                                          "affiliated with, endorsed, or sponsored by WhatsApp LLC."),
                                           11, QFont::Normal, ui_kit::style::muted);
    trademark->setObjectName(QStringLiteral("trademarkNotice"));
    trademark->setAlignment(Qt::AlignCenter);
    ac->addWidget(trademark);
    column->addWidget(glassCard(about));
    // When the content is shorter than the viewport, the stretch takes the extra height and keeps
    // the cards at the top.
    column->addStretch(1);

    // _scrollController names the scroll area itself; scrollController() gives out only its
    // vertical bar.
    _scrollController = pages::transparentScrollArea(content);
    _scrollController->setObjectName(QStringLiteral("aboutScroll"));
    setBody(_scrollController);

    // Each animated scroll lasts scrollMs, which is 500 ms, however far it goes.
    scroll_.setDuration(scrollMs);
    // Ease in and out: the standard cubic (0.42, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0), and this single segment ends it at (1, 1), so the animation runs
    // from its start value to its end value.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    scroll_.setEasingCurve(curve);
    // Start and end are set as ints in animateTo, so each step is an int and can be written
    // straight to the bar.
    connect(&scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _scrollController->verticalScrollBar()->setValue(v.toInt()); });

    // The coroutine runs as far as its first co_await now; the rest runs on a later turn, after
    // the constructor has returned.
    _getVersionInfo();  // not awaited
}

QScrollBar* AboutPage::scrollController() const { return _scrollController->verticalScrollBar(); }

QCoro::Task<> AboutPage::_getVersionInfo()
{
    // The coroutine holds a raw this across the suspension, so this guard is what shows whether
    // the page outlived the wait.
    QPointer<AboutPage> self(this);
    // The package information arrives after the first frame, as from the platform.
    SignalWait turn = afterDelay(std::chrono::milliseconds(0));
    co_await turn;
    if (!self)
        co_return;
    // If no package version text is available, the fixed text is used instead; the member and the
    // label always hold the same string.
    _versionText = packageVersionText().value_or(QStringLiteral("Version 0.9.0 (1)"));
    version_->setText(_versionText);
}

// The icon is aligned to the top, so it stays beside the first line when the title or text wraps.
// The text column takes all the remaining width.
QWidget* AboutPage::_buildInstructionCard(const QString& title, const QString& text, ui_kit::Icon icon)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ui_kit::IconView(icon, ui_kit::style::accent, 26), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* t = ui_kit::wrappedLabel(title, 15, QFont::Bold, ui_kit::style::text);
    t->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(t);
    texts->addWidget(ui_kit::wrappedLabel(text, 14, QFont::Normal, ui_kit::style::muted));
    row->addLayout(texts, 1);
    auto* card = glassCard(content);
    card->setObjectName(QStringLiteral("instructionCard"));
    return card;
}

// The row sits inside an outer vertical layout so that content can be added below it later, as the
// constructor does with the closing card's button.
QWidget* AboutPage::_buildExportGuideCard(const QString& title, const QString& text, ui_kit::Icon icon)
{
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    // A fixed 40×40 tile rounded at 10 px, with the white icon centred in it, so every guide step
    // gets the same badge size.
    auto* tile = new ui_kit::RoundedBox(ui_kit::style::accentEnd, QColor(), 10);
    tile->setFixedSize(40, 40);
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new ui_kit::IconView(icon, Qt::white, 22), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* t = ui_kit::wrappedLabel(title, 15, QFont::Bold, ui_kit::style::accent);
    t->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(t);
    texts->addWidget(ui_kit::wrappedLabel(text, 14, QFont::Normal, ui_kit::style::text));
    row->addLayout(texts, 1);
    outer->addLayout(row);
    auto* card = glassCard(content);
    card->setObjectName(QStringLiteral("exportGuideCard"));
    return card;
}

// Nothing happens if the heading is gone or is no longer inside the scroll area's content.
// Otherwise its top-left point is mapped into content coordinates, and that y is the scroll offset
// that brings it to the top. A heading at y=1200 in the content is sent 1200 as its target.
void AboutPage::_scrollToExportGuide()
{
    QWidget* heading = _exportGuideKey.data();
    if (!heading || !_scrollController->widget()->isAncestorOf(heading))
        return;
    animateTo(heading->mapTo(_scrollController->widget(), QPoint(0, 0)).y());
}

void AboutPage::_scrollToTop() { animateTo(0); }

// Stopping first keeps the old animation from writing to the bar any more. Starting from the bar's
// current value lets a second click during a scroll carry on smoothly from where it is. The clamp
// keeps the target inside the bar's range: an offset of 1200 with a maximum of 900 animates to
// 900.
void AboutPage::animateTo(int offset)
{
    QScrollBar* bar = _scrollController->verticalScrollBar();
    scroll_.stop();
    scroll_.setStartValue(bar->value());
    scroll_.setEndValue(std::clamp(offset, bar->minimum(), bar->maximum()));
    scroll_.start();
}

} // namespace dovrin
