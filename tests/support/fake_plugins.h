/*
 * Each fake keeps its state in public fields that tests read and set directly. TestEngine builds
 * one fake of each kind, registers each under its platform interface, and installs that registry
 * with a local messenger as the App's engine until it is destroyed. Dialog answers reach the
 * callback before the dialog call returns, so the code under test sees the result at once. The
 * temporary folder is declared first among TestEngine's fields, so it exists before the path
 * provider uses it and is the last field torn down.
 */
#pragma once
// Fakes for the plug-ins that stand where the platform itself is, plus an engine
// that tests install in place of the host's. Real things (files, folders, HTTP)
// stay real: PathProvider points into a temporary folder, Preferences keep a map.

#include "framework/app_engine.h"
#include "platform/binary_messenger.h"
#include "platform/plugins.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace dovrin::testing {

class MemoryPreferences final : public platform::Preferences {
public:
    // A key that holds a value of another type reads as absent, just like a missing key, so a
    // value stored with setBool gives nullopt from getString.
    std::optional<QString> getString(const QString& key) const override
    {
        auto it = values.find(key);
        if (it == values.end() || it->typeId() != QMetaType::QString)
            return std::nullopt;
        return it->toString();
    }
    std::optional<bool> getBool(const QString& key) const override
    {
        auto it = values.find(key);
        if (it == values.end() || it->typeId() != QMetaType::Bool)
            return std::nullopt;
        return it->toBool();
    }
    std::optional<std::int64_t> getInt(const QString& key) const override
    {
        auto it = values.find(key);
        if (it == values.end() || it->typeId() != QMetaType::LongLong)
            return std::nullopt;
        return it->toLongLong();
    }
    bool setString(const QString& key, const QString& value) override { return put(key, value); }
    bool setBool(const QString& key, bool value) override { return put(key, value); }
    // The conversion stores the value with the LongLong type, the only type getInt accepts.
    bool setInt(const QString& key, std::int64_t value) override { return put(key, qlonglong(value)); }
    bool remove(const QString& key) override
    {
        // While failWrites is set, remove reports failure and keeps the key, matching what put
        // does for the setters.
        if (failWrites)
            return false;
        values.remove(key);
        return true;
    }
    // This ignores the stored type, so it can be true for a key that a typed getter reports as
    // absent.
    bool contains(const QString& key) const override { return values.contains(key); }

    QMap<QString, QVariant> values;
    // When set, every setter and remove return false and leave values unchanged; reads and
    // contains still work.
    bool failWrites = false;

private:
    bool put(const QString& key, const QVariant& v)
    {
        if (failWrites)
            return false;
        values[key] = v;
        return true;
    }
};

class TempPathProvider final : public platform::PathProvider {
public:
    // This makes the three subfolders, and the root if needed, so the code under test can write
    // into them at once; the results of mkpath are not checked.
    explicit TempPathProvider(const QString& root) : root_(root)
    {
        QDir(root_).mkpath(QStringLiteral("Documents"));
        QDir(root_).mkpath(QStringLiteral("tmp"));
        QDir(root_).mkpath(QStringLiteral("Application Support"));
    }
    // Each path is the root joined with '/' and a fixed name, with no trailing slash.
    QString documentsDirectory() const override { return root_ + QStringLiteral("/Documents"); }
    QString temporaryDirectory() const override { return root_ + QStringLiteral("/tmp"); }
    QString applicationSupportDirectory() const override { return root_ + QStringLiteral("/Application Support"); }

private:
    QString root_;
};

// Answers each dialog with the next prepared path (none when the queue is empty, as
// when the user cancels), and records what was asked.
class FakeFileDialogs final : public platform::FileDialogs {
public:
    struct Request {
        QString kind;  // "open", "save" or "folder"
        QString title;
        QStringList extensions;
        QString suggestedName;
    };
    // The request is recorded before done runs, and done runs inside this call.
    void openFile(const QString& title, const QStringList& extensions, PathCallback done) override
    {
        requests.push_back({QStringLiteral("open"), title, extensions, {}});
        done(next());
    }
    void saveFile(const QString& title, const QString& suggestedName, PathCallback done) override
    {
        requests.push_back({QStringLiteral("save"), title, {}, suggestedName});
        done(next());
    }
    void chooseFolder(const QString& title, PathCallback done) override
    {
        requests.push_back({QStringLiteral("folder"), title, {}, {}});
        done(next());
    }
    // Answers are used in order by all three kinds of dialog, whichever is asked first.
    std::deque<std::optional<QString>> answers;
    std::vector<Request> requests;

private:
    // This takes the front answer off the queue. An empty queue and a queued nullopt both give
    // nullopt, which reaches done as a dialog with no path.
    std::optional<QString> next()
    {
        std::optional<QString> a;
        if (!answers.empty()) {
            a.swap(answers.front());
            answers.pop_front();
        }
        return a;
    }
};

class RecordingShareSheet final : public platform::ShareSheet {
public:
    void shareFiles(const QStringList& filePaths) override { shared.push_back(filePaths); }
    std::vector<QStringList> shared;
};

class RecordingUrlLauncher final : public platform::UrlLauncher {
public:
    // The URL is ignored; the answer is always canOpen.
    bool canLaunch(const QUrl& url) const override { return canOpen; }
    bool launch(const QUrl& url) override
    {
        // Every URL is recorded, even when launch reports failure.
        launched.push_back(url);
        // For example, canOpen true and launchAnswer false make canLaunch say yes while launch
        // returns false.
        return launchAnswer.value_or(canOpen);
    }
    bool canOpen = false;
    // What launch() answers when it differs from canOpen: a desktop that claims the URL
    // and then finds no application for it.
    std::optional<bool> launchAnswer;
    std::vector<QUrl> launched;
};

class FixedPackageInfo final : public platform::PackageInfo {
public:
    platform::PackageInfoData info() const override { return data; }
    platform::PackageInfoData data{QStringLiteral("Dovrin"), QStringLiteral("com.quarnel.dovrin"),
                                   QStringLiteral("1.0.0"), QStringLiteral("1")};
};

// Installs a registry with fakes and a temporary folder tree as the App's engine for
// the life of the object. Tests replace or add plug-ins through registry.
class TestEngine {
public:
    TestEngine()
    {
        preferences = std::make_shared<MemoryPreferences>();
        paths = std::make_shared<TempPathProvider>(root.path());
        fileDialogs = std::make_shared<FakeFileDialogs>();
        shareSheet = std::make_shared<RecordingShareSheet>();
        urlLauncher = std::make_shared<RecordingUrlLauncher>();
        packageInfo = std::make_shared<FixedPackageInfo>();
        // Each fake is registered under its interface type, so code asking the registry for the
        // platform interface gets the fake.
        registry.registerPlugin<platform::Preferences>(preferences);
        registry.registerPlugin<platform::PathProvider>(paths);
        registry.registerPlugin<platform::FileDialogs>(fileDialogs);
        registry.registerPlugin<platform::ShareSheet>(shareSheet);
        registry.registerPlugin<platform::UrlLauncher>(urlLauncher);
        registry.registerPlugin<platform::PackageInfo>(packageInfo);
        platform::EngineContext ctx;
        ctx.registry = &registry;
        ctx.messenger = &messenger;
        // The installed engine has no content area.
        ctx.contentArea = nullptr;
        AppEngine::install(ctx);
    }
    // The engine is reset in the destructor body, which runs before any field is destroyed, so the
    // installed context never points at a destroyed registry or messenger.
    ~TestEngine() { AppEngine::reset(); }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    QString documents() const { return paths->documentsDirectory(); }

    // Being declared first, root is built before the constructor body calls root.path() and is
    // destroyed after every other field.
    QTemporaryDir root;
    platform::PluginRegistry registry;
    platform::LocalBinaryMessenger messenger;
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<TempPathProvider> paths;
    std::shared_ptr<FakeFileDialogs> fileDialogs;
    std::shared_ptr<RecordingShareSheet> shareSheet;
    std::shared_ptr<RecordingUrlLauncher> urlLauncher;
    std::shared_ptr<FixedPackageInfo> packageInfo;
};

} // namespace dovrin::testing
