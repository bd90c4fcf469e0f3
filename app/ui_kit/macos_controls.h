#pragma once
// The small controls the home window's sidebar, workspaces and dialogs are made of:
// painted icons, the toolbar pill, the card, the frosted header band and the buttons.

#include "framework/backdrop_blur.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <QFont>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace dovrin::macos {

// Line icons drawn on a 24-unit grid, so they stay sharp at every size.
enum class Icon {
    sidebar,
    chatBubble,
    privacy,
    storage,
    info,
    search,
    refresh,
    plus,
    trash,
    folder,
    zipFolder,
    upload,
    person,
    account,
    signOut,
    forward,
    close,
    help,
    pieChart,
    photoLibrary,
    calendar,
    switchView,
    systemUpdate,
    personAdd,
    download,
    newRelease,
    addCircle,
    phone,
    moreDots,
    share,
    laptop,
};

void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color);
QIcon makeIcon(Icon icon, const QColor& color, int size = 18);

// Paints one icon at its size; the label-free building block of rows and tiles.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(Icon icon, const QColor& color, int size, QWidget* parent = nullptr);
    void setIcon(Icon icon) { icon_ = icon; update(); }
    void setColor(const QColor& color) { color_ = color; update(); }
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    QColor color_;
    int size_;
};

// A round or square tile with an icon, filled with a colour or the accent gradient.
class IconTile : public QWidget {
    Q_OBJECT
public:
    enum class Fill { accentGradient, solid };
    IconTile(Icon icon, int size, int iconSize, double radius, Fill fill, const QColor& fillColor,
             const QColor& iconColor, QWidget* parent = nullptr);
    void setColors(const QColor& fillColor, const QColor& iconColor);
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    int size_, iconSize_;
    double radius_;
    Fill fill_;
    QColor fillColor_, iconColor_;
};

// A borderless icon button with a hover wash; the tooltip names what it does.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(Icon icon, const QColor& color, const QString& toolTip, int size = 30, int iconSize = 18,
               QWidget* parent = nullptr);
    void setIcon(Icon icon) { icon_ = icon; update(); }
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    Icon icon_;
    QColor color_;
    int size_, iconSize_;
};

// The header button that shows or hides the sidebar; its tooltip follows the sidebar.
class SidebarToggleButton : public IconButton {
    Q_OBJECT
public:
    explicit SidebarToggleButton(QWidget* parent = nullptr);
    void setSidebarVisible(bool visible);
    bool sidebarVisible() const { return visible_; }

private:
    bool visible_ = true;
};

// The toolbar pill: an icon and, unless compact, a label; the active look marks a
// switched view.
class ToolbarAction : public QAbstractButton {
    Q_OBJECT
public:
    ToolbarAction(Icon icon, const QString& label, const QString& toolTip, QWidget* parent = nullptr);
    void setCompact(bool compact);
    void setActive(bool active);
    void setLabel(const QString& label);
    bool isCompact() const { return compact_; }
    bool isActive() const { return active_; }
    QString label() const { return text(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    Icon icon_;
    bool compact_ = false;
    bool active_ = false;
};

// A white rounded card with a thin border and a soft shadow; its layout holds the child.
class DesktopCard : public QWidget {
    Q_OBJECT
public:
    DesktopCard(QWidget* child, int padding, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* child_;
};

// The frosted band under a workspace's header: what lies behind, blurred, under a light
// translucent fill, with a hairline at the bottom.
class FrostedBar : public QWidget {
    Q_OBJECT
public:
    explicit FrostedBar(QWidget* parent = nullptr, bool lineAtBottom = true);
    QHBoxLayout* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BackdropSampler backdrop_;
    QHBoxLayout* row_;
    bool lineAtBottom_;
};

// Push buttons in the looks the screens use.
enum class ButtonLook { filled, outlined, text, filledRed, outlinedRed, filledDark, textRed };
QPushButton* makeButton(const QString& label, ButtonLook look, QWidget* parent = nullptr,
                        std::optional<Icon> icon = std::nullopt, const QColor& color = QColor());

// A label in the look's font.
QLabel* makeLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent = nullptr);

// Sets a workspace's header across its top and its body below it from bodyTop down
// (0 when the body runs under the header).
void placeHeaderAndBody(QWidget* header, QWidget* body, QSize size, int headerHeight, int bodyTop);

// A workspace body that scrolls up and down only, without a frame or a background.
QScrollArea* makeWorkspaceScroll(QWidget* parent);

// Lays out page as one column at most maxWidth wide, centred within 28 px margins;
// returns the column's layout.
QVBoxLayout* addCentredColumn(QWidget* page, int maxWidth);

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};

// Colours the screens share beyond the theme's.
inline const QColor kGreyText = QColor::fromRgba(0xFF6B7280);
inline const QColor kLightGreyText = QColor::fromRgba(0xFF9CA3AF);
inline const QColor kBorder = QColor::fromRgba(0xFFE5E7EB);
inline const QColor kDangerRed = QColor::fromRgba(0xFFDC2626);
inline const QColor kLightAccent = QColor::fromRgba(0xFFE3F5EF);
inline const QColor kDarkAccent = QColor::fromRgba(0xFF0B7A5D);

} // namespace dovrin::macos
