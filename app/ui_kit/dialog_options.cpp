/*
 * Builds DialogOptions from its arguments, setting barrierDismissible only when dismiss is
 * Dismiss::byBarrier.
 */
#include "ui_kit/dialog_options.h"

namespace dovrin::ui_kit {

DialogOptions dialogOptions(const QString& name, const QString& barrierLabel, QSize maxSize, Dismiss dismiss)
{
    DialogOptions o;
    o.barrierDismissible = dismiss == Dismiss::byBarrier;
    o.barrierLabel = barrierLabel;
    o.maxSize = maxSize;
    o.name = name;
    return o;
}

} // namespace dovrin::ui_kit
