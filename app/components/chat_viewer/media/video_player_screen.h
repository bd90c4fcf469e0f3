#pragma once
// The video player: one video of the chat in the lightbox, played by the platform's
// video player from the moment it is ready, once, without looping. A play overlay
// shows while paused; the control bar has play/pause, five-second jumps, the position
// slider, the times and mute; Space, Left, Right and M do the same from the keyboard.
//
//   VideoPlayerScreen::open(bubble, "/path/chat/VID-0001.mp4");   // not awaited
//
// Nothing plays once the viewer has closed: the start sequence checks after every wait
// that the viewer is still shown, and closing releases the player.

#include "components/chat_viewer/media/media_lightbox.h"
#include "platform/plugins.h"

#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace dovrin {

// The position slider: 0 … maximum, its active part and thumb in the accent colour.
// A press or a drag on it reports every value it passes.
class PositionSlider : public QWidget {
    Q_OBJECT
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    int maximum() const { return maximum_; }
    int value() const { return value_; }
    void setRange(int maximum, int value);
    bool isDragging() const { return dragging_; }
    // The value a press at x (widget coordinates) stands for.
    int valueAt(double x) const;

    QSize sizeHint() const override { return {200, 24}; }

Q_SIGNALS:
    void valueDragged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(double x);

    int maximum_ = 1;
    int value_ = 0;
    bool dragging_ = false;
};

class VideoPlayerScreen : public MediaLightbox {
    Q_OBJECT
public:
    explicit VideoPlayerScreen(QString filePath, QWidget* parent = nullptr);
    ~VideoPlayerScreen() override;

    // Pushes a new player for the file; completes once it has closed.
    static QCoro::Task<> open(QWidget* context, const QString& filePath);

    // The three playback commands; each does nothing until the player is initialised.
    void _togglePlayPause();
    void _seekRelative(int seconds);
    void _toggleMute();
    void _saveVideoCopyOnMac() { saveCopy(); }

    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    platform::VideoController* controller() const { return _controller.get(); }
    double volume() const { return volume_; }

    // The player exists and is getting ready: the control bar shows its loading state.
    bool isOpeningPlayer() const;

    // What the body shows now, by the first rule that holds.
    enum class BodyState { Loading, Error, Video, Failed };
    BodyState bodyState() const;

    // The controls, for tests.
    QWidget* controlBar() const { return controlBar_; }
    QToolButton* playPauseButton() const { return playButton_; }
    QToolButton* rewindButton() const { return rewindButton_; }
    QToolButton* forwardButton() const { return forwardButton_; }
    QToolButton* muteButton() const { return muteButton_; }
    PositionSlider* slider() const { return slider_; }
    QLabel* positionLabel() const { return positionLabel_; }
    QLabel* durationLabel() const { return durationLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QWidget* playOverlay() const { return overlay_; }
    QWidget* barSpinner() const { return barSpinner_; }

Q_SIGNALS:
    // The start sequence has ended, well or not.
    void startFinished();

protected:
    int bodyHeightForWidth(int width) const override;
    void dispose() override;
    void openInDefaultApplication() override;
    void saveFile() override { _saveVideoCopyOnMac(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _buildMacOSLightbox();
    QCoro::Task<> _initializePlayer();
    void _onMacOSControllerChanged();
    // Brings every part of the lightbox up to the player's current values.
    void refresh();
    void releasePlayer();

    std::unique_ptr<platform::VideoController> _controller;
    bool _isLoading = true;
    std::optional<QString> _errorMessage;
    // The player takes the volume but does not report it back.
    double volume_ = 1.0;
    bool disposed_ = false;

    QStackedLayout* pages_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* videoPage_ = nullptr;
    class FrameBox;
    FrameBox* frameBox_ = nullptr;
    QWidget* overlay_ = nullptr;
    QWidget* failedPage_ = nullptr;

    QWidget* controlBar_ = nullptr;
    QWidget* barSpinner_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QToolButton* rewindButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    QToolButton* muteButton_ = nullptr;
    PositionSlider* slider_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QLabel* durationLabel_ = nullptr;
};

} // namespace dovrin
