#pragma once
// The one source of the look: every colour of the application by its role, the text
// styles, the gradients and the theme installed on the application. A colour is named
// for what it does, so a change of look is a change here; nothing else spells a colour.
// The model measures and paints texts without the kit: the viewer hands it the colours
// it needs (TextColors in model/layout_metrics.h) from here.

#include <QColor>
#include <QFont>
#include <QLatin1StringView>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <array>

class QApplication;
class QPainter;

namespace dovrin::ui_kit::style {

// Text and icons, darkest first.
inline const QColor text = QColor::fromRgba(0xFF111827);        // titles, primary text, app bar
inline const QColor bubbleText = QColor::fromRgba(0xFF1F2937);  // the other side's bubbles
inline const QColor body = QColor::fromRgba(0xFF374151);        // body text of cards, dialogs, forms
inline const QColor secondary = QColor::fromRgba(0xFF4B5563);   // toolbar icons, plain buttons
inline const QColor muted = QColor::fromRgba(0xFF6B7280);       // subtitles, captions, field icons
inline const QColor faint = QColor::fromRgba(0xFF9CA3AF);       // placeholders, times, disabled text
// The chat viewer's empty and saving states.
inline const QColor emptyTitle = QColor::fromRgba(0xFF616161);
inline const QColor emptyHint = QColor::fromRgba(0xFF9E9E9E);
inline const QColor emptyIcon = QColor::fromRgba(0xFFBDBDBD);

// Lines.
inline const QColor border = QColor::fromRgba(0xFFE5E7EB);         // cards, dividers, tracks
inline const QColor controlBorder = QColor::fromRgba(0xFFD1D5DB);  // fields and outlined buttons

// Surfaces.
inline const QColor page = QColor::fromRgba(0xFFF3F4F6);  // under the page gradient; fields, inner cards
inline const QColor subtleSurface = QColor::fromRgba(0xFFF9FAFB);  // boxes on cards, hovered buttons
inline const QColor surfaceContainer = QColor::fromRgba(0xFFECEEF0);
inline const QColor splashBackground = QColor::fromRgba(0xFFF8FAFC);
inline const QColor fieldHover = QColor::fromRgba(0xFFE9EBEE);
inline const QColor track = QColor::fromRgba(0xFFEEF0F3);  // the storage share bars
inline const QColor darkPanel = bubbleText;                // the video bubble's frame
// The chat's backdrop, top to bottom.
inline const QColor chatTop = QColor::fromRgba(0xFFF7F7F9);
inline const QColor chatBottom = QColor::fromRgba(0xFFE7E8EC);
// Tool buttons of the media screens: the library and the lightbox's top bar, the lightbox's
// pill buttons, the video player's bar.
inline const QColor toolHover = QColor::fromRgba(0xFFF1F3F5);
inline const QColor toolPressed = border;
inline const QColor pillHover = QColor::fromRgba(0xFFE7EAEE);
inline const QColor pillPressed = QColor::fromRgba(0xFFDCE0E5);
inline const QColor playerToolHover = QColor::fromRgba(0xFFEEF0F2);
inline const QColor playerToolPressed = QColor::fromRgba(0xFFE2E5E9);
// The barrier behind the update prompts, at the opacity each asks for; the sign-in card's
// shadow.
inline const QColor barrier = QColor::fromRgba(0xFF0F172A);
// The sidebar while it lies over the workspace of a narrow window.
inline const QColor overlaySidebar = QColor::fromRgba(0xFFF8F9FA);

// Black at an opacity (0..255): shadows, hairlines, scrims, pressed tints.
inline QColor shade(int alpha) { return QColor(0, 0, 0, alpha); }
// White at an opacity (0..255): frosted surfaces and what stands on the accent.
inline QColor glass(int alpha) { return QColor(255, 255, 255, alpha); }
// What dims the window behind the account and media dialogs, at the opacity each asks for.
inline const QColor scrim = shade(255);
inline QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}
// Translucent lines and fields.
inline const QColor hairline = shade(20);  // the sidebar's dividers and its search field's edge
inline const QColor sidebarField = glass(191);  // the sidebar's search field
inline const QColor pageDivider = withAlpha(text, 30);  // between the import page's choices
inline const QColor scrollHandle = shade(70);  // the slim scroll bars of lists
inline const QColor scrollHandleHover = shade(110);

// The accent and its tones.
inline const QColor accent = QColor::fromRgba(0xFF0F9D78);     // primary, filled buttons, progress, own side
inline const QColor accentEnd = QColor::fromRgba(0xFF26B686);  // end of the accent gradients
inline const QColor accentDark = QColor::fromRgba(0xFF0B7A5D);
inline const QColor accentSoft = QColor::fromRgba(0xFFE3F5EF);  // pills, tiles
inline const QColor selectedFill = QColor::fromRgba(0xFFDDF3EA);  // the sidebar's chosen entry
inline const QColor selectedBadge = QColor::fromRgba(0xFFC6EBDD);
inline const QColor stepCircle = QColor::fromRgba(0xFFD7F0E7);
inline const QColor accentPanel = QColor::fromRgba(0xFFF0FAF6);
inline const QColor accentPanelBorder = QColor::fromRgba(0xFFCDEEE2);
inline const QColor brandDark = QColor::fromRgba(0xFF064E3B);

// Success.
inline const QColor success = QColor::fromRgba(0xFF16A34A);
inline const QColor successDark = QColor::fromRgba(0xFF2E7D32);
inline const QColor successText = QColor::fromRgba(0xFF065F46);
inline const QColor successFill = QColor::fromRgba(0xFFECFDF5);
inline const QColor successBorder = QColor::fromRgba(0xFFA7F3D0);
inline const QColor successTile = QColor::fromRgba(0xFFDCFCE7);
inline const QColor successTrack = QColor::fromRgba(0xFFD1FAE5);
inline const QColor positive = QColor::fromRgba(0xFF4CAF50);  // incoming calls, a played note

// Danger and errors.
inline const QColor danger = QColor::fromRgba(0xFFDC2626);
inline const QColor errorText = QColor::fromRgba(0xFFB91C1C);
inline const QColor error = QColor::fromRgba(0xFFBA1A1A);
inline const QColor dangerFill = QColor::fromRgba(0xFFFEF2F2);
inline const QColor dangerBorder = QColor::fromRgba(0xFFFECACA);
inline const QColor dangerSoft = QColor::fromRgba(0xFFFEE2E2);
inline const QColor stop = QColor::fromRgba(0xFFF44336);
inline const QColor dangerNotice = QColor::fromRgba(0xFFD32F2F);
inline const QColor pageDanger = QColor::fromRgba(0xFFFF0000);  // the pages' delete actions and red notices

// Warnings and the "on" state of toolbar actions.
inline const QColor warning = QColor::fromRgba(0xFFFF9800);
inline const QColor warningStrong = QColor::fromRgba(0xFFEA580C);
inline const QColor switched = QColor::fromRgba(0xFFFFC107);
inline const QColor activeFill = QColor::fromRgba(0xFFFEF3C7);
inline const QColor activeBorder = QColor::fromRgba(0xFFF59E0B);
inline const QColor activeText = QColor::fromRgba(0xFF92400E);

// Notices: the chat's system notices and the toasts.
inline const QColor noticeFill = QColor::fromRgba(0xFFFFF8E1);
inline const QColor noticeBorder = QColor::fromRgba(0xFFFFE082);
inline const QColor noticeText = QColor::fromRgba(0xFF6D4C41);
inline const QColor toast = QColor::fromRgba(0xFF2D3130);
inline const QColor onToast = QColor::fromRgba(0xFFEFF1EF);

// Texts in bubbles: links on the accent side, search highlights.
inline const QColor linkOnAccent = QColor::fromRgba(0xFFB3E5FC);
inline const QColor highlight = QColor::fromRgba(0xFFFFEB3B);
inline const QColor highlightText = QColor::fromRgba(0xFF4E342E);

// Kinds of file and call in bubbles.
inline const QColor info = QColor::fromRgba(0xFF2196F3);  // outgoing calls, 7z archives
inline const QColor pdf = QColor::fromRgba(0xFFE53935);
inline const QColor pdfSoft = QColor::fromRgba(0xFFFFEBEE);
inline const QColor rarArchive = QColor::fromRgba(0xFF9C27B0);
inline const QColor tarArchive = QColor::fromRgba(0xFF795548);

// The media screens.
inline const QColor savedNotice = QColor::fromRgba(0xFF2E9E5B);  // a saved copy's notice
inline const QColor lightboxStage = QColor::fromRgba(0xFFF6F7F9);  // behind a picture in the lightbox
inline const QColor sliderTrack = QColor::fromRgba(0xFFDDE1E6);  // the video slider's track
inline const QColor sliderDisabled = QColor::fromRgba(0xFFB8BEC6);  // the slider's fill and knob while disabled
inline const QColor mediaError = pdf;  // a media screen's error
inline const QColor pdfPale = QColor::fromRgba(0xFFFDECEC);  // behind the PDF mark of a document tile
inline const QColor sheetHandle = QColor::fromRgba(0xFFC4C8CE);  // the date sheet's handle
inline const QColor videoTile = QColor::fromRgba(0xFF1C1C1E);  // a video tile of the media library
inline const QColor fileBlue = QColor::fromRgba(0xFF1E88E5);  // a document tile's mark
inline const QColor filePale = QColor::fromRgba(0xFFE3F2FD);  // behind it

// The theme's outlines.
inline const QColor outline = QColor::fromRgba(0xFF6F7975);
inline const QColor outlineVariant = QColor::fromRgba(0xFFBFC9C4);

// The sign-in button's mark, in its maker's colours.
inline const QColor googleBlue = QColor::fromRgba(0xFF4285F4);
inline const QColor googleGreen = QColor::fromRgba(0xFF34A853);
inline const QColor googleYellow = QColor::fromRgba(0xFFFBBC05);
inline const QColor googleRed = QColor::fromRgba(0xFFEA4335);

// The colour the icon files are drawn in; icons.h paints it over in the colour asked.
inline constexpr QLatin1StringView iconInk("#000000");

// A colour as a style sheet takes it, its opacity with it when it has one.
inline QString css(const QColor& c) { return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb); }

// Text styles: a pixel size, a weight and a colour.
struct TextStyle {
    double pixelSize;
    QFont::Weight weight;
    QColor color;
};
inline const TextStyle titleStyle{18, QFont::Bold, text};       // dialog and section titles
inline const TextStyle bodyStyle{13.5, QFont::Normal, body};    // the texts of cards and dialogs
inline const TextStyle messageStyle{14, QFont::Normal, body};   // the message of a prompt or a page
inline const TextStyle noteStyle{13, QFont::Normal, body};      // list entries of a card
inline const TextStyle captionStyle{12, QFont::DemiBold, faint};

// The page gradient over `rect`: top-left to bottom-right corner through its four stops,
// end colours beyond.
struct GradientStop {
    double at;
    QColor color;
};
inline const std::array<GradientStop, 4> pageGradientStops{{{0.0, QColor::fromRgba(0xFFD0D7E1)},
                                                            {0.4, QColor::fromRgba(0xFFE8E9EC)},
                                                            {0.7, QColor::fromRgba(0xFFE6D6D6)},
                                                            {1.0, QColor::fromRgba(0xFFCFD6DF)}}};

} // namespace dovrin::ui_kit::style

namespace dovrin::ui_kit {

QLinearGradient backgroundGradient(const QRectF& rect);
// The accent gradient of icon tiles and prominent buttons, left-top to right-bottom.
QLinearGradient accentGradient(const QRectF& rect);
// Page colour, then the gradient over it: what every page paints first.
void paintPageBackground(QPainter& painter, const QRectF& rect);

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceContainer;
    QColor outline, outlineVariant;
    QColor error, onError;
    QColor inverseSurface, onInverseSurface;
};

struct AppBarStyle {
    QColor background;  // transparent
    double elevation = 0;
    QColor foreground;
    bool centerTitle = false;
    QFont titleFont;  // ".SF Pro Display", 28 px, bold, letter spacing -0.5
    QColor titleColor;
};

struct FabStyle {
    QColor background, foreground;
};

struct ThemeData {
    bool useMaterial3 = true;
    ColorScheme colorScheme;
    QColor primaryColor;
    QColor scaffoldBackground;
    AppBarStyle appBar;
    FabStyle floatingActionButton;
    QFont font;  // the base text font

    // The roles above as the standard widgets take them.
    QPalette palette() const;
};

class DovrinTheme {
public:
    // A fresh copy of the light theme on each call.
    static ThemeData lightTheme();
};

// Installs the theme's palette and font on the application.
void applyTheme(const ThemeData& theme, QApplication& app);

} // namespace dovrin::ui_kit
