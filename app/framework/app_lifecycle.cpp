/*
 * Turns the application's state, a quit, and the watched window's show, hide and minimise events
 * into one lifecycle state. Each of these inputs calls reevaluate(), which picks a target by
 * priority. moveTo() then walks the running states one step at a time and emits each state it
 * passes.
 */
#include "framework/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace dovrin {

QString toString(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed: return QStringLiteral("AppLifecycleState.resumed");
    case AppLifecycleState::inactive: return QStringLiteral("AppLifecycleState.inactive");
    case AppLifecycleState::hidden: return QStringLiteral("AppLifecycleState.hidden");
    case AppLifecycleState::paused: return QStringLiteral("AppLifecycleState.paused");
    case AppLifecycleState::detached: return QStringLiteral("AppLifecycleState.detached");
    }
    return {};
}

AppLifecycle& AppLifecycle::instance()
{
    static AppLifecycle* lifecycle = new AppLifecycle;  // lives as long as the process
    return *lifecycle;
}

AppLifecycle::AppLifecycle()
{
    // Without a QGuiApplication nothing is connected, so qtState_ keeps its Active default.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qtState_ = QGuiApplication::applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { handleApplicationState(s); });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { handleAboutToQuit(); });
    }
    // No one can have connected before the constructor returns, so any emission here only sets
    // state_.
    reevaluate();
}

void AppLifecycle::watchWindow(QWidget* window)
{
    // Only one window is watched at a time, so the old window's filter is removed first.
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
    reevaluate();
}

void AppLifecycle::handleApplicationState(Qt::ApplicationState state)
{
    qtState_ = state;
    reevaluate();
}

void AppLifecycle::handleAboutToQuit()
{
    quitting_ = true;
    reevaluate();
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide ||
                               event->type() == QEvent::Show))
        reevaluate();
    // The event is only observed; returning false lets the window still receive it.
    return false;
}

void AppLifecycle::reevaluate()
{
    AppLifecycleState target;
    // The checks run in priority order: quitting wins over suspension, suspension over hidden, and
    // a minimised window counts as hidden even while the application is inactive.
    if (quitting_)
        target = AppLifecycleState::detached;
    else if (qtState_ == Qt::ApplicationSuspended)
        target = AppLifecycleState::paused;
    else if (qtState_ == Qt::ApplicationHidden || (window_ && window_->isMinimized()))
        target = AppLifecycleState::hidden;
    else if (qtState_ == Qt::ApplicationInactive)
        target = AppLifecycleState::inactive;
    else
        target = AppLifecycleState::resumed;
    moveTo(target);
}

void AppLifecycle::moveTo(AppLifecycleState target)
{
    if (target == state_)
        return;
    // The four running states form a line; a move walks it one state at a time.
    auto rank = [](AppLifecycleState s) { return int(s); };  // resumed 0 .. paused 3
    // Leaving detached jumps straight to the target with a single emission.
    if (state_ == AppLifecycleState::detached) {
        state_ = target;
        Q_EMIT stateChanged(state_);
        return;
    }
    // Going from resumed to detached walks to paused, emitting inactive, hidden and paused, and
    // then emits detached: four emissions in all.
    const int to = target == AppLifecycleState::detached ? rank(AppLifecycleState::paused) : rank(target);
    while (rank(state_) != to) {
        state_ = AppLifecycleState(rank(state_) + (to > rank(state_) ? 1 : -1));
        Q_EMIT stateChanged(state_);
    }
    if (target == AppLifecycleState::detached) {
        state_ = target;
        Q_EMIT stateChanged(state_);
    }
}

} // namespace dovrin
