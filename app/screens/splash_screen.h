#pragma once
// The page behind "/": the logo and a spinner while it decides where the application
// goes. After a short wait it asks for the latest version; a forced update replaces it
// with a page that holds only the update dialog, otherwise it replaces itself with the
// home window (a stored sign-in or guest choice) or the sign-in screen. An optional
// update found on the way is offered by the home window's own check, or by the splash
// when it is still on screen half a second after the replacement.

#include "screens/update/update_dialog.h"
#include "ui_kit/surfaces.h"

#include <chrono>

#include <qcoro/qcorotask.h>

namespace dovrin {

class SplashScreen : public ui_kit::GradientBackground {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds beforeCheck{800};
        std::chrono::milliseconds beforePrompt{500};
    };

    // Starts the decision at once (not awaited).
    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    QCoro::Task<> _navigateToHome();

    static Timings timings();
    // Tests shorten the waits; resetTimings() restores them.
    static void setTimingsForTesting(Timings timings);
    static void resetTimings() { setTimingsForTesting({}); }
};

// What a forced update at start leaves on screen: the update dialog, without a skip
// action, alone in the middle of a plain page.
class ForcedUpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit ForcedUpdatePage(const UpdateInfo& info, QWidget* parent = nullptr);

    UpdateDialog* dialog() const { return dialog_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UpdateDialog* dialog_;
};

} // namespace dovrin
