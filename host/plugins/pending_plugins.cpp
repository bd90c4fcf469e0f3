// Placeholders until the real adapters land; each is replaced by its own file.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

// Refuses every file, and setOnComplete drops its callback, so a caller waiting for completion
// hears nothing.
class NoAudio final : public platform::AudioPlayer {
public:
    bool play(const QString&) override { return false; }
    void stop() override {}
    void release() override {}
    void setOnComplete(std::function<void()>) override {}
};

class NoDialogs final : public platform::FileDialogs {
public:
    // Each request answers at once, on the caller's stack, with no path, as a cancelled dialog
    // would.
    void openFile(const QString&, const QStringList&, PathCallback done) override { done(std::nullopt); }
    void saveFile(const QString&, const QString&, PathCallback done) override { done(std::nullopt); }
    void chooseFolder(const QString&, PathCallback done) override { done(std::nullopt); }
};

class NoZip final : public platform::ZipExtractor {
public:
    // Nothing is read or written; the result reports failure with the text "not available".
    platform::ZipResult extract(const QString&, const QString&, const EntryCallback&, const platform::ZipLimits&) override
    {
        return {false, QStringLiteral("not available"), 0};
    }
};

class NoShare final : public platform::ShareSheet {
public:
    // The files are ignored, and the caller is not told.
    void shareFiles(const QStringList&) override {}
};

class NoVideo final : public platform::VideoPlayer {
public:
    // A null controller, the same answer the multimedia player gives for a file it cannot read.
    std::unique_ptr<platform::VideoController> open(const QString&) override { return nullptr; }
};

} // namespace

// Each factory makes a fresh object, and none of these objects holds state.
std::shared_ptr<platform::AudioPlayer> createAudioPlayer() { return std::make_shared<NoAudio>(); }
std::shared_ptr<platform::FileDialogs> createFileDialogs() { return std::make_shared<NoDialogs>(); }
std::shared_ptr<platform::ZipExtractor> createZipExtractor() { return std::make_shared<NoZip>(); }
std::shared_ptr<platform::ShareSheet> createShareSheet() { return std::make_shared<NoShare>(); }
std::shared_ptr<platform::VideoPlayer> createVideoPlayer() { return std::make_shared<NoVideo>(); }

} // namespace dovrin::host::plugins
