/*
 * Builds the application's gradients and light theme from the colour constants in style.h, and
 * turns the theme into a QPalette. lightTheme fills a ThemeData and derives the container tones
 * from the accent hues. palette() maps the theme's roles onto Qt's palette roles, and applyTheme
 * installs that palette and the theme's font on the application.
 */
#include "ui_kit/style.h"

#include "utils/theme.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace dovrin::ui_kit {

QLinearGradient backgroundGradient(const QRectF& rect)
{
    // The gradient runs along the diagonal, so each stop's 0..1 position is a fraction of the way
    // from the top-left to the bottom-right corner.
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    for (const style::GradientStop& stop : style::pageGradientStops)
        g.setColorAt(stop.at, stop.color);
    // Pad spread repeats the end colours beyond both ends of the diagonal.
    g.setSpread(QGradient::PadSpread);
    return g;
}

QLinearGradient accentGradient(const QRectF& rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, style::accent);
    g.setColorAt(1.0, style::accentEnd);
    return g;
}

void paintPageBackground(QPainter& painter, const QRectF& rect)
{
    // The plain page colour goes down first, and the gradient is painted over it.
    painter.fillRect(rect, style::page);
    painter.fillRect(rect, backgroundGradient(rect));
}

namespace {

// A tone of `base`'s hue at the given lightness (0..1), for the scheme's derived roles.
QColor tone(const QColor& base, double lightness, double saturationScale = 1.0)
{
    // Keeps the hue, scales the saturation clamped to 0..1 and replaces the lightness: a
    // saturation of 0.8 with scale 0.6 becomes 0.48.
    const QColor hsl = base.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), float(std::clamp(hsl.hslSaturationF() * saturationScale, 0.0, 1.0)),
                            float(lightness));
}

} // namespace

ThemeData DovrinTheme::lightTheme()
{
    ThemeData t;
    t.useMaterial3 = true;
    ColorScheme& c = t.colorScheme;
    c.primary = style::accent;
    c.onPrimary = Qt::white;
    // Containers are light tones (0.88) of the accent hue and their on-colours dark tones (0.12)
    // of the same hue, so the two contrast strongly.
    c.primaryContainer = tone(style::accent, 0.88);
    c.onPrimaryContainer = tone(style::accent, 0.12);
    c.secondary = style::accentEnd;
    c.onSecondary = Qt::white;
    // The secondary container also cuts saturation to 60 percent, making it paler than the primary
    // one.
    c.secondaryContainer = tone(style::accentEnd, 0.90, 0.6);
    c.onSecondaryContainer = tone(style::accentEnd, 0.12);
    c.surface = style::page;
    c.onSurface = style::text;
    c.onSurfaceVariant = style::secondary;
    c.surfaceContainer = style::surfaceContainer;
    c.outline = style::outline;
    c.outlineVariant = style::outlineVariant;
    c.error = style::error;
    c.onError = Qt::white;
    c.inverseSurface = style::toast;
    c.onInverseSurface = style::onToast;

    t.primaryColor = style::accent;
    t.scaffoldBackground = style::page;

    t.appBar.background = Qt::transparent;
    t.appBar.elevation = 0;
    t.appBar.foreground = style::text;
    t.appBar.centerTitle = false;
    t.appBar.titleFont = dovrinFont(28, QFont::Bold);
    // The letter spacing is set on the theme's own font after dovrinFont returns it.
    t.appBar.titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    t.appBar.titleColor = style::text;

    t.floatingActionButton = {style::accent, Qt::white};
    t.font = dovrinFont(14);
    return t;
}

QPalette ThemeData::palette() const
{
    QPalette p;
    const ColorScheme& c = colorScheme;
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, c.surfaceContainer);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.onPrimary);
    p.setColor(QPalette::Highlight, primaryColor);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, primaryColor);
    p.setColor(QPalette::LinkVisited, c.onPrimaryContainer);
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, c.surfaceContainer);
    p.setColor(QPalette::Mid, c.outlineVariant);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Shadow, style::shade(60));
    // Each of the three text roles becomes the surface text at 38 percent opacity, set only in the
    // Disabled group, so active and inactive text keep full colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor dim = c.onSurface;
        dim.setAlphaF(0.38f);
        p.setColor(QPalette::Disabled, role, dim);
    }
    return p;
}


void applyTheme(const ThemeData& theme, QApplication& app)
{
    // Set on the application, so widgets created afterwards take this palette and font unless they
    // set their own.
    app.setPalette(theme.palette());
    app.setFont(theme.font);
}

} // namespace dovrin::ui_kit
