#include "utils/theme.h"

#include "utils/emoji_fonts.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dovrin {

QLinearGradient backgroundGradient(const QRectF& rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, QColor::fromRgba(0xFFD0D7E1));
    g.setColorAt(0.4, QColor::fromRgba(0xFFE8E9EC));
    g.setColorAt(0.7, QColor::fromRgba(0xFFE6D6D6));
    g.setColorAt(1.0, QColor::fromRgba(0xFFCFD6DF));
    g.setSpread(QGradient::PadSpread);
    return g;
}

QLinearGradient accentGradient(const QRectF& rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, accentColor);
    g.setColorAt(1.0, secondaryAccentColor);
    return g;
}

void paintPageBackground(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, pageColor);
    painter.fillRect(rect, backgroundGradient(rect));
}

QFont dovrinFont(double pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(lookFontFamilies());
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(weight);
    return f;
}

namespace {

// A tone of `base`'s hue at the given lightness (0..1), for the scheme's derived roles.
QColor tone(const QColor& base, double lightness, double saturationScale = 1.0)
{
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
    c.primary = accentColor;
    c.onPrimary = Qt::white;
    c.primaryContainer = tone(accentColor, 0.88);
    c.onPrimaryContainer = tone(accentColor, 0.12);
    c.secondary = secondaryAccentColor;
    c.onSecondary = Qt::white;
    c.secondaryContainer = tone(secondaryAccentColor, 0.90, 0.6);
    c.onSecondaryContainer = tone(secondaryAccentColor, 0.12);
    c.surface = pageColor;
    c.onSurface = textColor;
    c.onSurfaceVariant = QColor::fromRgba(0xFF4B5563);
    c.surfaceContainer = QColor::fromRgba(0xFFECEEF0);
    c.outline = QColor::fromRgba(0xFF6F7975);
    c.outlineVariant = QColor::fromRgba(0xFFBFC9C4);
    c.error = QColor::fromRgba(0xFFBA1A1A);
    c.onError = Qt::white;
    c.inverseSurface = QColor::fromRgba(0xFF2D3130);
    c.onInverseSurface = QColor::fromRgba(0xFFEFF1EF);

    t.primaryColor = accentColor;
    t.scaffoldBackground = pageColor;

    t.appBar.background = Qt::transparent;
    t.appBar.elevation = 0;
    t.appBar.foreground = textColor;
    t.appBar.centerTitle = false;
    t.appBar.titleFont = dovrinFont(28, QFont::Bold);
    t.appBar.titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    t.appBar.titleColor = textColor;

    t.floatingActionButton = {accentColor, Qt::white};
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
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor dim = c.onSurface;
        dim.setAlphaF(0.38f);
        p.setColor(QPalette::Disabled, role, dim);
    }
    return p;
}

} // namespace dovrin
