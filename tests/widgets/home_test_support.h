#pragma once
// Shared by the home window tests: a test engine with the real ZIP extractor, a library
// prepared on disk, and a window with the root Navigator that holds the home.

#include "framework/navigator.h"
#include "framework/notices.h"
#include "host/plugins/native_plugins.h"
#include "my_app.h"
#include "screens/home/macos_home.h"
#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/escaped_text.h"
#include "support/fake_plugins.h"
#include "support/widget_probe.h"
#include "support/zip_builder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace dovrin::testing {

// The platform's own name of its command key with `key`, as the window's hints show it.
inline QString commandKey(const char* key)
{
#ifdef Q_OS_MACOS
    return QStringLiteral("\u2318") + QLatin1String(key);
#else
    return QStringLiteral("Ctrl+") + QLatin1String(key);
#endif
}

// Polls the event loop until `pred` holds or about three seconds pass.
template <typename Pred>
bool eventually(Pred pred, int timeoutMs = 3000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

struct PreparedChat {
    QString name;
    QString folder;
    QString date = QStringLiteral("2024-06-03");
    QString time = QStringLiteral("15:15:31");
    QByteArray log = "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: Hello\n";
    QByteArray media = {};  // written as IMG-0001.jpg when not empty
};

// A test engine with the real ZIP extractor and a window of a Navigator that goes
// before the engine; route animations are off while the test runs.
class ZipEngineFixture : public ::testing::Test {
protected:
    ZipEngineFixture()
    {
        engine.registry.registerPlugin<platform::ZipExtractor>(host::plugins::createZipExtractor());
    }

    void SetUp() override { Navigator::setAnimationsEnabled(false); }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        Navigator::setAnimationsEnabled(true);
    }

    QString chatsDir() const { return engine.documents() + QStringLiteral("/chats"); }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QString topRouteName() const { return nav->currentRoute() ? nav->currentRoute()->name() : QString(); }
    // A label's text in the top route; "" without it.
    QString dialogText(const char* name) const
    {
        auto* route = nav->currentRoute();
        auto* l = route && route->content() ? route->content()->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return l ? l->text() : QString();
    }

    // The application's route table in a window of this size, a plain opener page at the
    // bottom (as the home page would be) and the named route pushed over it; its page, or
    // nullptr when the route builds no page of that type.
    template <typename Page>
    Page* pushPageOverOpener(const QString& routeName, QSize size)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        nav->setRoutes(appRoutes());
        layout->addWidget(nav);
        nav->push(std::make_unique<QWidget>(), RouteTransition::none(), QStringLiteral("opener"));
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            ADD_FAILURE() << "the window was never shown";
            return nullptr;
        }
        Route* route = nav->pushNamed(routeName);
        return route ? qobject_cast<Page*>(route->content()) : nullptr;
    }

    // The zip written where the file dialog picks from.
    QString archive(const QString& name, const ZipBuilder& zip)
    {
        const QString path = engine.root.path() + QStringLiteral("/picked/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
        return path;
    }

    TestEngine engine;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

class HomeFixture : public ZipEngineFixture {
protected:
    QString chatDir(const QString& folder) const { return chatsDir() + QLatin1Char('/') + folder; }

    // The library on disk before the window starts, oldest first.
    void prepareLibrary(const std::vector<PreparedChat>& chats)
    {
        library::ChatEntries entries;
        for (const auto& c : chats) {
            entries.push_back(library::ChatMapEntry{c.name, c.folder, c.date, c.time}.toJson());
            ASSERT_TRUE(writeFile(chatDir(c.folder) + QStringLiteral("/WhatsApp Chat.txt"), c.log));
            if (!c.media.isEmpty()) {
                ASSERT_TRUE(writeFile(chatDir(c.folder) + QStringLiteral("/IMG-0001.jpg"), c.media));
            }
        }
        ASSERT_TRUE(writeFile(chatsDir() + QStringLiteral("/chat_map.json"), library::encodeChatMap(entries)));
    }

    // A real export archive in the test's temporary folder.
    QString makeArchive(const QString& fileName, const QByteArray& log, qsizetype mediaBytes = 4096)
    {
        const QString path = engine.root.filePath(fileName);
        ZipBuilder b;
        b.file(QStringLiteral("WhatsApp Chat with Anna.txt"), log);
        if (mediaBytes > 0)
            b.file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(mediaBytes), ZipBuilder::Store);
        EXPECT_TRUE(b.write(path)) << ZipBuilder::lastError().toStdString();
        return path;
    }

    // Opens the window at the given size with the home as its only page and waits for
    // the first library load.
    void openHome(int width = 1200, int height = 800)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        layout->addWidget(nav);
        home = new MacOSHome;
        nav->push(std::unique_ptr<QWidget>(home), RouteTransition::none(), QStringLiteral("home"));
        window->resize(width, height);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isLoadingChats(); }));
        // The size count the load started.
        ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));
    }

    void resizeTo(int width)
    {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        ASSERT_EQ(home->width(), width);
    }

    // Ctrl is Command on macOS; the same events reach the shortcuts either way.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier, QWidget* target = nullptr)
    {
        QWidget* to = target ? target : (QApplication::focusWidget() ? QApplication::focusWidget() : home.data());
        QTest::keyClick(to, key, modifiers);
        QCoreApplication::processEvents();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

    // A visible widget of that name inside the home (workspaces that are being replaced
    // linger hidden until the next loop turn).
    template <typename T = QWidget>
    T* shown(const QString& name) const
    {
        return shownNamed<T>(window.get(), name);
    }

    // The title and message of the alert that is open; "" without one.
    QString alertTitle() const
    {
        auto* t = find<QLabel>(QStringLiteral("alertTitle"));
        return t ? t->text() : QString();
    }
    QString alertMessage() const
    {
        auto* t = find<QLabel>(QStringLiteral("alertMessage"));
        return t ? t->text() : QString();
    }

    void click(const QString& name)
    {
        auto* b = shown<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        QCoreApplication::processEvents();
    }

    QPointer<MacOSHome> home;
};

// A home fixture that starts and ends signed out, with nothing stored.
class SignedOutHomeFixture : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
    }
    void TearDown() override
    {
        HomeFixture::TearDown();
        deliverEvents();
        engine.preferences->failWrites = false;
        waitForOutcome(AuthService::signOut());
    }
};

} // namespace dovrin::testing
