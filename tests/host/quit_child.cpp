// A child process for the quit tests: the host's window with its real plug-ins and the
// real App, built and torn down as the Dovrin executable does it, with only the file
// dialog answered by the test (it picks the archive given). It starts in guest mode,
// waits for the home window, does what it is told, prints "ready" with what it sees,
// and closes its window: the application then quits as it does for a user.
//
//   dovrin_quit_child incognito <archive>  opens the archive in the incognito workspace
//   dovrin_quit_child import <archive>     imports it into the library and waits for the
//                                          outcome (the new chat, or the error alert)
//
//   DOVRIN_FILE_SIZE_LIMIT=n   no file may grow beyond n bytes (RLIMIT_FSIZE), as on a
//                              full disk;
//   DOVRIN_BIND_PERMISSIONS=1  permission bits bind this process even as root, so a
//                              folder made read-only by the test is read-only here;
//   DOVRIN_QUIT_AFTER_INPUT=1  after "ready", waits for a line on standard input before
//                              it closes the window, so the test can change things first.
//
// It ends with status 2 when it cannot reach the state it was asked for.
#include "host/app_delegate.h"
#include "host/app_loader.h"
#include "host/main_window.h"
#include "platform/plugins.h"
#include "screens/home/macos_home.h"
#include "screens/splash_screen.h"
#include "services/auth_service.h"
#include "support/file_permissions_bind.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace dovrin;

namespace {

constexpr int kWaitMs = 120000;

// The file dialog, where the platform stands: it picks the archive given, every time.
class PickedArchive final : public platform::FileDialogs {
public:
    explicit PickedArchive(QString path) : path_(std::move(path)) {}
    void openFile(const QString&, const QStringList&, PathCallback done) override { done(path_); }
    void saveFile(const QString&, const QString&, PathCallback done) override { done(std::nullopt); }
    void chooseFolder(const QString&, PathCallback done) override { done(std::nullopt); }

private:
    QString path_;
};

[[noreturn]] void giveUp(const char* why)
{
    std::fprintf(stderr, "quit child: %s\n", why);
    std::fflush(stderr);
    std::_Exit(2);
}

template <typename T = QWidget>
T* shownChild(QWidget* root, const char* name)
{
    for (T* w : root->findChildren<T*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The texts of the alert on screen, or none while there is no alert.
std::optional<QString> alertText(QWidget* root)
{
    QWidget* alert = shownChild(root, "errorAlert");
    if (!alert)
        return std::nullopt;
    QStringList texts;
    for (QLabel* label : alert->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char(' '));
}

void drive(host::MainWindow& window, const QString& mode)
{
    MacOSHome* home = nullptr;
    if (!QTest::qWaitFor([&] {
            home = window.findChild<MacOSHome*>();
            return home && home->isVisible() && !home->chatLibrary().isLoadingChats();
        }, kWaitMs))
        giveUp("the home window never came");
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        giveUp("the window never became active");
    home->setFocus();

    if (mode == QLatin1String("incognito")) {
        QTest::keyClick(home, Qt::Key_2, Qt::ControlModifier);
        auto* select = shownChild<QAbstractButton>(home, "incognitoSelectButton");
        if (!select)
            giveUp("no incognito workspace");
        select->click();
        if (!QTest::qWaitFor([&] {
                ChatViewerState* viewer = home->incognitoViewer();
                return viewer && !viewer->isLoading();
            }, kWaitMs))
            giveUp("the incognito chat never opened");
        const QDir folder(*home->incognitoPath());
        std::printf("ready incognito %lld entries\n",
                    qlonglong(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()));
    } else if (mode == QLatin1String("import")) {
        const auto entriesBefore = home->chatLibrary().chatEntries().size();
        QTest::keyClick(home, Qt::Key_O, Qt::ControlModifier);
        std::optional<QString> alert;
        if (!QTest::qWaitFor([&] {
                alert = alertText(&window);
                return alert || home->chatLibrary().chatEntries().size() > entriesBefore;
            }, kWaitMs))
            giveUp("the import never ended");
        std::printf("ready import %s\n", alert ? qPrintable(QStringLiteral("alert: ") + *alert) : "imported");
    } else {
        giveUp("unknown mode");
    }
    std::fflush(stdout);
    if (std::getenv("DOVRIN_QUIT_AFTER_INPUT")) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            giveUp("standard input closed");
    }
    window.close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        giveUp("usage: dovrin_quit_child incognito|import <archive>");
    if (const char* limit = std::getenv("DOVRIN_FILE_SIZE_LIMIT")) {
        // Writes past the limit fail with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t bytes = rlim_t(std::strtoull(limit, nullptr, 10));
        const rlimit lim{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            giveUp("cannot limit the file size");
    }
    // Before any thread starts, so every thread of the process inherits it.
    std::optional<testing::FilePermissionsBind> bind;
    if (std::getenv("DOVRIN_BIND_PERMISSIONS"))
        bind.emplace();

    // As host/main.cpp builds it, in the same order.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dovrin"));
    QApplication::setOrganizationDomain(QStringLiteral("quarnel.com"));

    host::AppDelegate delegate;
    platform::EngineContext engine;
    host::MainWindow window;
    window.awakeFromNib();

    window.registry()->registerPlugin<platform::FileDialogs>(
        std::make_shared<PickedArchive>(QString::fromLocal8Bit(argv[2])));
    if (auto* preferences = window.registry()->get<platform::Preferences>())
        preferences->setBool(QString::fromLatin1(AuthService::guestModeKey), true);
    SplashScreen::setTimingsForTesting({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});

    engine.contentArea = window.contentArea();
    engine.registry = window.registry();
    engine.messenger = window.messenger();
    const auto loaded = host::loadAndStartApp(QStringLiteral(DOVRIN_TEST_APP_LIBRARY), &engine);
    if (!loaded.ok)
        giveUp(qPrintable(loaded.error));

    delegate.applicationDidFinishLaunching();
    window.show();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, &window, [&window, mode] { drive(window, mode); });
    return app.exec();
}
