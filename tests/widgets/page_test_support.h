#pragma once
// Shared by the tests of the pages reached from the home page: a test engine whose
// documents folder holds a library written by the test, and a window whose root
// Navigator shows the page under test.

#include "framework/navigator.h"
#include "framework/notices.h"
#include "library/chat_map.h"
#include "library/positional_index.h"
#include "support/escaped_text.h"
#include "support/fake_plugins.h"
#include "support/host_window.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace dovrin::testing {

// Holds the pages' index worker until it goes out of scope: index reads and deletions
// started meanwhile wait.
class IndexWorkerGate {
public:
    IndexWorkerGate()
    {
        library::indexWorker()->start([this] {
            started_.release();
            gate_.acquire();
        });
        started_.acquire();
    }
    ~IndexWorkerGate() { gate_.release(); }
    IndexWorkerGate(const IndexWorkerGate&) = delete;
    IndexWorkerGate& operator=(const IndexWorkerGate&) = delete;

private:
    QSemaphore started_;
    QSemaphore gate_;
};

struct LibraryChat {
    QString name;
    QString folder;
    QString date = QStringLiteral("2024-06-03");
    QString time = QStringLiteral("15:15:31");
    qsizetype mediaBytes = 0;  // an IMG-0001.jpg of that many bytes beside the log
};

class PageFixture : public NavigatorWindowTest {
protected:
    static constexpr const char* kLog = "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: Hello\n";

    QString chatsDir() const { return engine.documents() + QStringLiteral("/chats"); }
    QString indexFile() const { return chatsDir() + QStringLiteral("/chat_map.json"); }
    QString chatDir(const QString& folder) const { return chatsDir() + QLatin1Char('/') + folder; }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    static library::ChatEntry entryOf(const LibraryChat& c)
    {
        return library::ChatMapEntry{c.name, c.folder, c.date, c.time}.toJson();
    }

    // Chat folders for the chats (the last segment of each "folder" value) and an index
    // object listing them oldest first, with any extra top-level members.
    library::IndexObject prepareLibrary(const std::vector<LibraryChat>& chats,
                                        library::IndexObject extra = library::IndexObject::object())
    {
        library::ChatEntries entries;
        for (const auto& c : chats) {
            entries.push_back(entryOf(c));
            const auto dir = library::chatFolderPath(chatsDir(), c.folder);
            if (!dir)
                continue;
            EXPECT_TRUE(writeFile(*dir + QStringLiteral("/WhatsApp Chat.txt"), kLog));
            if (c.mediaBytes > 0) {
                EXPECT_TRUE(writeFile(*dir + QStringLiteral("/IMG-0001.jpg"), QByteArray(c.mediaBytes, 'x')));
            }
        }
        library::IndexObject index = library::indexOf(entries);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            index[it.key()] = it.value();
        EXPECT_TRUE(writeFile(indexFile(), library::encodeIndexObject(index)));
        return index;
    }

    // Opens the window with `page` as the only route (its name given for the test).
    void openPage(QWidget* page, const QString& name, QSize size = {900, 760})
    {
        buildWindow(size);
        nav->push(std::unique_ptr<QWidget>(page), RouteTransition::none(), name);
        ASSERT_TRUE(showWindow());
    }

    template <typename T = QWidget>
    T* shown(const QString& name) const
    {
        return shownNamed<T>(window.get(), name);
    }

    QString labelText(const QString& name) const
    {
        auto* l = shown<QLabel>(name);
        return l ? l->text() : QStringLiteral("<missing>");
    }

    void click(const QString& name)
    {
        auto* b = shown<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        QCoreApplication::processEvents();
    }

    QString topRouteName() const { return nav->currentRoute() ? nav->currentRoute()->name() : QString(); }

    // Confirms or cancels the delete confirmation that is open.
    void answerDeleteDialog(bool confirm)
    {
        ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("deleteChatDialog"), 3000);
        click(confirm ? QStringLiteral("confirmDeleteButton") : QStringLiteral("cancelDeleteButton"));
        ASSERT_EVENTUALLY(dialogCount(nav) == 0, 3000);
    }

    TestEngine engine;
};

} // namespace dovrin::testing
