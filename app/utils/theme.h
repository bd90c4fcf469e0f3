#pragma once
// The application's one look: shared colours, the page gradient, the font and the theme. No
// widget here, so the widget-free layers take their fonts and colours from it; the widget side
// (the page base, installing the theme on the application) is in theme_widgets.h.

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

namespace dovrin {

// The system's accent: primary colour, filled buttons, progress, the local user's side.
inline const QColor accentColor = QColor::fromRgba(0xFF0F9D78);
// End colour of the accent gradients (accentColor -> secondaryAccentColor).
inline const QColor secondaryAccentColor = QColor::fromRgba(0xFF26B686);
// Background of every page, under the gradient; the theme's surface colour.
inline const QColor pageColor = QColor::fromRgba(0xFFF3F4F6);
// Titles and primary text; app bar foreground.
inline const QColor textColor = QColor::fromRgba(0xFF111827);
// Secondary text of the cards and forms: subtitles, captions, field icons.
inline const QColor mutedTextColor = QColor::fromRgba(0xFF6B7280);
// Text and icon of an error message.
inline const QColor errorTextColor = QColor::fromRgba(0xFFB91C1C);

// The page gradient over `rect`: top-left to bottom-right corner, 0xFFD0D7E1 at 0.0,
// 0xFFE8E9EC at 0.4, 0xFFE6D6D6 at 0.7, 0xFFCFD6DF at 1.0, end colours beyond.
QLinearGradient backgroundGradient(const QRectF& rect);
// The accent gradient of icon tiles and prominent buttons, left-top to right-bottom.
QLinearGradient accentGradient(const QRectF& rect);
// Page colour, then the gradient over it: what every page paints first.
void paintPageBackground(QPainter& painter, const QRectF& rect);

// The font of the look: ".SF Pro Display", with the platform's font behind it where that
// family is missing, and the colour emoji family behind both (see emoji_fonts.h). Every
// font of the application is made here, the application font too.
QFont dovrinFont(double pixelSize = 14, QFont::Weight weight = QFont::Normal);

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

    QPalette palette() const;
};

class DovrinTheme {
public:
    // A fresh copy of the light theme on each call.
    static ThemeData lightTheme();
};

} // namespace dovrin
