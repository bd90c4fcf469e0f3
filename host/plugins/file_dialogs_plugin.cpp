// Placeholder until the real adapter lands.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

class NoDialogs final : public platform::FileDialogs {
public:
    void openFile(const QString&, const QStringList&, PathCallback done) override { done(std::nullopt); }
    void saveFile(const QString&, const QString&, PathCallback done) override { done(std::nullopt); }
    void chooseFolder(const QString&, PathCallback done) override { done(std::nullopt); }
};

} // namespace

std::shared_ptr<platform::FileDialogs> createFileDialogs() { return std::make_shared<NoDialogs>(); }

} // namespace dovrin::host::plugins
