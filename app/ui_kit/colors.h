#pragma once
// Colours the screens share beyond the theme's.

#include <QColor>

namespace dovrin {

inline const QColor kGreyText = QColor::fromRgba(0xFF6B7280);
inline const QColor kLightGreyText = QColor::fromRgba(0xFF9CA3AF);
inline const QColor kBorder = QColor::fromRgba(0xFFE5E7EB);
inline const QColor kDangerRed = QColor::fromRgba(0xFFDC2626);
inline const QColor kLightAccent = QColor::fromRgba(0xFFE3F5EF);
inline const QColor kDarkAccent = QColor::fromRgba(0xFF0B7A5D);

} // namespace dovrin
