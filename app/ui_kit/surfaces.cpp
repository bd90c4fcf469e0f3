/*
 * Supplies painted container widgets: a full-page gradient, a rounded box with a given fill and
 * border, a padded white card with a shadow, and a bar that lays a translucent white wash and an
 * optional bottom line over its backdrop. Each paints itself in paintEvent with colours from
 * style.h.
 */
#include "ui_kit/surfaces.h"

#include "framework/painting.h"
#include "ui_kit/style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace dovrin::ui_kit {

GradientBackground::GradientBackground(QWidget* parent) : QWidget(parent)
{
    // The page background covers every pixel, so Qt can skip erasing the widget before it paints.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPageBackground(p, rect());
}

RoundedBox::RoundedBox(const QColor& fill, const QColor& border, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An invalid border colour draws the fill only.
    p.setPen(border_.isValid() ? QPen(border_, 1) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    p.drawRoundedRect(box, radius_, radius_);
}

DesktopCard::DesktopCard(QWidget* child, int padding, QWidget* parent) : QWidget(parent), child_(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(child);
    // The shadow's radius of 16 matches the corner radius painted below.
    dropShadow(this, style::shade(14), 18, QPointF(0, 6), BorderRadius::all(16));
}

void DesktopCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style::border, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

FrostedBar::FrostedBar(QWidget* parent, bool lineAtBottom) : QWidget(parent), lineAtBottom_(lineAtBottom)
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 0, 16, 0);
    row_->setSpacing(10);
}

void FrostedBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    backdrop_.paint(p, this, rect(), 15);
    // The white wash at alpha 150 lies over the backdrop, and the optional line takes the bottom
    // pixel row.
    p.fillRect(rect(), style::glass(150));
    if (lineAtBottom_)
        p.fillRect(QRect(0, height() - 1, width(), 1), style::shade(20));
}

} // namespace dovrin::ui_kit
