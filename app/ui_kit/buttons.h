#pragma once
// The push buttons of every screen and the home window's toolbar pill.

#include "ui_kit/hover_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/style.h"

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QString>

#include <variant>

namespace dovrin::ui_kit {

// The workspace and dialog looks (13 px, 8 px corners), and the larger ones of the
// start-up cards, forms and pages (10 px corners, roomier padding, a disabled look).
enum class ButtonLook {
    filled,
    outlined,
    text,
    filledRed,
    outlinedRed,
    filledDark,
    textRed,
    largeFilled,    // in style::accent, white text
    largeOutlined,  // white with a thin grey outline
    largeText,      // flat, its text grey unless `color` says otherwise
};
// An icon of the set, drawn in the look's ink (16 px; 18 px for the larger looks), or one
// the caller made.
using ButtonIcon = std::variant<std::monostate, Icon, QIcon>;
// `color` replaces the accent (the ink of largeText).
QPushButton* makeButton(const QString& label, ButtonLook look, QWidget* parent = nullptr, const ButtonIcon& icon = {},
                        const QColor& color = QColor());

// The toolbar pill: an icon and, unless compact, a label; the active look marks a
// switched view.
class ToolbarAction : public HoverButton {
    Q_OBJECT
public:
    ToolbarAction(Icon icon, const QString& label, const QString& toolTip, QWidget* parent = nullptr);
    void setCompact(bool compact);
    void setActive(bool active);
    void setLabel(const QString& label);
    bool isCompact() const { return compact_; }
    bool isActive() const { return active_; }
    QString label() const { return text(); }
    // The width with the label shown, whether or not it is shown now.
    int labelledWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    bool compact_ = false;
    bool active_ = false;
};

} // namespace dovrin::ui_kit
