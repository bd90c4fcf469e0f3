#pragma once
// What the chats workspace shows while no chat is open: the empty-library illustration,
// a greeting and the ways on (import, incognito reading, the export guide).

#include <QWidget>

class QSvgRenderer;

namespace dovrin::ui_kit {
class FrostedBar;
class SidebarToggleButton;
}

namespace dovrin::home {

class WelcomeHost;

// The empty-library illustration, drawn at its box's size with its proportions kept,
// centred and clipped to the box.
class NoChatsIllustration : public QWidget {
    Q_OBJECT
public:
    NoChatsIllustration(int width, int height, QWidget* parent = nullptr);
    bool isValid() const;
    // Where the image lands inside `box`.
    static QRectF fittedRect(const QSizeF& image, const QRectF& box);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSvgRenderer* renderer_;
};

class WelcomeState : public QWidget {
    Q_OBJECT
public:
    WelcomeState(WelcomeHost& host, QWidget* parent);
    // The header bar shows only when the sidebar is not docked.
    void setSidebarState(bool visible, bool docked);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();

    WelcomeHost& host_;
    ui_kit::FrostedBar* header_;
    ui_kit::SidebarToggleButton* toggle_;
    QWidget* body_;
    bool docked_ = false;
};

// The welcome state, laid out for the sidebar as the home's layout decided it.
WelcomeState* _buildEmptyChatsState(WelcomeHost& host, bool visible, bool docked);

} // namespace dovrin::home
