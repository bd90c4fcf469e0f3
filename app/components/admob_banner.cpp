/*
 * Builds an empty, transparent widget that takes no focus, expands to fill its box and paints
 * nothing, so only that space shows.
 */
#include "components/admob_banner.h"

namespace dovrin {

AdMobBanner::AdMobBanner(std::optional<QSize> adSize, QWidget* parent) : QWidget(parent), adSize_(adSize)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
}

void AdMobBanner::paintEvent(QPaintEvent*) {}

} // namespace dovrin
