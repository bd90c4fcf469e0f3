#pragma once
// The options every dialog of the screens starts from, so that a dialog states only what
// sets it apart: its route's name, the name its barrier is announced by and its largest size.

#include "framework/navigator.h"

#include <QSize>
#include <QString>

namespace dovrin::ui_kit {

enum class Dismiss {
    byBarrier,     // a click beside the dialog or Escape closes it
    byAnswerOnly,  // only the dialog's own buttons (or its owner) close it
};

// `maxSize` as DialogOptions::maxSize: 0 leaves that direction unbounded.
DialogOptions dialogOptions(const QString& name, const QString& barrierLabel = QString(), QSize maxSize = QSize(0, 0),
                            Dismiss dismiss = Dismiss::byBarrier);

} // namespace dovrin::ui_kit
