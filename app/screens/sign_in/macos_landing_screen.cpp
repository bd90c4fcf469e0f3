/*
 * Builds the desktop sign-in landing screen: a card centred over a painted backdrop, holding a
 * green brand pane and a form pane for email sign-in or sign-up, a Google button and a guest
 * entry. The constructor builds both panes, routes Enter in the two fields through eventFilter and
 * then calls rebuild, which reapplies the state fields _isSignUp, _isLoading, _errorMessage and
 * _obscurePassword to the widgets; the handlers that change these fields call rebuild afterwards.
 * Email submission validates both fields, awaits the auth service with loading set, and then
 * either replaces the route with the home screen or shows the failure in the error box. placeCard
 * runs on every resize of the scroll area and sizes the spacer above the card so the card sits
 * vertically centred when it fits.
 */
#include "screens/sign_in/macos_landing_screen.h"

#include "framework/log.h"
#include "framework/navigator.h"
#include "framework/painting.h"
#include "framework/still_shown.h"
#include "screens/home/macos_home.h"
#include "services/auth_service.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace dovrin {

namespace {

// The white box's widest width; the card widget itself may be this plus twice kCardShadowRoom, so
// 880 + 48 = 928.
constexpr int kCardMaxWidth = 880;
// Room around the white card for its shadow; it doubles as the page's margin.
constexpr int kCardShadowRoom = 24;
// Corner radius shared by the card's white box, its shadow and the brand pane's left corners, so
// the three outlines coincide.
constexpr int kCardRadius = 24;
// The painted mark of the Google button and the room after it, before the label.
constexpr int kGoogleMarkSize = 18;
constexpr int kGoogleMarkGap = 6;
// Between the page's edge and the card's shadow room.
constexpr int kPageMargin = 8;
// The panes' shares of the card's width.
constexpr int kBrandShare = 5;
// Together with kBrandShare the box splits 5 : 6; at the full 880 the brand pane gets 400 and the
// form pane 480.
constexpr int kFormShare = 6;


// Shown in the error box by _handleGoogleSignIn instead of a sign-in.
const QString kGoogleExplanation = QStringLiteral(
    "To sign in with Google on macOS desktop, please configure OAuth credentials in Firebase Console, or sign in "
    "using Email & Password or Continue as Guest.");

// True for an empty string and for whitespace only, so "  " counts as blank.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// QPainterPath::arcTo takes degrees; pi radians gives 180.
double degrees(double radians) { return radians * 180.0 / M_PI; }

// The four-colour G of the Google button. Angles are in radians, clockwise from the
// positive x axis (y grows downwards), as the mark was designed; QPainterPath counts
// degrees counter-clockwise, hence the negated angles below.
class GoogleLogoPainter {
public:
    // Draws into the box from (0,0) to `size` in the painter's current coordinates, restoring pen,
    // brush and hints afterwards. The blue piece goes down first, then the three coloured wedges
    // over it, then a white disc that hollows the ring, and last the blue bar across the hollow at
    // mid-height.
    static void paint(QPainter& p, const QSizeF& size)
    {
        const double w = size.width();
        const double h = size.height();
        const QRectF oval(0, 0, w, h);
        const QPointF centre(0.5 * w, 0.5 * h);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);

        // Adds an arc of the whole oval from `start` sweeping `sweep`, both in radians in the
        // mark's clockwise sense; negating turns them into Qt's counter-clockwise degrees, so a
        // start of -0.4 becomes about 22.9 degrees.
        auto arc = [&](QPainterPath& path, double start, double sweep) {
            path.arcTo(oval, -degrees(start), -degrees(sweep));
        };

        // Blue: from the right edge at mid-height to its arc, along it, then back
        // through the centre and the inner notch.
        QPainterPath blue;
        blue.setFillRule(Qt::WindingFill);  // the outline crosses itself; fill all of it
        blue.moveTo(0.95 * w, 0.5 * h);
        arc(blue, -0.4, 1.2);
        blue.lineTo(centre);
        blue.lineTo(0.5 * w, 0.35 * h);
        blue.lineTo(0.95 * w, 0.35 * h);
        blue.closeSubpath();
        p.fillPath(blue, ui_kit::style::googleBlue);

        struct Wedge {
            QColor color;
            double start, sweep;
        };
        // Each wedge is a pie from the centre, and each starts where the one before ends: blue
        // ends at 0.8, green runs 0.8 to 2.3, yellow 2.3 to 3.6, red 3.6 to 5.1 radians.
        for (const Wedge& wedge : {Wedge{ui_kit::style::googleGreen, 0.8, 1.5}, Wedge{ui_kit::style::googleYellow, 2.3, 1.3},
                                   Wedge{ui_kit::style::googleRed, 3.6, 1.5}}) {
            QPainterPath pie;
            pie.moveTo(centre);
            arc(pie, wedge.start, wedge.sweep);
            pie.closeSubpath();
            p.fillPath(pie, wedge.color);
        }

        // Both radii are 0.28 of the width, so the hole stays round; the bar drawn next spans 0.42
        // to 0.58 of the height, from mid-width to the ring's right edge.
        p.setBrush(Qt::white);
        p.drawEllipse(centre, 0.28 * w, 0.28 * w);
        p.fillRect(QRectF(QPointF(0.45 * w, 0.42 * h), QPointF(0.95 * w, 0.58 * h)), ui_kit::style::googleBlue);
        p.restore();
    }
};

// Paints the mark at whatever size the icon is asked for: a square at the leading end of
// the box, so a box wider than tall leaves room after the mark.
class GoogleLogoIconEngine : public QIconEngine {
public:
    // The icon box may be wider than tall, as the Google button's is. The side is the smaller
    // dimension, and the mark is centred vertically at the left edge: a 24 by 18 box gives side 18
    // with no vertical offset, leaving 6 pixels to its right.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.left(), rect.top() + (rect.height() - side) / 2);
        GoogleLogoPainter::paint(*painter, QSizeF(side, side));
        painter->restore();
    }
    // Renders through paint into a transparent pixmap of the requested size, so a pixmap request
    // and direct painting give the same picture.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // The engine holds no state, so a fresh one is a full copy.
    QIconEngine* clone() const override { return new GoogleLogoIconEngine; }
};

// The brand pane's headline: its lines as written, each on one line, in the largest
// size up to `maxPixelSize` at which the widest line fits; only below `minPixelSize`
// does it wrap.
class FittedHeadline : public QLabel {
public:
    // Starts at the largest size, and resizeEvent shrinks it once the width is known. The text is
    // plain, so its '\n' is a line break and nothing in it is read as markup.
    FittedHeadline(const QString& text, int maxPixelSize, int minPixelSize)
        : maxPixelSize_(maxPixelSize), minPixelSize_(minPixelSize)
    {
        setText(text);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(fontFor(maxPixelSize_));
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
    }

    // Measures at the size pixelSizeFor would choose for this width, so the height the layout
    // reserves matches the font resizeEvent will set. The very tall rectangle leaves only the
    // width to constrain the wrapped text.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int inner = std::max(1, width - m.left() - m.right());
        const QFontMetrics fm(fontFor(pixelSizeFor(inner)));
        return fm.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, text()).height() + m.top() +
               m.bottom();
    }

protected:
    // The font follows the width on each resize; setFont is skipped when the size is unchanged, so
    // no extra relayout is triggered.
    void resizeEvent(QResizeEvent* event) override
    {
        const int size = pixelSizeFor(contentsRect().width());
        if (font().pixelSize() != size)
            setFont(fontFor(size));
        QLabel::resizeEvent(event);
    }

private:
    static QFont fontFor(int pixelSize) { return dovrinFont(pixelSize, QFont::Bold); }

    // Tries sizes from maxPixelSize_ downwards and returns the first at which every line is
    // strictly narrower than `width`. minPixelSize_ itself is never measured and is returned when
    // none fits: with 30 and 20, sizes 30 to 21 are tried, and at 20 word wrap takes over.
    int pixelSizeFor(int width) const
    {
        const QStringList lines = text().split(QLatin1Char('\n'));
        for (int size = maxPixelSize_; size > minPixelSize_; --size) {
            // Fractional advances: a line as wide as the box, rounded, still wraps.
            const QFontMetricsF fm(fontFor(size));
            const bool fits = std::all_of(lines.begin(), lines.end(),
                                          [&](const QString& line) { return fm.horizontalAdvance(line) < width; });
            if (fits)
                return size;
        }
        return minPixelSize_;
    }

    int maxPixelSize_;
    int minPixelSize_;
};

// The brand pane's diagonal green.
class BrandPane : public QWidget {
public:
    BrandPane() = default;

protected:
    // Fills a rounded rectangle merged with a plain rectangle over the right half, which gives
    // rounded left corners that match the card and square right ones that meet the form pane
    // flush.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, ui_kit::style::brandDark);
        g.setColorAt(1, ui_kit::style::accent);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        // Square on the right, where the form pane joins.
        path.addRect(QRectF(width() / 2.0, 0, width() / 2.0, height()));
        // With winding fill the overlap of the two shapes counts as inside; simplified merges them
        // into one outline before the gradient fill.
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path.simplified(), g);
    }
};

// The white card holding both panes, with a soft shadow in the room around it. The card
// is transparent outside its rounded box, so the page shows through there.
class Card : public QWidget {
public:
    // `brand` and `form` become the card's children through its layout; the pointers are kept for
    // minimumSizeHint.
    Card(QWidget* brand, QWidget* form) : brand_(brand), form_(form)
    {
        auto* panes = new QHBoxLayout(this);
        panes->setContentsMargins(kCardShadowRoom, kCardShadowRoom, kCardShadowRoom, kCardShadowRoom);
        panes->setSpacing(0);
        // Widths in the ratio 5 : 6 whatever the panes' contents ask for; the card's
        // minimum keeps either pane from being squeezed below its contents.
        brand->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        form->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panes->addWidget(brand, kBrandShare);
        panes->addWidget(form, kFormShare);
        setMaximumWidth(kCardMaxWidth + 2 * kCardShadowRoom);
        // Expanding lets the card grow into whatever width its row offers, up to the maximum set
        // just above.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The white box, in the card's coordinates.
    QRect box() const
    {
        // The card's rect less kCardShadowRoom on every side; in a 928-wide card the box is 880
        // wide and starts at x 24.
        return rect().marginsRemoved(QMargins(kCardShadowRoom, kCardShadowRoom, kCardShadowRoom, kCardShadowRoom));
    }

    // With the panes' policies set to Ignored, the layout alone would let them be squeezed, so
    // this hint guards their minimums. A pane's minimum width is scaled by 11 over its share and
    // rounded up: a form pane needing 400 asks for (4400 + 5) / 6 = 734, a brand pane needing 300
    // for 3304 / 5 = 660. The box then needs 734, capped at kCardMaxWidth, and the card 734 + 48 =
    // 782.
    QSize minimumSizeHint() const override
    {
        // Each pane gets its share of the box; the wider need decides.
        const auto need = [](QWidget* pane, int share) {
            const int w = pane->layout() ? pane->layout()->minimumSize().width() : pane->minimumSizeHint().width();
            return (w * (kBrandShare + kFormShare) + share - 1) / share;
        };
        const int boxWidth = std::max(need(brand_, kBrandShare), need(form_, kFormShare));
        return QSize(std::min(boxWidth, kCardMaxWidth) + 2 * kCardShadowRoom, QWidget::minimumSizeHint().height());
    }

protected:
    // Drops the cached shadow, sized for the old card, so the next paint redraws it.
    void resizeEvent(QResizeEvent* e) override
    {
        shadow_ = QImage();
        QWidget::resizeEvent(e);
    }
    // The blurred shadow is drawn once into an image at the screen's pixel ratio and reused on
    // later paints. It is redrawn after a resize has dropped it, or when the pixel ratio differs
    // from the image's. The white rounded box is painted over it, and the room outside the box
    // holds nothing but the shadow.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double dpr = devicePixelRatioF();
        if (shadow_.isNull() || shadow_.devicePixelRatio() != dpr) {
            shadow_ = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            shadow_.setDevicePixelRatio(dpr);
            shadow_.fill(Qt::transparent);
            QPainter sp(&shadow_);
            BoxShadow s;
            s.color = ui_kit::style::withAlpha(ui_kit::style::barrier, 20);
            s.blurRadius = 18;
            s.spreadRadius = -4;
            s.offset = QPointF(0, 8);
            paintBoxShadow(sp, QRectF(box()), BorderRadius::all(kCardRadius), s);
        }
        p.drawImage(QPointF(0, 0), shadow_);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(box()), kCardRadius, kCardRadius);
    }

private:
    QWidget* brand_;
    QWidget* form_;
    QImage shadow_;
};

// The light box that lets the user in as a guest.
class GuestTile : public QAbstractButton {
public:
    // A focusable button whose look comes from its child row and its own paintEvent. The text is
    // set once and reused for both the accessible name and the visible label.
    GuestTile()
    {
        setObjectName(QStringLiteral("guestTile"));
        setText(QStringLiteral("Explore as Guest"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        row->addWidget(new ui_kit::IconView(ui_kit::Icon::explore, ui_kit::style::accent, 22));
        row->addWidget(ui_kit::makeLabel(text(), 14, QFont::DemiBold, ui_kit::style::text), 1);
        row->addWidget(new ui_kit::IconView(ui_kit::Icon::arrowForward, ui_kit::style::muted, 18));
    }
    // Sized by its row of icon, label and arrow plus the margins set in the constructor.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // The fill turns to the hover colour only while the tile is enabled and under the mouse, and
    // the border turns to the accent while it has focus. The half-pixel inset keeps the 1-pixel
    // border inside the widget, and a disabled tile gets a translucent wash over everything.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = ui_kit::style::page;
        if (isEnabled() && underMouse())
            fill = ui_kit::style::fieldHover;
        p.setPen(QPen(hasFocus() ? ui_kit::style::accent : ui_kit::style::border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (!isEnabled())
            p.fillRect(rect(), ui_kit::style::glass(90));
    }
    // The fill depends on underMouse, so entering and leaving must repaint.
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// A horizontal rule; with text it becomes rule, caption, rule, and the two rules share the spare
// width equally through their stretch of 1.
QWidget* divider(const QString& text = QString())
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto line = [] {
        auto* f = new QFrame;
        f->setFrameShape(QFrame::HLine);
        f->setFixedHeight(1);
        f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ui_kit::style::css(ui_kit::style::border)));
        return f;
    };
    layout->addWidget(line(), 1);
    if (!text.isEmpty()) {
        layout->addWidget(ui_kit::makeLabel(text, ui_kit::style::captionStyle));
        layout->addWidget(line(), 1);
    }
    return row;
}

// In the order of the arg call, %1 is the focus border colour, %2 the resting background, %3 the
// resting border and %4 the text colour. On focus the border thickens to 1.5 pixels and the field
// turns white.
QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 9px 8px; color: %4; font-size: 14px; }"
                          "QLineEdit:focus { border: 1.5px solid %1; background: white; }")
        .arg(ui_kit::style::css(ui_kit::style::accent), ui_kit::style::css(ui_kit::style::subtleSurface), ui_kit::style::css(ui_kit::style::controlBorder),
             ui_kit::style::css(ui_kit::style::text));
}

} // namespace

// buildFormPane creates the two fields, so the card must be built before their event filters are
// installed; rebuild comes last because it touches every widget the panes made.
MacOSLandingScreen::MacOSLandingScreen(bool initialIsSignUp, QWidget* parent)
    : QWidget(parent), initialIsSignUp_(initialIsSignUp)
{
    setObjectName(QStringLiteral("MacOSLandingScreen"));
    // The page paints every pixel of itself (paintEvent); everything above it is
    // transparent where it draws nothing, so the page shows through and no pixel is left
    // to whatever the window held before.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _isSignUp = initialIsSignUp_;

    // placeCard and eventFilter read scroll_ to measure the page and to recognise its resizes.
    auto* scroll = new QScrollArea;
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);

    auto* centre = new QWidget;
    auto* centreColumn = new QVBoxLayout(centre);
    // The card's shadow room is the rest of the page's margin.
    centreColumn->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    centreColumn->setSpacing(0);
    // Set by placeCard; the stretch below takes what the card does not.
    aboveCard_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    centreColumn->addItem(aboveCard_);

    auto* card = new Card(buildBrandPane(), buildFormPane());
    card->setObjectName(QStringLiteral("landingCard"));
    card_ = card;
    // The card takes all the width there is, up to its maximum.
    auto* cardRow = new QHBoxLayout;
    // Equal stretches on each side centre the card. Its stretch of 100 against their 1 each gives
    // it nearly all the width until its maximum is reached, after which the stretches share what
    // is left.
    cardRow->addStretch(1);
    cardRow->addWidget(card, 100);
    cardRow->addStretch(1);
    centreColumn->addLayout(cardRow);
    centreColumn->addStretch(1);
    scroll->setWidget(centre);
    // Resizes of the scroll area reach eventFilter, which re-centres the card.
    scroll->installEventFilter(this);
    // A scroll area fills its viewport and its widget with the palette; here both stay
    // clear, so the page below them is what shows.
    for (QWidget* clear : {static_cast<QWidget*>(scroll), scroll->viewport(), centre}) {
        clear->setAutoFillBackground(false);
        clear->setAttribute(Qt::WA_NoSystemBackground, false);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Enter in either field passes through eventFilter before the field handles it.
    _emailController->installEventFilter(this);
    _passwordController->installEventFilter(this);

    rebuild();
    AuthService::initialize();  // not awaited: main has restored the session already
}

MacOSLandingScreen::~MacOSLandingScreen() = default;

// Fills the page with the splash colour, then lays two radial glows over it: accent from the
// top-left corner and accentEnd from the bottom-right. Each is 20 percent opaque at its centre and
// fades to clear at 0.55 of the page's longer side; a 1200 by 800 page gives a radius of 660.
void MacOSLandingScreen::paintBackdrop(QPainter& p, const QRectF& page)
{
    p.fillRect(page, ui_kit::style::splashBackground);
    auto glow = [&](QPointF at, QColor color) {
        const double r = std::max(page.width(), page.height()) * 0.55;
        QRadialGradient g(at, r);
        QColor c = color;
        c.setAlphaF(0.20f);
        g.setColorAt(0, c);
        c.setAlphaF(0.0f);
        g.setColorAt(1, c);
        p.fillRect(page, g);
    };
    glow(page.topLeft(), ui_kit::style::accent);
    glow(page.bottomRight(), ui_kit::style::accentEnd);
}

// Paints the whole rect every time, as the WA_OpaquePaintEvent set in the constructor requires.
void MacOSLandingScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackdrop(p, QRectF(rect()));
}

// The green pane: logo and name at the top, the version line at the bottom, and between two equal
// stretches the headline, blurb and three feature bullets. The 32-pixel spacing beside each
// stretch is the least gap kept once the stretches have nothing left to give.
QWidget* MacOSLandingScreen::buildBrandPane()
{
    auto* pane = new BrandPane;
    pane->setObjectName(QStringLiteral("brandPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(36, 36, 36, 32);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* logo = new QLabel;
    // When the resource cannot be loaded the label stays empty, and the name beside it still
    // shows.
    const QPixmap image(QStringLiteral(":/images/dovrin.png"));
    if (!image.isNull()) {
        // Scaled in device pixels and tagged with the ratio, so the logo is 36 logical pixels tall
        // and sharp on dense screens; at ratio 2 the pixmap is 72 pixels tall.
        const double dpr = devicePixelRatioF();
        QPixmap scaled = image.scaledToHeight(int(36 * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        logo->setPixmap(scaled);
    }
    top->addWidget(logo);
    top->addWidget(ui_kit::makeLabel(QStringLiteral("Dovrin"), 20, QFont::Bold, Qt::white));
    top->addStretch(1);
    column->addLayout(top);

    column->addStretch(1);
    column->addSpacing(32);
    // Two lines as written, at up to 30 pixels and down to 20.
    auto* headline = new FittedHeadline(QStringLiteral("Your WhatsApp Chats,\nReimagined for Mac."), 30, 20);
    headline->setObjectName(QStringLiteral("headline"));
    column->addWidget(headline);
    column->addSpacing(14);
    QColor soft = Qt::white;
    soft.setAlphaF(0.85f);
    column->addWidget(ui_kit::wrappedLabel(QStringLiteral("Browse offline chat exports, search messages, view photos, videos, "
                                                          "and PDFs with a native macOS experience."),
                                           14, QFont::Normal, soft));
    column->addSpacing(24);
    column->addWidget(_buildFeatureBullet(ui_kit::Icon::lock, QStringLiteral("100% Offline & Stored Privately on Mac")));
    column->addSpacing(12);
    column->addWidget(_buildFeatureBullet(ui_kit::Icon::search, QStringLiteral("Instant Search Across 100k+ Messages")));
    column->addSpacing(12);
    column->addWidget(
        _buildFeatureBullet(ui_kit::Icon::photoLibrary, QStringLiteral("Full Media Gallery (Photos, Videos, Audios)")));
    column->addStretch(1);
    column->addSpacing(32);
    QColor faint = Qt::white;
    faint.setAlphaF(0.7f);
    column->addWidget(ui_kit::makeLabel(QStringLiteral("v1.0.0 • Offline Brastel for macOS"), 11, QFont::Normal, faint));
    return pane;
}

// One bullet: an 18-pixel white icon centred in a 32-pixel rounded tile of 16 percent white, then
// the text, which takes the rest of the row and wraps.
QWidget* MacOSLandingScreen::_buildFeatureBullet(ui_kit::Icon icon, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QColor tileFill = Qt::white;
    tileFill.setAlphaF(0.16f);
    auto* tile = new ui_kit::RoundedBox(tileFill, QColor(), 8);
    tile->setFixedSize(32, 32);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new ui_kit::IconView(icon, Qt::white, 18), 0, Qt::AlignCenter);
    layout->addWidget(tile);
    layout->addWidget(ui_kit::wrappedLabel(text, 13, QFont::Medium, Qt::white), 1);
    return row;
}

// The engine draws the mark at whatever size the button asks for.
QIcon MacOSLandingScreen::_buildGoogleIcon() { return QIcon(new GoogleLogoIconEngine); }

// The column, top to bottom: title and mode switch, subtitle, Google button, divider, error box,
// email block, password block, submit button, divider, guest tile. Texts that depend on the mode
// or on loading are left empty here for rebuild to fill.
QWidget* MacOSLandingScreen::buildFormPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("formPane"));
    auto* column = new QVBoxLayout(pane);
    // Room enough for the header's title and button side by side even at the window's
    // smallest width, where the form pane is about 420 wide.
    column->setContentsMargins(32, 32, 32, 28);
    column->setSpacing(12);

    // 1. Title and the mode switch.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    title_ = ui_kit::makeLabel(QString(), 24, QFont::Bold, ui_kit::style::text);
    title_->setObjectName(QStringLiteral("title"));
    header->addWidget(title_, 1);
    modeButton_ = ui_kit::makeButton(QString(), ui_kit::ButtonLook::largeText, nullptr, {}, ui_kit::style::accent);
    modeButton_->setObjectName(QStringLiteral("modeButton"));
    // Switching mode clears the error box; the fields keep their text.
    connect(modeButton_, &QPushButton::clicked, this, [this] {
        _isSignUp = !_isSignUp;
        _errorMessage.reset();
        rebuild();
    });
    header->addWidget(modeButton_);
    column->addLayout(header);

    // 2. Sign-in subtitle.
    subtitle_ =
        ui_kit::wrappedLabel(QStringLiteral("Sign in to access your offline workspace."), 14, QFont::Normal, ui_kit::style::muted);
    column->addWidget(subtitle_);
    column->addSpacing(4);

    // 3. Google.
    googleButton_ = ui_kit::makeButton(QStringLiteral("Continue with Google"), ui_kit::ButtonLook::largeOutlined, nullptr,
                                       _buildGoogleIcon());
    googleButton_->setObjectName(QStringLiteral("googleButton"));
    // The style leaves only a few pixels between an icon and its label; the mark fills its
    // box to the edge, so its box is wider than the mark.
    googleButton_->setIconSize(QSize(kGoogleMarkSize + kGoogleMarkGap, kGoogleMarkSize));
    connect(googleButton_, &QPushButton::clicked, this, [this] { _handleGoogleSignIn(); });
    column->addWidget(googleButton_);

    // 4.
    column->addWidget(divider(QStringLiteral("OR")));

    // 5. The error box.
    auto* errorBox = new ui_kit::RoundedBox(ui_kit::style::dangerFill, ui_kit::style::dangerBorder, 10);
    errorBox->setObjectName(QStringLiteral("errorBox"));
    auto* errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    errorLabel_ = ui_kit::addErrorLine(errorRow);
    errorBox_ = errorBox;
    column->addWidget(errorBox_);

    // Adds a caption, the field with the shared style and a hidden error label under it to the
    // column. `error` is set through the reference, so the caller keeps the label for
    // validateForm.
    auto fieldBlock = [&](const QString& caption, QLineEdit* field, QLabel*& error) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        block->addWidget(ui_kit::makeLabel(caption, 13, QFont::DemiBold, ui_kit::style::body));
        field->setStyleSheet(fieldStyle());
        block->addWidget(field);
        error = ui_kit::wrappedLabel(QString(), 12, QFont::Normal, ui_kit::style::errorText);
        error->hide();
        block->addWidget(error);
        column->addLayout(block);
    };

    // 6. E-mail.
    _emailController = new QLineEdit;
    _emailController->setObjectName(QStringLiteral("emailField"));
    _emailController->setPlaceholderText(QStringLiteral("you@example.com"));
    _emailController->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _emailController->addAction(ui_kit::icons::icon(ui_kit::Icon::mail, ui_kit::style::muted, 18, ui_kit::icons::Disabled::same),
                                QLineEdit::LeadingPosition);
    connect(_emailController, &QLineEdit::returnPressed, this, [this] { onEmailSubmitted(); });
    fieldBlock(QStringLiteral("Email Address"), _emailController, emailError_);
    emailError_->setObjectName(QStringLiteral("emailError"));

    // 7. Password.
    _passwordController = new QLineEdit;
    _passwordController->setObjectName(QStringLiteral("passwordField"));
    _passwordController->addAction(ui_kit::icons::icon(ui_kit::Icon::lock, ui_kit::style::muted, 18, ui_kit::icons::Disabled::same),
                                   QLineEdit::LeadingPosition);
    // Starts without an icon; rebuild sets the eye's icon and tooltip from _obscurePassword.
    eyeAction_ = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    eyeAction_->setObjectName(QStringLiteral("eyeAction"));
    // Flips between hidden and plain echo; rebuild applies the echo mode.
    connect(eyeAction_, &QAction::triggered, this, [this] {
        _obscurePassword = !_obscurePassword;
        rebuild();
    });
    connect(_passwordController, &QLineEdit::returnPressed, this, [this] { onPasswordSubmitted(); });
    fieldBlock(QStringLiteral("Password"), _passwordController, passwordError_);
    passwordError_->setObjectName(QStringLiteral("passwordError"));

    // 8. Submit.
    submitButton_ = ui_kit::makeButton(QString(), ui_kit::ButtonLook::largeFilled);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setMinimumHeight(42);
    // A layout inside the button holds the spinner centred on the button's face; rebuild shows it
    // only while loading.
    auto* spinnerHolder = new QHBoxLayout(submitButton_);
    spinnerHolder->setContentsMargins(0, 0, 0, 0);
    submitSpinner_ = new ui_kit::ProgressSpinner(Qt::white, 18, 2);
    spinnerHolder->addWidget(submitSpinner_, 0, Qt::AlignCenter);
    connect(submitButton_, &QPushButton::clicked, this, [this] { _handleEmailAuth(); });
    column->addWidget(submitButton_);

    // 9. Guest entry.
    column->addWidget(divider());
    auto* guest = new GuestTile;
    // The tile is also disabled while loading, and the click checks the flag again before acting.
    connect(guest, &QAbstractButton::clicked, this, [this] {
        if (!_isLoading)
            _handleGuestLogin();
    });
    guestTile_ = guest;
    column->addWidget(guestTile_);
    column->addStretch(1);
    return pane;
}

// Reapplies the state to the widgets: the title, mode button and subtitle from _isSignUp; the
// error box from _errorMessage; the echo mode, eye icon and tooltip from _obscurePassword; and
// from _isLoading the enabled state of the Google, submit and guest controls plus the spinner. It
// only sets values, so it can follow any change.
void MacOSLandingScreen::rebuild()
{
    title_->setText(_isSignUp ? QStringLiteral("Create Account") : QStringLiteral("Welcome Back"));
    modeButton_->setText(_isSignUp ? QStringLiteral("Sign In instead") : QStringLiteral("Create account"));
    subtitle_->setVisible(!_isSignUp);
    googleButton_->setEnabled(!_isLoading);

    errorBox_->setVisible(_errorMessage.has_value());
    errorLabel_->setText(_errorMessage.value_or(QString()));

    _passwordController->setEchoMode(_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    eyeAction_->setIcon(ui_kit::icons::icon(_obscurePassword ? ui_kit::Icon::visibility : ui_kit::Icon::visibilityOff, ui_kit::style::muted, 18,
                                            ui_kit::icons::Disabled::same));
    eyeAction_->setToolTip(_obscurePassword ? QStringLiteral("Show password") : QStringLiteral("Hide password"));

    submitButton_->setEnabled(!_isLoading);
    submitButton_->setText(_isLoading ? QString()
                                      : (_isSignUp ? QStringLiteral("Sign Up with Email")
                                                   : QStringLiteral("Sign In with Email")));
    // Keeps the action's wording for assistive tools while the visible text is blank during
    // loading.
    submitButton_->setAccessibleName(_isSignUp ? QStringLiteral("Sign Up with Email")
                                               : QStringLiteral("Sign In with Email"));
    submitSpinner_->setVisible(_isLoading);
    guestTile_->setEnabled(!_isLoading);
}

// Returns the message to show, or nothing when the address passes. Only presence and an '@' are
// checked: "  " gives "Email is required", "name" gives the second message, and "a@" passes.
std::optional<QString> MacOSLandingScreen::validateEmail(const QString& email)
{
    if (isBlank(email))
        return QStringLiteral("Email is required");
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Please enter a valid email");
    return std::nullopt;
}

// Counts characters as typed, with no trimming: "12345" fails, and six spaces pass.
std::optional<QString> MacOSLandingScreen::validatePassword(const QString& password)
{
    if (password.size() < 6)
        return QStringLiteral("Password must be at least 6 characters");
    return std::nullopt;
}

// Removes the first "Exception: " wherever it occurs and keeps the rest: "Exception: Wrong
// password" becomes "Wrong password", and text without the prefix comes back unchanged.
QString MacOSLandingScreen::withoutExceptionPrefix(QString text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

// Both fields are checked every time, so both error lines can show at once, and a line is hidden
// again once its field passes. Returns true only when neither field has an error.
bool MacOSLandingScreen::validateForm()
{
    const std::optional<QString> emailError = validateEmail(_emailController->text());
    const std::optional<QString> passwordError = validatePassword(_passwordController->text());
    emailError_->setText(emailError.value_or(QString()));
    emailError_->setVisible(emailError.has_value());
    passwordError_->setText(passwordError.value_or(QString()));
    passwordError_->setVisible(passwordError.has_value());
    return !emailError && !passwordError;
}

// Returns at once, with no state change, when validation fails. Otherwise it sets loading and
// clears the old error before awaiting the auth call that matches the mode.
QCoro::Task<> MacOSLandingScreen::_handleEmailAuth()
{
    if (!validateForm())
        co_return;
    _isLoading = true;
    _errorMessage.reset();
    rebuild();

    // Tested after the await: when it reports false, the method returns without touching any
    // widget.
    StillShown shown(this);
    // The mode and field texts are read before the await, so edits or a mode switch while the call
    // runs change neither the request nor the log label.
    const bool signUp = _isSignUp;
    const QString email = _emailController->text();
    const QString password = _passwordController->text();
    std::optional<QString> failure;
    try {
        if (signUp)
            co_await AuthService::signUpWithEmail(email, password);
        else
            co_await AuthService::signInWithEmail(email, password);
    } catch (const std::exception& e) {
        // The exception's message, read as UTF-8, becomes the error text once its "Exception: "
        // prefix is stripped.
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        qCInfo(lcAuth) << (signUp ? "sign-up" : "sign-in") << "failed with an exception of no known type";
        failure = QStringLiteral("Something went wrong. Please try again.");
    }
    if (!shown)
        co_return;
    if (!failure) {
        // Stays loading: the screen is on its way out.
        _navigateToMacOSHome();
        co_return;
    }
    // A failure ends loading and shows the message in the error box; the typed fields are kept.
    _isLoading = false;
    _errorMessage = withoutExceptionPrefix(*failure);
    rebuild();
}

// Sets loading so the controls are disabled, awaits guest mode, and navigates home only if the
// screen is still shown; this method never clears loading.
QCoro::Task<> MacOSLandingScreen::_handleGuestLogin()
{
    _isLoading = true;
    rebuild();
    StillShown shown(this);
    co_await AuthService::setGuestMode(true);
    if (shown)
        _navigateToMacOSHome();
}

// No sign-in is attempted: the button only puts kGoogleExplanation in the error box and leaves the
// form usable.
void MacOSLandingScreen::_handleGoogleSignIn()
{
    _isLoading = false;
    _errorMessage = kGoogleExplanation;
    rebuild();
}

// Replaces this screen's route with the home screen under a 260 fade; when Navigator::of finds no
// navigator, nothing happens.
void MacOSLandingScreen::_navigateToMacOSHome()
{
    if (Navigator* nav = Navigator::of(this))
        nav->pushReplacement(std::make_unique<MacOSHome>(), RouteTransition::fade(260));
}

// Returns whether the Enter was used. From the email field with a blank password it moves focus to
// the password field; otherwise, unless loading, it starts the email task without awaiting it.
// While loading it returns false, and the key goes on to its target.
bool MacOSLandingScreen::handleEnterKey()
{
    if (_emailController->hasFocus() && isBlank(_passwordController->text())) {
        _passwordController->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (_isLoading)
        return false;
    _handleEmailAuth();
    return true;
}

// With no password yet the focus moves on; otherwise the form is submitted unless a request is
// already running.
void MacOSLandingScreen::onEmailSubmitted()
{
    if (isBlank(_passwordController->text()))
        _passwordController->setFocus(Qt::TabFocusReason);
    else if (!_isLoading)
        _handleEmailAuth();
}

void MacOSLandingScreen::onPasswordSubmitted()
{
    if (!_isLoading)
        _handleEmailAuth();
}

namespace {

// Only a first press of Return or keypad Enter counts; auto-repeats are ignored, so holding the
// key submits once.
bool isEnterDown(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat();
}

} // namespace

// Sets the spacer above the card to half the height the page has left once the card is placed,
// which centres the card vertically; a card taller than the page gets no spacer, and the area
// scrolls.
void MacOSLandingScreen::placeCard()
{
    // The page's own size, not the viewport's: a scroll bar that comes and goes with a
    // taller card does not move it.
    const QSize page = scroll_->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
    // The card's width is the page width held between its minimum and maximum; std::max keeps the
    // upper bound from falling below the lower one, as std::clamp requires. A 1000 by 800 scroll
    // area, with a 782 minimum and a 928 maximum, gives a 984 by 784 page and a width of 928; a
    // card 600 tall then gets 92 above it.
    const int width =
        std::clamp(page.width(), card_->minimumSizeHint().width(), std::max(card_->minimumSizeHint().width(),
                                                                            card_->maximumWidth()));
    const int height = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    const int above = std::max(0, (page.height() - height) / 2);
    // Unchanged spacing returns early, so a resize that leaves the card where it is causes no
    // relayout.
    if (aboveCard_->sizeHint().height() == above)
        return;
    aboveCard_->changeSize(0, above, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // changeSize alone does not notify the layout; invalidating it makes the new spacer height
    // take effect.
    scroll_->widget()->layout()->invalidate();
}

// Watches the scroll area for resizes and both fields for Enter. The resize is not consumed, so
// the scroll area still handles it.
bool MacOSLandingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_ && event->type() == QEvent::Resize)
        placeCard();
    // The form sees Enter before the field does; a consumed key never reaches it.
    if ((watched == _emailController || watched == _passwordController) && isEnterDown(event))
        return handleEnterKey();
    return QWidget::eventFilter(watched, event);
}

void MacOSLandingScreen::keyPressEvent(QKeyEvent* event)
{
    // Enter on any other control of the form (a button, the guest tile) lands here.
    if (isEnterDown(event) && !_emailController->hasFocus() && !_passwordController->hasFocus() &&
        handleEnterKey()) {
        // Accepted, so the key goes no further up the widget chain.
        event->accept();
        return;
    }
    // Anything else, including Enter while loading, goes to the base handler.
    QWidget::keyPressEvent(event);
}

} // namespace dovrin
