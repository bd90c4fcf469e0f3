#include "components/chat_viewer/bubbles/location_bubble.h"

#include "components/chat_viewer/bubbles/map_tile_view.h"
#include "components/chat_viewer/location_parse.h"
#include "components/chat_viewer/media/media_glyphs.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace dovrin {
namespace {

constexpr double kMapRadius = 12;

// The dark translucent "Open Map" label over the map's corner.
class OpenMapChip : public QWidget {
public:
    explicit OpenMapChip(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("openMapChip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(4);
        row->addWidget(new GlyphView(Glyph::openInNew, Qt::white, 12, this));
        auto* text = new QLabel(QStringLiteral("Open Map"), this);
        text->setFont(dovrinFont(11, QFont::DemiBold));
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(pal);
        row->addWidget(text);
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

} // namespace

LocationBubble::LocationBubble(double latitude, double longitude, QString mapUrl, bool isOutgoing, QWidget* parent)
    : QWidget(parent), latitude_(latitude), longitude_(longitude), mapUrl_(std::move(mapUrl)), isOutgoing_(isOutgoing)
{
    setObjectName(QStringLiteral("locationBubble"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(mapUrl_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The map takes no input at all, so a click on it is the bubble's.
    map_ = new MapTileView(this);
    map_->setFixedSize(kMapSize);
    map_->setZoom(kZoom);
    map_->setCenter(latitude_, longitude_);
    map_->setCornerRadius(kMapRadius);
    map_->setShowsMarker(true);
    chip_ = new OpenMapChip(map_);
    chip_->move(kMapSize.width() - chip_->width() - 8, kMapSize.height() - chip_->height() - 8);
    column->addWidget(map_, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(6);
    const QColor glyphColor = isOutgoing_ ? QColor(Qt::white) : accentColor;
    const QColor textColour = isOutgoing_ ? QColor(Qt::white) : textColor;
    row->addWidget(new GlyphView(Glyph::place, glyphColor, 16, this));
    coordinates_ = new QLabel(location::coordinatesText(latitude_, longitude_), this);
    coordinates_->setObjectName(QStringLiteral("locationCoordinates"));
    coordinates_->setFont(dovrinFont(13, QFont::Medium));
    coordinates_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = coordinates_->palette();
    pal.setColor(QPalette::WindowText, textColour);
    coordinates_->setPalette(pal);
    row->addWidget(coordinates_);
    row->addStretch(1);
    column->addLayout(row);
    // As tall as map and row, whatever height the bubble's frame offers.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::unique_ptr<LocationBubble> LocationBubble::tryParse(bool isOutgoing, const QString& text)
{
    const auto parsed = location::tryParse(isOutgoing, text);
    if (!parsed)
        return nullptr;
    return std::make_unique<LocationBubble>(parsed->latitude, parsed->longitude, parsed->mapUrl, parsed->isOutgoing);
}

void LocationBubble::_openInMaps() { location::_openInMaps(mapUrl_); }

void LocationBubble::mousePressEvent(QMouseEvent* event) { event->accept(); }

void LocationBubble::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _openInMaps();
}

} // namespace dovrin
