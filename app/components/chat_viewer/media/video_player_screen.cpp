/*
 * Builds the video lightbox. Its body is a stacked layout of four pages (loading, error, video,
 * failed) above a control bar. bodyState picks the page from _isLoading, _errorMessage and the
 * controller's readiness, and refresh is the one place that syncs the pages, bar, icons, labels
 * and slider. _initializePlayer starts in the constructor without being awaited. It checks that
 * the file exists, opens a controller from the player plugin, waits for it to be ready, then
 * installs callbacks that run refresh; any failure becomes the error message. Buttons and keys go
 * through _togglePlayPause, _seekRelative and _toggleMute, which do nothing until the controller
 * is ready. dispose and the destructor clear the callbacks before releasing the controller.
 */
#include "components/chat_viewer/media/video_player_screen.h"

#include "framework/app_engine.h"
#include "framework/still_shown.h"
#include "model/video_time.h"
#include "ui_kit/clickable.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>
#include <stdexcept>

namespace dovrin {

using model::KeyCommand;

namespace {

// The body height used for every state except the playing video.
constexpr int kIdleBodyHeight = 360;
// bodyHeightForWidth adds this to the 14-pixel spacing when the bar is visible.
constexpr int kControlBarHeight = 40;
constexpr double kFrameRadius = 12;

// The round dark play mark over a paused frame. A click anywhere on the frame
// toggles playback, so it covers the whole frame and paints only the mark.
class PlayOverlay : public ui_kit::Clickable {
public:
    // The Clickable base runs onClick, here the play/pause toggle, on a click anywhere on the
    // frame.
    PlayOverlay(std::function<void()> onClick, QWidget* parent) : ui_kit::Clickable(std::move(onClick), parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setShowsMark(bool shows)
    {
        // The early return skips a repaint when nothing changed.
        if (shows == showsMark_)
            return;
        showsMark_ = shows;
        update();
    }
    bool showsMark() const { return showsMark_; }

protected:
    // The mark is a 34-radius translucent dark circle holding a 40-pixel white play icon, both
    // centred on the frame.
    void paintEvent(QPaintEvent*) override
    {
        if (!showsMark_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::shade(140));
        p.drawEllipse(c, 34, 34);
        ui_kit::icons::paint(p, ui_kit::Icon::play, QRectF(c.x() - 20, c.y() - 20, 40, 40), Qt::white);
    }

private:
    bool showsMark_ = false;
};

// The four bar buttons share this 34-pixel round button; callers set the icons and tooltips.
QToolButton* controlButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(34, 34);
    b->setCursor(Qt::PointingHandCursor);
    // Mouse only: the card keeps the focus so that its keys always reach it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 17px; background: transparent; }"
                                    "QToolButton:hover { background: %1; }"
                                    "QToolButton:pressed { background: %2; }")
                         .arg(ui_kit::style::css(ui_kit::style::playerToolHover), ui_kit::style::css(ui_kit::style::playerToolPressed)));
    return b;
}

// Digits of equal width keep the bar from jittering while the time runs.
QFont timeFont()
{
    QFont f = dovrinFont(13, QFont::Medium);
    f.setStyleHint(QFont::Monospace);
    // The families are tried in order; the Monospace style hint steers the fallback if none is
    // installed.
    f.setFamilies({QStringLiteral("SF Mono"), QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"),
                   QStringLiteral("monospace")});
    return f;
}

// What the player's initialisation came to.
struct ReadyOutcome {
    bool ready = false;
    QString error;
};

// Waits until the controller is ready or fails. The future ends unanswered when the
// controller is released first (its callbacks, and the promise with them, go).
QFuture<void> whenReady(platform::VideoController& controller, std::shared_ptr<ReadyOutcome> outcome)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    auto settle = [promise, outcome](bool ready, const QString& error) {
        if (promise->future().isFinished())
            return;
        outcome->ready = ready;
        outcome->error = error;
        promise->finish();
    };
    platform::VideoController::Callbacks callbacks;
    callbacks.onReady = [settle] { settle(true, {}); };
    callbacks.onError = [settle](const QString& error) { settle(false, error); };
    controller.setCallbacks(std::move(callbacks));
    if (controller.isReady())
        settle(true, {});
    return future;
}

} // namespace

// ---------------------------------------------------------------------------------------

PositionSlider::PositionSlider(QWidget* parent) : QWidget(parent)
{
    // Fixed 24 pixels high and never focused, so the keys stay with the card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// The maximum is raised to at least 1 so the divisions in valueAt and paintEvent are never by
// zero. Example: setRange(0, 5) stores maximum 1 and value 1. Unchanged values skip the repaint.
void PositionSlider::setRange(int maximum, int value)
{
    maximum = std::max(1, maximum);
    value = std::clamp(value, 0, maximum);
    if (maximum == maximum_ && value == value_)
        return;
    maximum_ = maximum;
    value_ = value;
    update();
}

// The track is inset 8 pixels on each side so the end values sit under the 7-pixel thumb. Example:
// width 216 gives a 200-pixel track; x = 108 gives f = 0.5, or 500 of a 1000 maximum. Any x left
// of 8 gives 0.
int PositionSlider::valueAt(double x) const
{
    const double track = std::max(1.0, width() - 16.0);
    const double f = std::clamp((x - 8.0) / track, 0.0, 1.0);
    return int(std::lround(f * maximum_));
}

// The thumb moves locally at once; valueDragged fires on every step, and the screen turns each one
// into a seek.
void PositionSlider::dragTo(double x)
{
    const int v = valueAt(x);
    value_ = v;
    update();
    Q_EMIT valueDragged(v);
}

void PositionSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    // The same 8-pixel insets as valueAt, so the thumb is drawn where a press at that x would put
    // it.
    const double left = 8, right = width() - 8.0;
    const double f = maximum_ > 0 ? double(value_) / maximum_ : 0;
    const double x = left + (right - left) * f;
    p.setPen(Qt::NoPen);
    p.setBrush(ui_kit::style::sliderTrack);
    p.drawRoundedRect(QRectF(left, y - 2, right - left, 4), 2, 2);
    // Greyed out while the player is not ready.
    p.setBrush(isEnabled() ? ui_kit::style::accent : ui_kit::style::sliderDisabled);
    p.drawRoundedRect(QRectF(left, y - 2, x - left, 4), 2, 2);
    p.drawEllipse(QPointF(x, y), 7, 7);
}

void PositionSlider::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    // Every press is accepted so none reaches the card, but only the left button starts a drag.
    if (e->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    dragTo(e->position().x());
}

void PositionSlider::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (dragging_)
        dragTo(e->position().x());
}

void PositionSlider::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Clearing dragging_ ends the drag; mouseMoveEvent stops seeking after this.
    dragging_ = false;
}

// ---------------------------------------------------------------------------------------

// Holds the player's frame view at the video's aspect ratio, as large as fits, with
// rounded corners, and the play overlay over it.
class VideoPlayerScreen::FrameBox : public QWidget {
public:
    explicit FrameBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

    // The view is reparented into the box and shown. view_ is a QPointer, so a view destroyed
    // elsewhere is skipped by relayout.
    void setFrameView(QWidget* view)
    {
        view_ = view;
        if (view_) {
            view_->setParent(this);
            view_->show();
        }
        relayout();
    }
    void setOverlay(QWidget* overlay)
    {
        overlay_ = overlay;
        relayout();
    }
    void setAspect(double aspect)
    {
        // Exact equality is enough here: refresh passes the same computed ratio each time and only
        // a change needs a relayout.
        if (aspect == aspect_)
            return;
        aspect_ = aspect;
        relayout();
    }
    // Fits an aspect × 1 box into the widget and centres it. Example: an 800 × 600 box at 16/9
    // scales to 800 × 450, placed at (0, 75).
    QRect frameRect() const
    {
        QSizeF s(aspect_, 1.0);
        s.scale(QSizeF(size()), Qt::KeepAspectRatio);
        const QSize r(int(std::lround(s.width())), int(std::lround(s.height())));
        return QRect(QPoint((width() - r.width()) / 2, (height() - r.height()) / 2), r);
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    // The mask is built in the view's own coordinates, from (0, 0), to round its corners. The
    // overlay gets the same rectangle and is raised above the view so clicks on the frame reach
    // it.
    void relayout()
    {
        const QRect r = frameRect();
        if (view_) {
            view_->setGeometry(r);
            QPainterPath path;
            path.addRoundedRect(QRectF(0, 0, r.width(), r.height()), kFrameRadius, kFrameRadius);
            view_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
        if (overlay_) {
            overlay_->setGeometry(r);
            overlay_->raise();
        }
    }

    QPointer<QWidget> view_;
    QPointer<QWidget> overlay_;
    // Used until the first setAspect from a ready controller.
    double aspect_ = 16.0 / 9.0;
};

VideoPlayerScreen::VideoPlayerScreen(QString filePath, QWidget* parent)
    : MediaLightbox(media_viewer::ViewerKind::Video, std::move(filePath), parent)
{
    _buildMacOSLightbox();
    // refresh runs before the player opens, so the initial pages and bar match the starting state.
    // The task runs up to its first co_await inside the constructor.
    refresh();
    _initializePlayer();
}

// releasePlayer clears the controller's callbacks first, so none can call into the destroyed
// screen.
VideoPlayerScreen::~VideoPlayerScreen() { releasePlayer(); }

QCoro::Task<> VideoPlayerScreen::open(QWidget* context, const QString& filePath)
{
    auto* viewer = new VideoPlayerScreen(filePath);
    co_await present(context, viewer);
}

void VideoPlayerScreen::_buildMacOSLightbox()
{
    auto* panel = new LightboxPanel;
    pages_ = new QStackedLayout(panel);
    pages_->setContentsMargins(0, 0, 0, 0);

    loadingPage_ = new QWidget(panel);
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->addStretch(1);
    loading->addWidget(new ui_kit::ProgressSpinner(ui_kit::style::accent, 40, 4, loadingPage_), 0, Qt::AlignHCenter);
    loading->addStretch(1);
    pages_->addWidget(loadingPage_);

    errorPage_ = new QWidget(panel);
    auto* error = new QVBoxLayout(errorPage_);
    error->setSpacing(12);
    error->addStretch(1);
    error->addWidget(new ui_kit::IconView(ui_kit::Icon::errorFilled, ui_kit::style::mediaError, 48, errorPage_), 0, Qt::AlignHCenter);
    errorLabel_ = new QLabel(errorPage_);
    errorLabel_->setObjectName(QStringLiteral("videoErrorMessage"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(dovrinFont(14));
    error->addWidget(errorLabel_);
    error->addStretch(1);
    pages_->addWidget(errorPage_);

    videoPage_ = new QWidget(panel);
    auto* video = new QVBoxLayout(videoPage_);
    video->setContentsMargins(0, 0, 0, 0);
    frameBox_ = new FrameBox(videoPage_);
    video->addWidget(frameBox_);
    overlay_ = new PlayOverlay([this] { _togglePlayPause(); }, frameBox_);
    overlay_->setObjectName(QStringLiteral("videoPlayOverlay"));
    frameBox_->setOverlay(overlay_);
    pages_->addWidget(videoPage_);

    failedPage_ = new QWidget(panel);
    auto* failed = new QVBoxLayout(failedPage_);
    auto* failedText = new QLabel(QString::fromUtf8(model::kFailedToLoad), failedPage_);
    failedText->setAlignment(Qt::AlignCenter);
    QPalette grey = failedText->palette();
    grey.setColor(QPalette::WindowText, ui_kit::style::muted);
    failedText->setPalette(grey);
    failed->addWidget(failedText);
    pages_->addWidget(failedPage_);

    // Parentless here; setBody reparents the bar below the panel.
    controlBar_ = new QWidget;
    controlBar_->setObjectName(QStringLiteral("videoControlBar"));
    controlBar_->setFixedHeight(kControlBarHeight);
    auto* bar = new QHBoxLayout(controlBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    // While the player opens, the bar shows it is on its way: a small spinner where the
    // play button goes, the other controls greyed out.
    barSpinner_ = new ui_kit::ProgressSpinner(ui_kit::style::accent, 20, 2.5, controlBar_);
    barSpinner_->setObjectName(QStringLiteral("videoBarSpinner"));
    barSpinner_->setFixedSize(34, 34);
    barSpinner_->hide();
    playButton_ = controlButton(controlBar_);
    rewindButton_ = controlButton(controlBar_);
    forwardButton_ = controlButton(controlBar_);
    muteButton_ = controlButton(controlBar_);
    rewindButton_->setIcon(ui_kit::icons::icon(ui_kit::Icon::replay5, ui_kit::style::text, 22));
    rewindButton_->setToolTip(QStringLiteral("Rewind 5s (←)"));
    forwardButton_->setIcon(ui_kit::icons::icon(ui_kit::Icon::forward5, ui_kit::style::text, 22));
    forwardButton_->setToolTip(QStringLiteral("Forward 5s (→)"));
    connect(playButton_, &QToolButton::clicked, this, [this] { _togglePlayPause(); });
    connect(rewindButton_, &QToolButton::clicked, this, [this] { _seekRelative(-model::kJumpSeconds); });
    connect(forwardButton_, &QToolButton::clicked, this, [this] { _seekRelative(model::kJumpSeconds); });
    connect(muteButton_, &QToolButton::clicked, this, [this] { _toggleMute(); });
    positionLabel_ = ui_kit::makeLabel(QStringLiteral("00:00"), timeFont(), ui_kit::style::text, controlBar_);
    positionLabel_->setObjectName(QStringLiteral("videoPosition"));
    durationLabel_ = ui_kit::makeLabel(QStringLiteral("00:00"), timeFont(), ui_kit::style::muted, controlBar_);
    durationLabel_->setObjectName(QStringLiteral("videoDuration"));
    slider_ = new PositionSlider(controlBar_);
    connect(slider_, &PositionSlider::valueDragged, this, [this](int ms) {
        // Seeks while dragging only reach a ready controller.
        if (_controller && _controller->isReady())
            _controller->seek(ms);
    });
    bar->addWidget(barSpinner_);
    bar->addWidget(playButton_);
    bar->addWidget(rewindButton_);
    bar->addWidget(forwardButton_);
    bar->addSpacing(4);
    bar->addWidget(positionLabel_);
    bar->addWidget(slider_, 1);
    bar->addWidget(durationLabel_);
    bar->addWidget(muteButton_);

    setBody(panel, controlBar_);
}

// The checks go in priority order: loading, then an error message, then a ready controller.
// Anything else, such as a released controller, falls to the failed page.
VideoPlayerScreen::BodyState VideoPlayerScreen::bodyState() const
{
    if (_isLoading)
        return BodyState::Loading;
    if (_errorMessage)
        return BodyState::Error;
    if (_controller && _controller->isReady())
        return BodyState::Video;
    return BodyState::Failed;
}

// Example: width 800 with a 16/9 display ratio gives 450; with the bar visible, 450 + 14 + 40 =
// 504.
int VideoPlayerScreen::bodyHeightForWidth(int width) const
{
    int h = kIdleBodyHeight;
    if (bodyState() == BodyState::Video)
        h = int(std::lround(width / model::displayAspectRatio(_controller->videoSize())));
    if (!controlBar_->isHidden())
        h += 14 + kControlBarHeight;
    return h;
}

QCoro::Task<> VideoPlayerScreen::_initializePlayer()
{
    // After each co_await the coroutine goes on only if shown still holds and dispose has not run,
    // so a closed viewer is not touched.
    StillShown shown(this);
    const QString path = filePath();
    try {
        // The existence check runs on the thread pool, so the GUI thread does not block on the
        // file system.
        QFuture<bool> probing = QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
        const bool exists = co_await probing;
        if (!shown || disposed_)
            co_return;
        // A missing file is reported directly, without the error-loading prefix, and no controller
        // is opened.
        if (!exists) {
            _isLoading = false;
            _errorMessage = QString::fromUtf8(model::kFileNotFound);
            refresh();
            Q_EMIT startFinished();
            co_return;
        }

        // A missing plugin and a null controller are thrown so the catch below turns them into the
        // prefixed error message.
        auto* player = AppEngine::plugin<platform::VideoPlayer>();
        if (!player)
            throw std::runtime_error("no video player is available");
        _controller = player->open(path);
        if (!_controller)
            throw std::runtime_error("the file cannot be read");
        // The bar shows its loading state until the player is ready.
        refresh();

        auto outcome = std::make_shared<ReadyOutcome>();
        QFuture<void> initialising = whenReady(*_controller, outcome);
        co_await initialising;
        if (!shown || disposed_)
            co_return;
        if (!outcome->ready)
            throw std::runtime_error(outcome->error.toStdString());

        // These replace whenReady's callbacks, and every controller event now ends in refresh.
        // They capture this directly, which is why releasePlayer clears them before the controller
        // goes.
        platform::VideoController::Callbacks listener;
        listener.onPosition = [this](std::int64_t) { _onMacOSControllerChanged(); };
        listener.onPlayingChanged = [this](bool) { _onMacOSControllerChanged(); };
        listener.onCompleted = [this] { _onMacOSControllerChanged(); };
        listener.onReady = [this] { _onMacOSControllerChanged(); };
        listener.onError = [this](const QString&) { _onMacOSControllerChanged(); };
        _controller->setCallbacks(std::move(listener));

        // Playback starts at the viewer's current volume, so a mute chosen earlier is kept.
        _controller->setVolume(volume_);
        _controller->play();
        // The platform player plays once and stops at the end; there is no loop to turn off.
        if (!shown || disposed_)
            co_return;
        _isLoading = false;
        refresh();
        updateGeometry();
        Q_EMIT startFinished();
    } catch (const std::exception& e) {
        if (!shown || disposed_)
            co_return;
        _isLoading = false;
        // The exception text follows the prefix, for example the "the file cannot be read" thrown
        // above.
        _errorMessage = QString::fromUtf8(model::kErrorLoadingPrefix) + QString::fromUtf8(e.what());
        refresh();
        updateGeometry();
        Q_EMIT startFinished();
    }
}

void VideoPlayerScreen::_onMacOSControllerChanged()
{
    // Controller events that arrive after the route left or after dispose are ignored.
    if (!isShown() || disposed_)
        return;
    refresh();
}

void VideoPlayerScreen::refresh()
{
    const BodyState state = bodyState();
    switch (state) {
    case BodyState::Loading: pages_->setCurrentWidget(loadingPage_); break;
    case BodyState::Error:
        errorLabel_->setText(*_errorMessage);
        pages_->setCurrentWidget(errorPage_);
        break;
    case BodyState::Video:
        // The controller's view is moved into the frame box only once, when it is not already
        // parented there.
        if (frameBox_ && _controller->view() && _controller->view()->parent() != frameBox_)
            frameBox_->setFrameView(_controller->view());
        frameBox_->setAspect(model::displayAspectRatio(_controller->videoSize()));
        pages_->setCurrentWidget(videoPage_);
        break;
    case BodyState::Failed: pages_->setCurrentWidget(failedPage_); break;
    }

    const bool ready = _controller && _controller->isReady();
    const bool opening = isOpeningPlayer();
    const bool barShown = ready || opening;
    const bool wasHidden = controlBar_->isHidden();
    controlBar_->setVisible(barShown);
    // Equal values mean the bar's visibility just changed, so the card recomputes its height with
    // or without the bar.
    if (wasHidden == barShown)
        updateGeometry();
    // While the player opens, the spinner takes the play button's place.
    barSpinner_->setVisible(opening);
    playButton_->setVisible(!opening);
    for (QWidget* control : {static_cast<QWidget*>(rewindButton_), static_cast<QWidget*>(forwardButton_),
                             static_cast<QWidget*>(muteButton_), static_cast<QWidget*>(slider_)})
        control->setEnabled(ready);
    // Everything below reads the controller and so needs it ready.
    if (!ready)
        return;

    const bool playing = _controller->isPlaying();
    // overlay_ is the PlayOverlay built in _buildMacOSLightbox; the mark shows only while paused.
    static_cast<PlayOverlay*>(overlay_)->setShowsMark(!playing);
    playButton_->setIcon(ui_kit::icons::icon(playing ? ui_kit::Icon::pause : ui_kit::Icon::play, ui_kit::style::accent, 22));
    playButton_->setToolTip(playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
    const bool muted = model::isMuted(volume_);
    muteButton_->setIcon(ui_kit::icons::icon(muted ? ui_kit::Icon::volumeOff : ui_kit::Icon::volumeOn, ui_kit::style::text, 22));
    muteButton_->setToolTip(muted ? QStringLiteral("Unmute (M)") : QStringLiteral("Mute (M)"));

    const std::int64_t position = _controller->positionMs();
    const std::int64_t duration = _controller->durationMs();
    positionLabel_->setText(model::_formatDuration(position));
    durationLabel_->setText(model::_formatDuration(duration));
    // During a drag the slider keeps the pointer's value, so position updates do not pull the
    // thumb away.
    if (!slider_->isDragging()) {
        const auto range = model::sliderRange(position, duration);
        slider_->setRange(range.maximum, range.value);
    }
}

bool VideoPlayerScreen::isOpeningPlayer() const
{
    // True only between the controller's creation and its readiness, while loading is still set.
    return _isLoading && _controller && !_controller->isReady();
}

void VideoPlayerScreen::_togglePlayPause()
{
    if (!_controller || !_controller->isReady())
        return;
    // _playPauseStep picks the action from the playing state, position and duration;
    // RestartAndPlay seeks to 0 before playing.
    switch (model::_playPauseStep(_controller->isPlaying(), _controller->positionMs(), _controller->durationMs())) {
    case model::PlayPauseStep::Pause: _controller->pause(); break;
    case model::PlayPauseStep::Play: _controller->play(); break;
    case model::PlayPauseStep::RestartAndPlay:
        _controller->seek(0);
        _controller->play();
        break;
    }
}

void VideoPlayerScreen::_seekRelative(int seconds)
{
    if (!_controller || !_controller->isReady())
        return;
    // _seekTarget works out the new position from the current one, the jump in seconds and the
    // duration.
    _controller->seek(model::_seekTarget(_controller->positionMs(), seconds, _controller->durationMs()));
}

void VideoPlayerScreen::_toggleMute()
{
    if (!_controller || !_controller->isReady())
        return;
    volume_ = model::_volumeAfterMuteToggle(volume_);
    _controller->setVolume(volume_);
    // The listener has no volume callback, so refresh is called directly to update the mute icon
    // and tooltip.
    refresh();
}

void VideoPlayerScreen::keyPressEvent(QKeyEvent* event)
{
    // The auto-repeat flag goes to commandForKey, which decides whether a held key repeats its
    // command.
    const auto command = model::commandForKey(event->key(), event->isAutoRepeat());
    if (!command) {
        // Esc and every other key travel on to the route.
        event->ignore();
        return;
    }
    event->accept();
    switch (*command) {
    case KeyCommand::TogglePlayPause: _togglePlayPause(); break;
    case KeyCommand::SeekBack: _seekRelative(-model::kJumpSeconds); break;
    case KeyCommand::SeekForward: _seekRelative(model::kJumpSeconds); break;
    case KeyCommand::ToggleMute: _toggleMute(); break;
    }
}

void VideoPlayerScreen::openInDefaultApplication()
{
    // Playback pauses before the file goes to another application.
    if (_controller)
        _controller->pause();
    MediaLightbox::openInDefaultApplication();
}

void VideoPlayerScreen::dispose()
{
    // disposed_ stops _initializePlayer after its pending awaits and makes controller events
    // ignored.
    disposed_ = true;
    releasePlayer();
}

void VideoPlayerScreen::releasePlayer()
{
    // Safe to call twice: dispose and then the destructor both call it, and the second call finds
    // no controller.
    if (!_controller)
        return;
    _controller->setCallbacks({});
    _controller.reset();
}

} // namespace dovrin
