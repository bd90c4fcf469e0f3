/*
 * Draws the chat list's message bubbles from a MessageLayout. paintRange() walks only the items
 * that meet the visible band, and paintItem() moves the origin to each item's top and calls its
 * kind's painter from the kinds table. Most painters first draw the shared shell (rounded frame,
 * sender name, time) and then their content inside the rects the layout computed, so sizes here
 * must agree with the metrics the layout was built from. Rich text is drawn line by line from the
 * layout's prepared text, with search hits overdrawn in place rather than reflowed. Images come
 * from the thumbnail cache in the paint context, and a placeholder stands in until one is ready.
 */
#include "components/chat_viewer/bubble_painter.h"

#include "components/chat_viewer/bubble_kinds.h"
#include "components/chat_viewer/thumbnail_cache.h"
#include "framework/painting.h"
#include "model/media_kinds.h"
#include "ui_kit/icons.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dovrin::chat_viewer {
namespace {

// The translucent panel drawn under cards on right-side bubbles, over the accent gradient.
const QColor rightOverlay = ui_kit::style::glass(46);

// File card spacing: 10 of padding, a 36-pixel icon, then a 10 gap before the text.
constexpr double cardPad = 10;
constexpr double cardIcon = 36;
constexpr double cardGap = 10;

QColor onRight(bool right, const QColor& rightColor, const QColor& leftColor) { return right ? rightColor : leftColor; }

} // namespace

// The first field picks the zipped-folder icon over the box icon in paintFileCard; rar, tar and gz
// get the box, while 7z and any other extension get the folder.
ArchiveLook archiveLookFor(const QString& fileName)
{
    const QString ext = model::fileExtension(fileName);
    if (ext == u"rar")
        return {false, ui_kit::style::rarArchive};
    if (ext == u"7z")
        return {true, ui_kit::style::info};
    if (ext == u"tar" || ext == u"gz")
        return {false, ui_kit::style::tarArchive};
    return {true, ui_kit::style::warning};
}

// A diagonal gradient from rect's top-left to its bottom-right; ChatViewerState's backdrop calls
// this for the body's area.
void paintViewerBackdrop(QPainter& p, const QRectF& rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, ui_kit::style::chatTop);
    g.setColorAt(1, ui_kit::style::chatBottom);
    p.fillRect(rect, g);
}

// Right-side bubbles sit on the accent gradient, so their text is white.
QColor BubblePainter::textColor(bool rightSide) { return rightSide ? QColor(Qt::white) : ui_kit::style::bubbleText; }

void BubblePainter::paintRange(QPainter& p, const QRectF& visible, double scrollY, const PaintContext& ctx)
{
    const int n = layout_.count();
    if (n == 0)
        return;
    // visible is in list coordinates, and subtracting scrollY gives each item's place on the
    // painter. Example: band 1000 to 1600 with scrollY 1000 paints an item starting at 1040 at y
    // 40 and stops at the first item starting at 1600 or lower.
    for (int i = layout_.itemAt(visible.top()); i < n; ++i) {
        const int top = layout_.itemTop(i);
        if (top >= visible.bottom())
            break;
        // An item that ends exactly at the band's top is not visible and is skipped.
        if (top + layout_.itemHeight(i) <= visible.top())
            continue;
        paintItem(p, i, top - scrollY, ctx);
    }
}

void BubblePainter::paintItem(QPainter& p, int index, double top, const PaintContext& ctx)
{
    // Geometry is relative to the item's top, so after the translate every painter works from y 0;
    // save and restore undo the shift and any pen, brush or clip the painter set.
    const model::MessageItem& item = layout_.list()->at(index);
    const model::ItemGeometry g = layout_.geometry(index);
    p.save();
    p.translate(0, top);
    bubbleKind(item.kind).paint(*this, p, {index, item, g, ctx});
    p.restore();
}

void BubblePainter::_buildMacOSBubbleShell(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g)
{
    const bool right = item.rightSide;
    BorderRadius radius = BorderRadius::all(model::bubbleRadius);
    // The corner towards the sender's edge is the sharp one.
    if (right)
        radius.bottomRight = model::bubbleTailRadius;
    else
        radius.bottomLeft = model::bubbleTailRadius;
    const QPainterPath path = roundedRectPath(g.frame, radius);
    p.setRenderHint(QPainter::Antialiasing);
    // Right bubbles get an accent gradient that darkens towards the bottom-right; left ones are
    // white with a one-pixel border whose path is inset by half a pixel, so the stroke falls
    // inside the fill.
    if (right) {
        QLinearGradient fill(g.frame.topLeft(), g.frame.bottomRight());
        fill.setColorAt(0, ui_kit::style::accent);
        fill.setColorAt(1, ui_kit::style::accent.darker(125));
        p.fillPath(path, fill);
    } else {
        p.fillPath(path, Qt::white);
        p.setPen(QPen(ui_kit::style::border, 1));
        p.drawPath(roundedRectPath(g.frame.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    }

    const auto* list = layout_.list().get();
    p.setFont(layout_.fonts().name);
    p.setPen(onRight(right, Qt::white, ui_kit::style::accent));
    // The sender name is elided to the width of the name box; the time is drawn right-aligned in
    // its own box.
    const QString name = QFontMetricsF(layout_.fonts().name)
                             .elidedText(list->sender(item).toString(), Qt::ElideRight, g.name.width());
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    p.setFont(layout_.fonts().time);
    p.setPen(onRight(right, ui_kit::style::glass(204), ui_kit::style::faint));
    p.drawText(g.time, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, list->shortTime(item).toString());
}

void BubblePainter::paintRichText(QPainter& p, const model::TextPaint& tp, QPointF origin, const QColor& color)
{
    // Only the lines in the painted area: the device (in pixels, which bounds it at any
    // pixel ratio), within the clip when there is one.
    const QPaintDevice* device = p.device();
    // Example: an item translated to y 40 on an 800-pixel device gives an area from -40 to 760;
    // with a text origin at y 30, the lines asked for are those between -70 and 730.
    QRectF area = p.transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    if (p.hasClipping())
        area &= p.clipBoundingRect();
    const auto [first, last] = tp.linesIn(area.top() - origin.y(), area.bottom() - origin.y());
    p.setPen(color);
    for (int i = first; i < last; ++i)
        tp.lineLayout(i).draw(&p, origin);
    // Without highlights, the plain pass above is all the drawing there is.
    if (tp.rich.highlights.empty())
        return;
    // Highlighted pieces are emboldened by a second, slightly shifted pass over their
    // glyphs: a bold face would widen them and move the line breaks the list relies on.
    p.setPen(layout_.colors().highlightText);
    for (int i = first; i < last; ++i) {
        const model::TextLine& tl = tp.lines[std::size_t(i)];
        // A hit can span lines, so it is cut to this line: a hit over 8 to 14 on a line covering
        // 10 to 20 draws characters 10 to 14, which is 0 to 4 within the line.
        for (const model::TextRange& r : tp.highlightsIn(tl.start, tl.start + tl.length)) {
            const int from = std::max(r.start, tl.start);
            const int to = std::min(r.end(), tl.start + tl.length);
            if (from >= to)
                continue;
            for (const QGlyphRun& run : tp.lineLayout(i).glyphRuns(from - tl.start, to - from))
                p.drawGlyphRun(origin + QPointF(0.6, 0), run);
        }
    }
}

void BubblePainter::_buildTextBubble(QPainter& p, int index, const model::MessageItem& item, const model::ItemGeometry& g)
{
    _buildMacOSBubbleShell(p, item, g);
    paintRichText(p, layout_.textPaint(index), g.content.topLeft(), textColor(item.rightSide));
}

void BubblePainter::_buildLinkBubble(QPainter& p, int index, const model::MessageItem& item, const model::ItemGeometry& g)
{
    const model::ParsedLocation* place = layout_.locationOf(index);
    if (!place) {
        // Without a map preview a link bubble is its rendered text.
        _buildTextBubble(p, index, item, g);
        return;
    }
    _buildMacOSBubbleShell(p, item, g);
    p.save();
    // A list narrower than the preview cuts it at the bubble's edge.
    p.setClipRect(g.frame, Qt::IntersectClip);
    // The preview is drawn at the content's top-left; the outgoing flag comes from the parsed
    // place, not from the bubble's side.
    locations_.paint(p, g.content.topLeft(), place->latitude, place->longitude, place->isOutgoing);
    p.restore();
}

void BubblePainter::_buildCallBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g)
{
    _buildMacOSBubbleShell(p, item, g);
    const bool right = item.rightSide;
    const QRectF box = g.content;
    p.setPen(Qt::NoPen);
    p.setBrush(onRight(right, rightOverlay, ui_kit::style::page));
    p.drawRoundedRect(box, 10, 10);
    // Label and arrow follow whose call it was; the colours follow the side.
    const QColor iconColor = right ? QColor(Qt::white) : (item.own ? ui_kit::style::positive : ui_kit::style::info);
    const QRectF icon(box.left() + 10, box.center().y() - 10, 20, 20);
    ui_kit::icons::paint(p, item.own ? ui_kit::Icon::callOutgoing : ui_kit::Icon::callIncoming, icon, iconColor);
    p.setFont(layout_.fonts().label);
    p.setPen(onRight(right, Qt::white, ui_kit::style::bubbleText));
    const QRectF label(icon.right() + 8, box.top(), box.right() - icon.right() - 8, box.height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(layout_.fonts().label)
                   .elidedText(item.own ? QStringLiteral("Outgoing call") : QStringLiteral("Incoming call"),
                               Qt::ElideRight, label.width()));
}

void BubblePainter::_buildImageBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g,
                                      const PaintContext& ctx)
{
    _buildMacOSBubbleShell(p, item, g);
    const QRectF area = g.content;
    QPainterPath clip;
    clip.addRoundedRect(area, 10, 10);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    // Starts as Failed, so without a thumbnail cache the placeholder is drawn.
    ThumbnailCache::Result picture{ThumbnailCache::State::Failed, {}};
    if (ctx.thumbnails) {
        // Asks for device pixels rounded up: a 280x200 area at ratio 1.5 requests 420x300.
        const QSize pixels(int(std::ceil(area.width() * ctx.devicePixelRatio)),
                           int(std::ceil(area.height() * ctx.devicePixelRatio)));
        picture = ctx.thumbnails->request(layout_.list()->filePath(item), pixels);
    }
    // Any state other than Ready shows the placeholder, tinted glass on right bubbles and the page
    // colour on left ones.
    if (picture.state == ThumbnailCache::State::Ready) {
        p.drawImage(area, picture.image);
    } else {
        p.fillRect(area, item.rightSide ? ui_kit::style::glass(40) : ui_kit::style::page);
        const QRectF icon(area.center().x() - 18, area.center().y() - 18, 36, 36);
        ui_kit::icons::paint(p, ui_kit::Icon::imagePlaceholder, icon, item.rightSide ? ui_kit::style::glass(200) : ui_kit::style::faint);
    }
    p.restore();
}

void BubblePainter::_buildVideoBubble(QPainter& p, const model::ItemGeometry& g)
{
    const QRectF panel = g.content;
    p.setPen(Qt::NoPen);
    p.setBrush(ui_kit::style::bubbleText);
    p.drawRoundedRect(panel, 10, 10);
    // The play disc sits 10 pixels above the centre so the caption fits 30 pixels below it.
    const QPointF c(panel.center().x(), panel.center().y() - 10);
    p.setBrush(ui_kit::style::glass(56));
    p.drawEllipse(c, 26, 26);
    ui_kit::icons::paint(p, ui_kit::Icon::play, QRectF(c.x() - 15, c.y() - 15, 30, 30), Qt::white);
    p.setFont(layout_.fonts().caption);
    p.setPen(Qt::white);
    p.drawText(QRectF(panel.left(), c.y() + 30, panel.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Play Video"));
}

// The same box, 9 pixels in from each side of the action rect, that _buildAudioBubble draws the
// spinner in.
QRectF BubblePainter::audioSpinnerRect(int index)
{
    return layout_.geometry(index).action.adjusted(9, 9, -9, -9);
}

void BubblePainter::_buildAudioBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g,
                                      const PaintContext& ctx)
{
    _buildMacOSBubbleShell(p, item, g);
    const bool right = item.rightSide;
    const QRectF card = g.content;
    p.setPen(Qt::NoPen);
    p.setBrush(onRight(right, rightOverlay, ui_kit::style::page));
    p.drawRoundedRect(card, 12, 12);

    // Whether this bubble plays is asked of the layout by the item's file path.
    const bool playing = layout_.isAudioPlaying(layout_.list()->filePath(item));
    const QRectF button = g.action;
    p.setBrush(onRight(right, Qt::white, ui_kit::style::accent));
    p.drawEllipse(button);
    const QColor glyph = onRight(right, ui_kit::style::accent, Qt::white);
    // While playing, the button shows a spinner at the context's phase instead of the play icon.
    if (playing)
        ui_kit::paintSpinner(p, button.adjusted(9, 9, -9, -9), glyph, ctx.spinnerPhase, 2);
    else
        ui_kit::icons::paint(p, ui_kit::Icon::play, button.adjusted(8, 8, -8, -8), glyph);

    // Two half-height rows to the right of the button: the title above, the status caption below.
    const double textLeft = button.right() + 10;
    const QRectF textArea(textLeft, card.top() + 8, card.right() - textLeft - 8, card.height() - 16);
    const QFontMetricsF label(layout_.fonts().label);
    const QFontMetricsF caption(layout_.fonts().caption);
    p.setFont(layout_.fonts().label);
    p.setPen(onRight(right, Qt::white, ui_kit::style::bubbleText));
    p.drawText(QRectF(textArea.left(), textArea.top(), textArea.width(), textArea.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               label.elidedText(QStringLiteral("Voice / Audio Note"), Qt::ElideRight, textArea.width()));
    p.setFont(layout_.fonts().caption);
    p.setPen(onRight(right, ui_kit::style::glass(210), ui_kit::style::muted));
    p.drawText(QRectF(textArea.left(), textArea.center().y(), textArea.width(), textArea.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               caption.elidedText(playing ? QStringLiteral("Playing audio...") : QStringLiteral("Click to play"),
                                  Qt::ElideRight, textArea.width()));
}

// Shared by the PDF and archive cards: the caller picks the colours and the caption, and the icon
// comes from pdf or from the archive look.
void BubblePainter::paintFileCard(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g, const QColor& card,
                                  const QColor& iconColor, bool pdf, const QString& caption)
{
    const bool right = item.rightSide;
    const QRectF box = g.content;
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(box, 12, 12);
    const QRectF icon(box.left() + cardPad, box.center().y() - cardIcon / 2, cardIcon, cardIcon);
    if (pdf) {
        ui_kit::icons::paint(p, ui_kit::Icon::pdfDocument, icon, iconColor);
    } else {
        const ArchiveLook look = archiveLookFor(layout_.list()->fileName(item));
        if (look.zippedFolder)
            ui_kit::icons::paint(p, ui_kit::Icon::zippedFolder, icon, iconColor);
        else
            ui_kit::icons::paint(p, ui_kit::Icon::archiveBox, icon, iconColor);
    }
    const double textLeft = icon.right() + cardGap;
    // The width is clamped at zero, so a very narrow card cannot give the text a negative width.
    const QRectF text(textLeft, box.top() + 8, std::max(0.0, box.right() - cardPad - textLeft), box.height() - 16);
    const QFontMetricsF label(layout_.fonts().label);
    const QFontMetricsF small(layout_.fonts().caption);
    p.setFont(layout_.fonts().label);
    p.setPen(onRight(right, Qt::white, ui_kit::style::bubbleText));
    p.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               label.elidedText(layout_.list()->fileName(item), Qt::ElideRight, text.width()));
    p.setFont(layout_.fonts().caption);
    p.setPen(onRight(right, ui_kit::style::glass(210), ui_kit::style::muted));
    p.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               small.elidedText(caption, Qt::ElideRight, text.width()));
}

void BubblePainter::_buildPdfBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g)
{
    _buildMacOSBubbleShell(p, item, g);
    const bool right = item.rightSide;
    // The caption is read from the kind's row in the table.
    paintFileCard(p, item, g, onRight(right, rightOverlay, ui_kit::style::pdfSoft), onRight(right, Qt::white, ui_kit::style::pdf), true,
                  QString::fromUtf16(bubbleKind(item.kind).metrics.caption));
}

void BubblePainter::_buildArchiveBubble(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g)
{
    _buildMacOSBubbleShell(p, item, g);
    const bool right = item.rightSide;
    // Only the tint of the archive look is used here; paintFileCard reads the icon choice itself.
    const QColor tint = archiveLookFor(layout_.list()->fileName(item)).tint;
    paintFileCard(p, item, g, onRight(right, rightOverlay, ui_kit::style::page), onRight(right, Qt::white, tint), false,
                  QString::fromUtf16(bubbleKind(item.kind).metrics.caption));
}

void BubblePainter::_buildSystemMessageBubble(QPainter& p, int index, const model::ItemGeometry& g)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui_kit::style::noticeBorder, 1));
    p.setBrush(ui_kit::style::noticeFill);
    // Inset by half a pixel so the one-pixel border stays inside the frame.
    p.drawRoundedRect(g.frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // The lock icon fills the action rect that the layout reserved.
    ui_kit::icons::paint(p, ui_kit::Icon::lockFilled, g.action, ui_kit::style::noticeText);
    paintRichText(p, layout_.textPaint(index), g.content.topLeft(), ui_kit::style::noticeText);
}

void BubblePainter::_buildDateHeader(QPainter& p, const model::MessageItem& item, const model::ItemGeometry& g)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui_kit::style::shade(18), 1));
    p.setBrush(Qt::white);
    // A radius of half the height gives fully round ends, a pill.
    const double r = g.frame.height() / 2;
    p.drawRoundedRect(g.frame.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.setFont(layout_.fonts().date);
    p.setPen(ui_kit::style::secondary);
    // The header's text comes from the list, centred in the whole frame.
    p.drawText(g.frame, Qt::AlignCenter | Qt::TextSingleLine, layout_.list()->text(item).toString());
}

} // namespace dovrin::chat_viewer
