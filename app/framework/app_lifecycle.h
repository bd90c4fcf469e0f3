#pragma once
// The application's lifecycle, as the screens see it:
//   resumed   the window is shown and has the focus
//   inactive  shown, but another application has the focus
//   hidden    not visible: the application is hidden, or its main window is minimised
//   paused    suspended by the system
//   detached  the application is quitting
// Moves between resumed, inactive, hidden and paused pass every state in between
// (resumed -> hidden reports inactive, then hidden), and quitting passes through
// paused before detached, so an observer that acts on "paused" also acts on a quit.
//
//   connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
//           [this](AppLifecycleState s) { if (s == AppLifecycleState::paused) wipe(); });

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace dovrin {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "AppLifecycleState.resumed" and so on.
QString toString(AppLifecycleState state);

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // The application's one lifecycle; tests may make instances of their own.
    static AppLifecycle& instance();
    AppLifecycle();

    AppLifecycleState state() const { return state_; }

    // The main window whose minimising counts as hidden (the desktop reports no
    // hidden state of its own on every platform). MyApp passes the host's window.
    void watchWindow(QWidget* window);

    // Inputs, connected to QGuiApplication's signals; tests call them directly.
    void handleApplicationState(Qt::ApplicationState state);
    void handleAboutToQuit();

Q_SIGNALS:
    // One emission per state passed, in order.
    void stateChanged(dovrin::AppLifecycleState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reevaluate();
    void moveTo(AppLifecycleState target);

    AppLifecycleState state_ = AppLifecycleState::resumed;
    Qt::ApplicationState qtState_ = Qt::ApplicationActive;
    bool quitting_ = false;
    QPointer<QWidget> window_;
};

} // namespace dovrin
