#pragma once
// The root of the application: title, theme, locale, the route table and the one
// application-wide route observer.

#include "framework/navigator.h"
#include "framework/route_observer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace dovrin {

// The named routes: name -> builder of a new page. Register new pages in my_app.cpp.
Navigator::RouteTable appRoutes();

class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* title = "Dovrin";
    static constexpr const char* initialRoute = "/";

    // Applies the theme and locale, titles the window and opens the initial route.
    explicit MyApp(QWidget* parent = nullptr);

    Navigator* navigator() const { return navigator_; }

private:
    Navigator* navigator_;
};

// What must be known before the first frame (the stored sign-in). Awaited by appMain.
QCoro::Task<> restoreBeforeFirstFrame();

// The app module's start: takes the library for this process (library_lock.h), waits for
// restoreBeforeFirstFrame(), then puts MyApp into the host's content area (appended to
// its layout when it has one, else filling it). When another running process holds the
// library, the content area says so instead, and nothing else starts.
QCoro::Task<> appMain(QWidget* contentArea);

} // namespace dovrin
