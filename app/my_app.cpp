#include "my_app.h"

#include "framework/app_lifecycle.h"
#include "screens/pages/import_chat_page.h"
#include "screens/pages/incognito_page.h"
#include "screens/pages/storage_page.h"
#include "screens/splash_screen.h"
#include "services/auth_service.h"
#include "services/in_app_updater_service.h"
#include "utils/theme.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace dovrin {

Navigator::RouteTable appRoutes()
{
    // Register pages here: name -> a new page. Builders run on every push.
    return {
        {QStringLiteral("/"), [] { return std::make_unique<SplashScreen>(); }},
        {QStringLiteral("storage"), [] { return std::make_unique<StorageInfoPage>(); }},
        {QStringLiteral("import"), [] { return std::make_unique<Importchatpage>(); }},
        {QStringLiteral("incognito"), [] { return std::make_unique<Incognito>(); }},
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
    // The only wait before the first frame: the stored sign-in. The guest flag is read
    // when it is needed.
    co_await AuthService::initialize();
}

QCoro::Task<> appMain(QWidget* area)
{
    QPointer<QWidget> contentArea = area;
    // What an update killed on its way left behind; removed on a worker.
    InAppUpdaterService::tidyEarlierAttempts();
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
