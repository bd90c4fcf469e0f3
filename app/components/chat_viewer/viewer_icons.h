#pragma once
// The chat viewer's small icons, drawn as vector shapes into any rectangle, so bubbles
// stay crisp at every scale and no image files are needed.

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <functional>

class QPainter;

namespace dovrin::chat_viewer::icons {

using IconPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

void callArrow(QPainter& p, const QRectF& r, const QColor& c, bool outgoing);
void play(QPainter& p, const QRectF& r, const QColor& c);
void stop(QPainter& p, const QRectF& r, const QColor& c);
void speaker(QPainter& p, const QRectF& r, const QColor& c);
void lock(QPainter& p, const QRectF& r, const QColor& c);
void pdfDocument(QPainter& p, const QRectF& r, const QColor& c);
void zippedFolder(QPainter& p, const QRectF& r, const QColor& c);
void archiveBox(QPainter& p, const QRectF& r, const QColor& c);
void chatBubbleOutline(QPainter& p, const QRectF& r, const QColor& c);
void imagePlaceholder(QPainter& p, const QRectF& r, const QColor& c);
void arrowUp(QPainter& p, const QRectF& r, const QColor& c);
void arrowDown(QPainter& p, const QRectF& r, const QColor& c);
void cross(QPainter& p, const QRectF& r, const QColor& c);
void search(QPainter& p, const QRectF& r, const QColor& c);
// A progress arc turned by `phase` (0..1).
void spinner(QPainter& p, const QRectF& r, const QColor& c, double phase, double strokeWidth = 2);

// An icon of `size` logical pixels made from one of the painters above.
QIcon makeIcon(const IconPainter& painter, int size, const QColor& color);

} // namespace dovrin::chat_viewer::icons
