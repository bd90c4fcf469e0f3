/*
 * Installs a theme's palette and font on the application, and provides a page widget painted by
 * paintPageBackground.
 */
#include "utils/theme_widgets.h"

#include <QApplication>
#include <QPainter>

namespace dovrin {

void applyTheme(const ThemeData& theme, QApplication& app)
{
    app.setPalette(theme.palette());
    app.setFont(theme.font);
}

GradientBackground::GradientBackground(QWidget* parent) : QWidget(parent)
{
    // No clearing before paint is needed, since paintEvent covers all of rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPageBackground(p, rect());
}

} // namespace dovrin
