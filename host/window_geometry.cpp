/*
 * Sizes the main window's first frame as a clamped share of the available area and centres it
 * there.
 */
#include "host/window_geometry.h"

#include <algorithm>

namespace dovrin::host {

QRectF initialWindowFrame(const std::optional<QRectF>& available)
{
    if (!available)
        return QRectF(QPointF(0, 0), kSizeWithoutScreen);
    // For a 1920×1080 area at the origin this gives width 1180, height 760, x 370, y 160.
    const double width = std::max(std::min(available->width() * kScreenWidthShare, kInitialSizeMax.width()),
                                  kInitialSizeMin.width());
    const double height = std::max(std::min(available->height() * kScreenHeightShare, kInitialSizeMax.height()),
                                   kInitialSizeMin.height());
    const double x = available->x() + (available->width() - width) * 0.5;
    const double y = available->y() + (available->height() - height) * 0.5;
    return QRectF(x, y, width, height);
}

} // namespace dovrin::host
