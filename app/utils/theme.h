#pragma once
// The look's font. No widget and no colour here: the widget-free layers measure texts with
// it; the colours, the gradients and the theme are the kit's (ui_kit/style.h).

#include <QFont>

namespace dovrin {

// The font of the look: ".SF Pro Display", with the platform's font behind it where that
// family is missing, and the colour emoji family behind both (see emoji_fonts.h). Every
// font of the application is made here, the application font too.
QFont dovrinFont(double pixelSize = 14, QFont::Weight weight = QFont::Normal);

} // namespace dovrin
