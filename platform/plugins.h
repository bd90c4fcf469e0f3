#pragma once
// One abstract class per kind of native plug-in. Both binaries compile these, so they
// stay plain C++ (no Q_OBJECT) and report events through std::function callbacks.

#include "platform/plugin_registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QSize>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace dovrin::platform {

class AudioPlayer : public Plugin {
public:
    static constexpr const char* pluginKey = "audio_player";
    // Starts playing a local file; false when it cannot be opened.
    virtual bool play(const QString& filePath) = 0;
    virtual void stop() = 0;
    // Frees the underlying player; play() may be called again afterwards.
    virtual void release() = 0;
    // Called once each time a file plays to its end.
    virtual void setOnComplete(std::function<void()> onComplete) = 0;
    // Called at most once per play() when the file turns out to be unplayable after
    // play() answered true; playback has then stopped and no completion follows.
    virtual void setOnError(std::function<void(const QString& error)> onError) {}
};

class FileDialogs : public Plugin {
public:
    static constexpr const char* pluginKey = "file_selector";
    using PathCallback = std::function<void(std::optional<QString>)>;
    // Extensions without the dot, e.g. {"zip"}; an empty list allows every file.
    virtual void openFile(const QString& title, const QStringList& extensions, PathCallback done) = 0;
    virtual void saveFile(const QString& title, const QString& suggestedName, PathCallback done) = 0;
    virtual void chooseFolder(const QString& title, PathCallback done) = 0;
};

class IdentityAuthPlugin : public Plugin {
public:
    static constexpr const char* pluginKey = "identity_auth";
};

class IdentityCorePlugin : public Plugin {
public:
    static constexpr const char* pluginKey = "identity_core";
};

struct ZipEntryInfo {
    QString name;  // path inside the archive
    int percent;   // overall progress 0..100, reported before the entry is written
    double exactPercent = 0;  // the same figure unrounded; percent is it rounded, halves up
};

struct ZipLimits {
    std::int64_t maxEntries = 200000;
    std::int64_t maxEntryBytes = std::int64_t(16) << 30;  // 16 GiB
    std::int64_t maxTotalBytes = std::int64_t(64) << 30;  // 64 GiB
    // Files and folders written for their owner alone (0600 and 0700), the folders that
    // entries only imply among them, rather than with plain user modes, so nothing has to
    // go over the tree again afterwards.
    bool ownerOnly = false;
};

// Why an extraction stopped: `none` for an archive that could not be read or written;
// the others when it was refused for what it would expand to, past the extractor's own
// limits (a decompression bomb among them) or past the free space at the destination.
enum class ZipRefusal { none, overLimits, overFreeSpace };

struct ZipResult {
    bool ok = false;
    QString error;  // set when !ok
    int entriesWritten = 0;
    ZipRefusal refusal = ZipRefusal::none;  // set when !ok
};

class ZipExtractor : public Plugin {
public:
    static constexpr const char* pluginKey = "archive";
    // Answers whether the entry is to be extracted.
    using EntryCallback = std::function<bool(const ZipEntryInfo&)>;
    // Blocking and thread-safe: callers run it on a worker thread. The callback is
    // invoked on that same thread.
    virtual ZipResult extract(const QString& zipPath, const QString& destinationDir,
                              const EntryCallback& onEntry, const ZipLimits& limits = {}) = 0;
};

struct PackageInfoData {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

class PackageInfo : public Plugin {
public:
    static constexpr const char* pluginKey = "package_info";
    virtual PackageInfoData info() const = 0;
};

class PathProvider : public Plugin {
public:
    static constexpr const char* pluginKey = "path_provider";
    virtual QString documentsDirectory() const = 0;
    virtual QString temporaryDirectory() const = 0;
    virtual QString applicationSupportDirectory() const = 0;
};

class ShareSheet : public Plugin {
public:
    static constexpr const char* pluginKey = "share";
    // Offers the files to the user; returns at once.
    virtual void shareFiles(const QStringList& filePaths) = 0;
};

class Preferences : public Plugin {
public:
    static constexpr const char* pluginKey = "shared_preferences";
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<std::int64_t> getInt(const QString& key) const = 0;
    // Each setter answers whether the value was stored.
    virtual bool setString(const QString& key, const QString& value) = 0;
    virtual bool setBool(const QString& key, bool value) = 0;
    virtual bool setInt(const QString& key, std::int64_t value) = 0;
    virtual bool remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
};

class UrlLauncher : public Plugin {
public:
    static constexpr const char* pluginKey = "url_launcher";
    virtual bool canLaunch(const QUrl& url) const = 0;
    // Opens a web address, a map address or a local file in its default application.
    virtual bool launch(const QUrl& url) = 0;
};

// One playing video; owned by whoever created it. It is used on the UI thread, calls
// its callbacks there, and never makes that thread wait for the media back end:
// requests return at once, the values it reports are those last heard from the back
// end (a requested play, pause or seek shows at once), and releasing it returns at once
// while the back end winds down elsewhere.
class VideoController {
public:
    virtual ~VideoController() = default;
    struct Callbacks {
        std::function<void()> onReady;                        // duration known, first frame shown
        std::function<void(std::int64_t positionMs)> onPosition;
        std::function<void(bool playing)> onPlayingChanged;
        std::function<void()> onCompleted;
        std::function<void(const QString& error)> onError;
    };
    virtual void setCallbacks(Callbacks callbacks) = 0;
    // The widget that shows the frames; owned by the controller until reparented.
    virtual QWidget* view() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(std::int64_t positionMs) = 0;
    virtual void setVolume(double volume) = 0;  // 0..1
    virtual bool isPlaying() const = 0;
    virtual bool isReady() const = 0;
    virtual std::int64_t positionMs() const = 0;
    virtual std::int64_t durationMs() const = 0;
    virtual QSize videoSize() const = 0;
};

class VideoPlayer : public Plugin {
public:
    static constexpr const char* pluginKey = "video_player";
    // Null when no readable file is at the path; other failures reach Callbacks::onError.
    virtual std::unique_ptr<VideoController> open(const QString& filePath) = 0;
};

class Wakelock : public Plugin {
public:
    static constexpr const char* pluginKey = "wakelock";
    virtual void setEnabled(bool enabled) = 0;
};

class WebView : public Plugin {
public:
    static constexpr const char* pluginKey = "webview";
};

} // namespace dovrin::platform
