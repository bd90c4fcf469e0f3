#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace dovrin::host {

inline constexpr double kScreenWidthShare = 0.9;
inline constexpr double kScreenHeightShare = 0.88;
inline constexpr QSizeF kInitialSizeMax{1180, 760};
inline constexpr QSizeF kInitialSizeMin{860, 680};
inline constexpr QSizeF kSizeWithoutScreen{1180, 760};
inline constexpr QSize kMinimumSize{860, 640};

// The main window's first frame inside a screen's available area, centred; without a
// screen the caller centres the fallback size itself.
QRectF initialWindowFrame(const std::optional<QRectF>& availableGeometry);

} // namespace dovrin::host
