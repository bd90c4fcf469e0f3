#pragma once
// The push buttons of every screen and the home window's toolbar pill.

#include "ui_kit/hover_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/style.h"

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QString>

#include <optional>

namespace dovrin::ui_kit {

// The workspace and dialog looks (13 px, 8 px corners); `color` replaces the accent.
enum class ButtonLook { filled, outlined, text, filledRed, outlinedRed, filledDark, textRed };
QPushButton* makeButton(const QString& label, ButtonLook look, QWidget* parent = nullptr,
                        std::optional<Icon> icon = std::nullopt, const QColor& color = QColor());

// The larger looks of the start-up cards and forms (10 px corners, roomier padding).
// A filled button in style::accent with white text, restyled with styleFilledButton.
QPushButton* filledButton(const QString& text, const QIcon& icon = QIcon(), QWidget* parent = nullptr);
void styleFilledButton(QPushButton* button, const QColor& background, const QColor& foreground);
// A white button with a thin grey outline.
QPushButton* outlinedButton(const QString& text, const QIcon& icon = QIcon(), QWidget* parent = nullptr);
// A flat button whose text is in `color` (grey by default).
QPushButton* textButton(const QString& text, const QColor& color = QColor(), QWidget* parent = nullptr);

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
