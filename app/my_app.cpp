#include "my_app.h"

#include "framework/app_lifecycle.h"
#include "utils/theme.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace dovrin {

RouteObserver& routeObserver()
{
    static RouteObserver* observer = new RouteObserver;  // lives as long as the process
    return *observer;
}

Navigator::RouteTable appRoutes()
{
    // Register pages here: name -> a new page. Builders run on every push.
    return {
        // Until the splash screen exists, "/" is an empty gradient page.
        {QStringLiteral("/"), [] { return new GradientBackground; }},
    };
}

MyApp::MyApp(QWidget* parent) : QWidget(parent), navigator_(new Navigator(this))
{
    setObjectName(QStringLiteral("MyApp"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        DovrinTheme::lightTheme().apply(*app);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigator_);

    navigator_->setRoutes(appRoutes());
    navigator_->addObserver(&routeObserver());
    navigator_->pushNamed(QString::fromLatin1(initialRoute), RouteTransition::none());

    if (QWidget* w = parent ? parent->window() : nullptr) {
        w->setWindowTitle(QString::fromLatin1(title));
        AppLifecycle::instance().watchWindow(w);
    }
}

QCoro::Task<> restoreBeforeFirstFrame()
{
    // The stored sign-in is restored here, before the first frame:
    //   co_await AuthService::initialize();
    co_return;
}

QCoro::Task<> appMain(QWidget* area)
{
    QPointer<QWidget> contentArea = area;
    co_await restoreBeforeFirstFrame();
    if (!contentArea)
        co_return;
    auto* root = new MyApp(contentArea);
    if (contentArea->layout()) {
        contentArea->layout()->addWidget(root);
    } else {
        root->setGeometry(contentArea->rect());
        root->show();
    }
}

} // namespace dovrin
