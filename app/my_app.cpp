#include "my_app.h"

#include "framework/app_lifecycle.h"
#include "library/library_lock.h"
#include "screens/already_running_screen.h"
#include "screens/pages/import_chat_page.h"
#include "screens/pages/incognito_page.h"
#include "screens/pages/storage_page.h"
#include "screens/splash_screen.h"
#include "services/auth_service.h"
#include "services/in_app_updater_service.h"
#include "ui_kit/style.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <cstdio>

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
        ui_kit::applyTheme(ui_kit::DovrinTheme::lightTheme(), *app);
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

namespace {

void fill(QWidget* contentArea, QWidget* root)
{
    if (contentArea->layout()) {
        contentArea->layout()->addWidget(root);
    } else {
        root->setGeometry(contentArea->rect());
        root->show();
    }
}

} // namespace

QCoro::Task<> appMain(QWidget* area)
{
    QPointer<QWidget> contentArea = area;
    // Before anything is read or written: a second process on the library would lose the
    // first one's chats (and tidy away what the first one is working on), so it only
    // says that Dovrin is already running.
    const library::LibraryClaim claim = library::claimLibraryForThisProcess();
    if (claim.kind == library::LibraryClaim::Kind::heldElsewhere) {
        std::fprintf(stderr, "Dovrin: %s (process %lld holds the chat library %s); this start changes nothing.\n",
                     qPrintable(QString::fromUtf16(kAlreadyRunningTitle)), static_cast<long long>(claim.otherProcess),
                     qPrintable(claim.chatsDir));
        std::fflush(stderr);
        if (contentArea)
            fill(contentArea, new AlreadyRunningScreen(claim.chatsDir, contentArea));
        co_return;
    }
    // What an update killed on its way left behind; removed on a worker.
    InAppUpdaterService::tidyEarlierAttempts();
    co_await restoreBeforeFirstFrame();
    if (!contentArea)
        co_return;
    fill(contentArea, new MyApp(contentArea));
}

} // namespace dovrin
