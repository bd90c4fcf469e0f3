#pragma once
// The lightbox the image, video and PDF viewers share: a dialog route over the whole
// window that blurs and dims what lies behind, and a white card kept 48 / 44 / 48 / 36
// from the window's edges with a header row (icon, title, the open-with-default-app,
// "Save" and "Share" pills, the close button) above the viewer's own body.
//
// A click outside the card, the close button and Esc close the viewer; a click on the
// card never does. A viewer subclass builds its body with setBody() and says how tall
// it would like it at a given width; the card shrinks a flexible body to its limit.

#include "components/chat_viewer/media_viewer_logic.h"
#include "framework/navigator.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace dovrin {

class MediaLightbox : public QWidget {
    Q_OBJECT
public:
    ~MediaLightbox() override;

    media_viewer::ViewerKind kind() const { return kind_; }
    const QString& filePath() const { return filePath_; }
    // The header title: the display name, or the viewer's fallback title.
    QString titleText() const;

    // One header pill: glyph, label, what a click runs, tooltip.
    static QPushButton* _buildHeaderAction(ui_kit::Icon glyph, const QString& label, std::function<void()> action,
                                           const QString& tooltip);

    // The dialog route every viewer is pushed with: dismissible, black at 28 %, the
    // viewer's barrier label, the 200 ms fade-and-scale, the card's margins and limit.
    static DialogOptions lightboxOptions(media_viewer::ViewerKind kind);

    // Pushes `viewer` on the root navigator above `context` and completes once it has
    // closed. Without a navigator the viewer is deleted and the task ends at once.
    static QCoro::Task<> present(QWidget* context, MediaLightbox* viewer);

    // Closes the viewer the way the close button does (the top route's maybe-pop).
    void closeViewer();
    // True until the viewer's route has left the navigator.
    bool isShown() const { return !closed_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The header's controls, for tests and the viewers' own wiring.
    QPushButton* openPill() const { return openPill_; }
    QPushButton* savePill() const { return savePill_; }
    QPushButton* sharePill() const { return sharePill_; }
    QToolButton* closeButton() const { return closeButton_; }
    ui_kit::ElidedLabel* titleLabel() const { return titleLabel_; }

Q_SIGNALS:
    // The route left the navigator; the closing transition may still run.
    void viewerClosed();

protected:
    MediaLightbox(media_viewer::ViewerKind kind, QString filePath, QWidget* parent = nullptr);

    // Places the body (and an optional bar below it) under the header.
    void setBody(QWidget* body, QWidget* below = nullptr);
    QWidget* body() const { return body_; }
    // The height the body would like at this width, the bar below it included; the
    // default asks the body's own layout.
    virtual int bodyHeightForWidth(int width) const;
    // Runs once when the route leaves: release what plays or decodes.
    virtual void dispose() {}
    // The first pill: the file in its default application; the error notice when no
    // application took it.
    virtual void openInDefaultApplication();
    // The viewer's red notice for an action that failed; nothing once it has closed.
    void showErrorNotice(const QString& text);
    // "Save": the native save dialog, then a copy; a green notice while still shown,
    // the share sheet when the dialog or the copy fails.
    void saveCopy();
    // What the "Save" pill runs: the viewer's own save operation.
    virtual void saveFile() = 0;
    // "Share": the system share sheet with the file.
    void share();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void routeLeft();

    media_viewer::ViewerKind kind_;
    QString filePath_;
    QVBoxLayout* layout_ = nullptr;
    ui_kit::ElidedLabel* titleLabel_ = nullptr;
    QPushButton* openPill_ = nullptr;
    QPushButton* savePill_ = nullptr;
    QPushButton* sharePill_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* below_ = nullptr;
    // Lives while the viewer is shown; saves in flight look at it before they report.
    QPointer<QObject> shownToken_;
    bool closed_ = false;
};

// The light panel under the header that holds a viewer's body.
class LightboxPanel : public QWidget {
    Q_OBJECT
public:
    explicit LightboxPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dovrin
