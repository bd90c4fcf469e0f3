/*
 * Builds what the chats workspace shows when no chat is open. The header holds the sidebar toggle
 * and the product name, and the scroll body centres a card with the illustration, a greeting, the
 * Import and Incognito buttons and the export-guide button. WrappingRow places the two main
 * buttons by hand, side by side when they fit and stacked when they do not. setSidebarState
 * records whether the sidebar is docked, hides the header if so, and re-lays the children;
 * resizeEvent re-lays them too. _buildEmptyChatsState creates the state as a child of the home
 * window and applies the sidebar state straight away.
 */
#include "screens/home/macos_welcome_state.h"

#include "screens/home/home_context.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/layouts.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace dovrin::home {

namespace {

constexpr int kHeaderHeight = 60;
constexpr int kCardMaxWidth = 560;

// Two buttons side by side, or one under the other when the row is too narrow for both.
class WrappingRow : public QWidget {
public:
    WrappingRow(QWidget* first, QWidget* second, QWidget* parent = nullptr)
        : QWidget(parent), first_(first), second_(second)
    {
        first_->setParent(this);
        second_->setParent(this);
        // The height-for-width flag on the size policy makes parent layouts ask heightForWidth for
        // this widget's height at a given width.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QSizePolicy p = sizePolicy();
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        // For example, buttons 180 and 160 wide need 352 px side by side; at 340 px the row stacks
        // them and its height becomes both heights plus the 12 px gap.
        return fits(w) ? std::max(a.height(), b.height()) : a.height() + kGap + b.height();
    }
    QSize sizeHint() const override
    {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        return QSize(a.width() + kGap + b.width(), std::max(a.height(), b.height()));
    }
    QSize minimumSizeHint() const override
    {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        return QSize(std::max(a.width(), b.width()), a.height());
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        if (fits(width())) {
            // The pair is centred as a unit: at a width of 400 with 352 needed, the first button
            // starts at x = 24.
            const int left = (width() - (a.width() + kGap + b.width())) / 2;
            first_->setGeometry(left, 0, a.width(), a.height());
            second_->setGeometry(left + a.width() + kGap, 0, b.width(), b.height());
        } else {
            // When stacked, each button is centred on its own, and the second sits one gap below
            // the first.
            first_->setGeometry((width() - a.width()) / 2, 0, a.width(), a.height());
            second_->setGeometry((width() - b.width()) / 2, a.height() + kGap, b.width(), b.height());
        }
    }

private:
    static constexpr int kGap = 12;
    bool fits(int w) const { return first_->sizeHint().width() + kGap + second_->sizeHint().width() <= w; }
    QWidget* first_;
    QWidget* second_;
};

} // namespace

NoChatsIllustration::NoChatsIllustration(int width, int height, QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(QStringLiteral(":/images/no_chats.svg"), this))
{
    setObjectName(QStringLiteral("noChatsIllustration"));
    setFixedSize(width, height);
    renderer_->setAspectRatioMode(Qt::KeepAspectRatio);
}

bool NoChatsIllustration::isValid() const { return renderer_->isValid(); }

QRectF NoChatsIllustration::fittedRect(const QSizeF& image, const QRectF& box)
{
    // An empty image size returns the whole box, so nothing is scaled from a zero size.
    if (image.isEmpty())
        return box;
    // Scales the image to fit the box, then centres the result: a 200×100 image in a 170×170 box
    // becomes 170×85, with a top offset of 42.5.
    const QSizeF fitted = image.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.left() + (box.width() - fitted.width()) / 2, box.top() + (box.height() - fitted.height()) / 2,
                  fitted.width(), fitted.height());
}

void NoChatsIllustration::paintEvent(QPaintEvent*)
{
    // An SVG that failed to load paints nothing.
    if (!renderer_->isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const QRectF view = renderer_->viewBoxF();
    renderer_->render(&p, fittedRect(view.size(), QRectF(rect())));
}

WelcomeState::WelcomeState(WelcomeHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("welcomeState"));

    header_ = new ui_kit::FrostedBar(this);
    header_->setObjectName(QStringLiteral("welcomeHeader"));
    toggle_ = host_._buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    header_->row()->addWidget(toggle_);
    header_->row()->addWidget(ui_kit::makeLabel(QStringLiteral("Dovrin"), 16, QFont::Bold, ui_kit::style::text, header_));
    header_->row()->addStretch(1);

    QScrollArea* scroll = ui_kit::makeWorkspaceScroll(this);
    body_ = scroll;

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    // The 28 px margins together with the stretches above and below the card centre it vertically
    // in the scroll page.
    outer->setContentsMargins(28, 28, 28, 28);
    outer->addStretch(1);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new NoChatsIllustration(170, 170), 0, Qt::AlignHCenter);
    auto* title = ui_kit::makeLabel(QStringLiteral("Welcome to Dovrin"), 26, QFont::Bold, ui_kit::style::accent);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = ui_kit::wrappedLabel(QStringLiteral("Import an exported WhatsApp chat (.zip) to browse messages, photos, "
                                                     "videos, voice notes, and PDFs offline on your Mac."),
                                      14, QFont::Normal, ui_kit::style::muted);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(6);

    auto* import = ui_kit::makeButton(QStringLiteral("Import Chat (.zip)"), ui_kit::ButtonLook::filled, nullptr, ui_kit::Icon::plus);
    import->setObjectName(QStringLiteral("welcomeImportButton"));
    auto* incognito = ui_kit::makeButton(QStringLiteral("Incognito Mode"), ui_kit::ButtonLook::outlined, nullptr, ui_kit::Icon::privacy);
    incognito->setObjectName(QStringLiteral("welcomeIncognitoButton"));
    // Import starts the host's zip picker; Incognito switches the workspace section with false as
    // the second argument.
    connect(import, &QAbstractButton::clicked, this, [this] { host_._pickAndImportZip(); });
    connect(incognito, &QAbstractButton::clicked, this,
            [this] { host_._switchSection(MacOSWorkspaceSection::incognito, false); });
    column->addWidget(new WrappingRow(import, incognito));

    auto* guide = ui_kit::makeButton(QStringLiteral("How to export a chat from WhatsApp"), ui_kit::ButtonLook::text, nullptr,
                                     ui_kit::Icon::help);
    guide->setObjectName(QStringLiteral("welcomeGuideButton"));
    connect(guide, &QAbstractButton::clicked, this, [this] { host_._showImportDialog(); });
    column->addWidget(guide, 0, Qt::AlignHCenter);

    // The card has 32 px of padding and is capped at kCardMaxWidth (560).
    auto* card = new ui_kit::DesktopCard(content, 32);
    card->setMaximumWidth(kCardMaxWidth);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // The card's stretch factor of 100 against 1 on each side lets it take nearly all the width up
    // to its maximum, leaving it centred.
    centre->addWidget(card, 100);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    scroll->setWidget(page);
    page->setStyleSheet(QStringLiteral("background:transparent;"));
}

void WelcomeState::setSidebarState(bool visible, bool docked)
{
    // docked_ must be stored before layoutChildren, which reads it.
    docked_ = docked;
    header_->setVisible(!docked);
    toggle_->setSidebarVisible(visible);
    layoutChildren();
}

void WelcomeState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void WelcomeState::layoutChildren()
{
    // When docked, the header is hidden and the body starts at the top; otherwise the body starts
    // 60 px down, below the header.
    ui_kit::placeHeaderAndBody(header_, body_, size(), kHeaderHeight, docked_ ? 0 : kHeaderHeight);
}

WelcomeState* _buildEmptyChatsState(WelcomeHost& host, bool visible, bool docked)
{
    // The home window becomes the parent; the caller gets the state with its sidebar state already
    // applied.
    auto* welcome = new WelcomeState(host, host.homeWindow());
    welcome->setSidebarState(visible, docked);
    return welcome;
}

} // namespace dovrin::home
