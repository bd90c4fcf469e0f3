#pragma once
// Paints the chat list's items from their records and the geometry MessageLayout gives:
// one painter per kind (the table of kinds picks it), the shared bubble frame, the centred
// notice and date items.
// No widget is needed, so a benchmark can paint into a QImage exactly what the list paints.

#include "components/chat_viewer/bubbles/location_bubble.h"
#include "model/message_layout.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace dovrin::chat_viewer {

class ThumbnailCache;

struct PaintContext {
    ThumbnailCache* thumbnails = nullptr;  // null: image bubbles show their placeholder
    double devicePixelRatio = 1.0;
    double spinnerPhase = 0;               // turns the spinner of a playing audio bubble
};

// The light diagonal grey behind the list, over `rect`.
void paintViewerBackdrop(QPainter& p, const QRectF& rect);

class BubblePainter {
public:
    explicit BubblePainter(model::MessageLayout& layout) : layout_(layout) {}

    // Paints every item that meets `visible` (content coordinates) with the painter set up
    // so that content y maps to painter y - scrollY.
    void paintRange(QPainter& p, const QRectF& visible, double scrollY, const PaintContext& ctx);
    // Paints one item with its top at painter y `top`.
    void paintItem(QPainter& p, int index, double top, const PaintContext& ctx);

    // The spinner's square inside a playing audio bubble, item coordinates.
    QRectF audioSpinnerRect(int index);

    // Colours of the text bubbles, by side.
    static QColor textColor(bool rightSide);

    // Paints the maps of location bubbles; its changed() asks for a repaint.
    LocationPreviewPainter& locationPainter() { return locations_; }

private:
    // Each kind's row in the table of kinds names its painter among these.
    friend struct BubbleKinds;

    void _buildMacOSBubbleShell(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g);
    void _buildTextBubble(QPainter& p, int index, const model::MessageItem& item, const model::ItemGeometry& g);
    void _buildLinkBubble(QPainter& p, int index, const model::MessageItem& item, const model::ItemGeometry& g);
    void _buildCallBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g);
    void _buildImageBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g, const PaintContext& ctx);
    void _buildVideoBubble(QPainter& p, const model::ItemGeometry& g);
    void _buildAudioBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g, const PaintContext& ctx);
    void _buildPdfBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g);
    void _buildArchiveBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g);
    void _buildSystemMessageBubble(QPainter& p, int index, const model::ItemGeometry& g);
    void _buildDateHeader(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g);

    void paintFileCard(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g, const QColor& card,
                       const QColor& iconColor, bool pdf, const QString& caption);
    void paintRichText(QPainter& p, const model::TextPaint& tp, QPointF origin, const QColor& color);

    model::MessageLayout& layout_;
    LocationPreviewPainter locations_;
};

// The icon and tint of an archive bubble, by the file's extension.
struct ArchiveLook {
    bool zippedFolder = true;  // else an archive box
    QColor tint;
};
ArchiveLook archiveLookFor(const QString& fileName);

} // namespace dovrin::chat_viewer
