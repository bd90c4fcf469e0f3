/*
 * Holds the rule for how wide a bubble may grow, the test for which kinds are drawn in a bubble,
 * and the standard set of layout fonts.
 */
#include "model/layout_metrics.h"

#include "utils/theme.h"

#include <algorithm>
#include <cmath>

namespace dovrin::model {

double bubbleMaxWidth(double available, double maxCapWidth)
{
    if (!std::isfinite(available))
        return maxCapWidth;
    // With 600 available: 432, unless the cap is lower. With 150: 108, raised to 160.
    return std::min(std::max(available * bubbleGrowFactor, bubbleGrowFloor), maxCapWidth);
}

// Only date headers and system notices are drawn without a bubble.
bool isBubble(MessageKind kind) { return kind != MessageKind::DateHeader && kind != MessageKind::SystemNotice; }

LayoutFonts LayoutFonts::standard()
{
    LayoutFonts f;
    f.text = dovrinFont(14);
    f.name = dovrinFont(12, QFont::DemiBold);
    f.time = dovrinFont(10.5);
    f.notice = dovrinFont(12.5);
    f.date = dovrinFont(12, QFont::Medium);
    f.label = dovrinFont(13, QFont::DemiBold);
    f.caption = dovrinFont(11.5);
    return f;
}

} // namespace dovrin::model
