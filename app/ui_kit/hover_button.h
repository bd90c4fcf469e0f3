#pragma once
// The base of the kit's painted buttons: it repaints as the pointer comes and goes, so
// a paintEvent can draw the hover look from underMouse().

#include <QAbstractButton>

namespace dovrin::ui_kit {

class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

} // namespace dovrin::ui_kit
