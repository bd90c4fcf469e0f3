#pragma once
// What the chats workspace shows while no chat is open: the empty-library illustration,
// a greeting and the ways on (import, incognito reading, the export guide).

#include <QWidget>

class QSvgRenderer;

namespace dovrin {
class MacOSHome;
}

namespace dovrin {
class FrostedBar;
class SidebarToggleButton;
}

namespace dovrin::macos {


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
    explicit WelcomeState(MacOSHome* home);
    // The header bar shows only when the sidebar is not docked.
    void setSidebarState(bool visible, bool docked);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();

    MacOSHome* home_;
    FrostedBar* header_;
    SidebarToggleButton* toggle_;
    QWidget* body_;
    bool docked_ = false;
};

} // namespace dovrin::macos
