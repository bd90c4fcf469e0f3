/*
 * Builds the splash column (the logo, scaled for the screen's pixel ratio, above a spinner) and
 * the forced-update page, and runs the start-up decision as one coroutine. The coroutine copies
 * the shared timings once, waits, asks UpdateService, then AuthService, and after every await
 * stops unless the splash is still mounted. It replaces the splash through the Navigator found
 * from it, and may offer an optional update afterwards.
 */
#include "screens/splash_screen.h"

#include "framework/awaited.h"
#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "screens/home/macos_home.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "screens/update/update_manager.h"
#include "services/auth_service.h"
#include "services/update_service.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

namespace dovrin {

namespace {

// Shared by every splash; each run of _navigateToHome copies it at its start, so
// setTimingsForTesting affects only runs begun later.
SplashScreen::Timings g_timings;

constexpr int kLogoHeight = 120;

} // namespace

SplashScreen::Timings SplashScreen::timings() { return g_timings; }
void SplashScreen::setTimingsForTesting(Timings timings) { g_timings = timings; }

SplashScreen::SplashScreen(QWidget* parent) : ui_kit::GradientBackground(parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    const QPixmap image(QStringLiteral(":/images/dovrin.png"));
    if (!image.isNull()) {
        const double dpr = devicePixelRatioF();
        // Scaling to kLogoHeight × dpr device pixels and tagging the pixmap with that ratio keeps
        // it 120 logical pixels tall but sharp; at a ratio of 2 the image is 240 pixels high. A
        // missing image leaves the label empty while still reserving its height.
        QPixmap scaled = image.scaledToHeight(int(kLogoHeight * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        logo->setPixmap(scaled);
    }
    logo->setFixedHeight(kLogoHeight);
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(new ui_kit::ProgressSpinner(Qt::white, 36, 4), 0, Qt::AlignHCenter);
    column->addStretch(1);

    _navigateToHome();
}

SplashScreen::~SplashScreen() = default;

QCoro::Task<> SplashScreen::_navigateToHome()
{
    // Still shown means still mounted in the page tree; `this` is touched only then.
    QPointer<SplashScreen> self(this);
    const Timings t = g_timings;

    SignalWait beforeCheck = afterDelay(t.beforeCheck);
    co_await beforeCheck;
    if (!isMountedInPageTree(self))
        co_return;

    std::optional<UpdateInfo> info = co_await UpdateService::checkForUpdates();
    if (!isMountedInPageTree(self))
        co_return;

    // A forced update skips the session check entirely, so neither home nor sign-in is ever built.
    if (info && info->isForced) {
        // Nothing but the update is offered from here on.
        if (Navigator* nav = Navigator::of(self))
            nav->pushReplacement(std::make_unique<ForcedUpdatePage>(*info), RouteTransition::standardPage());
        co_return;
    }

    const bool hasSession = co_await AuthService::hasActiveSession();
    if (!isMountedInPageTree(self))
        co_return;
    std::unique_ptr<QWidget> next;
    if (hasSession)
        next = std::make_unique<MacOSHome>();
    else
        next = std::make_unique<MacOSLandingScreen>(/*initialIsSignUp=*/false);
    // The navigator is looked up only after the mount check; with none found the splash simply
    // stays.
    Navigator* nav = Navigator::of(self);
    if (!nav)
        co_return;
    nav->pushReplacement(std::move(next), RouteTransition::standardPage());

    // With no update information there is nothing to offer later, so the run ends with the
    // replacement.
    if (!info)
        co_return;
    SignalWait beforePrompt = afterDelay(t.beforePrompt);
    co_await beforePrompt;
    // Only while the replacement is still on its way in is the splash still mounted.
    if (isMountedInPageTree(self))
        co_await UpdateManager::checkForUpdatesAndShow(self);
}

// The dialog gets no skip action and forced information, so neither Skip nor Close ever shows on
// this page.
ForcedUpdatePage::ForcedUpdatePage(const UpdateInfo& info, QWidget* parent)
    : QWidget(parent), dialog_(new UpdateDialog(info))
{
    setObjectName(QStringLiteral("ForcedUpdatePage"));
    // paintEvent fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    dialog_->setMaximumWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Stretch 100 against 1 on each side gives the dialog nearly all the width, up to its 480
    // maximum, with the leftover split evenly so it stays centred.
    row->addWidget(dialog_, 100);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

void ForcedUpdatePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui_kit::style::splashBackground);
}

} // namespace dovrin
