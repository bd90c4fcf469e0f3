#pragma once
// The borderless icon button of every screen, and the header button that shows or hides
// the home window's sidebar.

#include "ui_kit/hover_button.h"
#include "ui_kit/icons.h"

#include <QColor>
#include <QString>

namespace dovrin::ui_kit {

// An icon with a hover wash; the tooltip names what it does. The wash is a rounded
// square, or a circle for the round buttons of the pages' app bars.
class IconButton : public HoverButton {
    Q_OBJECT
public:
    enum class Wash { roundedSquare, circle };
    IconButton(Icon icon, const QColor& color, const QString& toolTip, int size = 30, int iconSize = 18,
               QWidget* parent = nullptr);
    void setIcon(Icon icon);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setWash(Wash wash);
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    Icon icon_;
    QColor color_;
    int size_, iconSize_;
    Wash wash_ = Wash::roundedSquare;
};

// Its tooltip follows the sidebar.
class SidebarToggleButton : public IconButton {
    Q_OBJECT
public:
    explicit SidebarToggleButton(QWidget* parent = nullptr);
    void setSidebarVisible(bool visible);
    bool sidebarVisible() const { return visible_; }

private:
    bool visible_ = true;
};

} // namespace dovrin::ui_kit
