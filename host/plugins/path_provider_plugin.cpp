/*
 * Maps the three folder requests straight onto Qt's standard locations and works out each path
 * anew on every call.
 */
#include "host/plugins/native_plugins.h"

#include <QDir>
#include <QStandardPaths>

namespace dovrin::host::plugins {
namespace {

class StandardPathProvider final : public platform::PathProvider {
public:
    QString documentsDirectory() const override
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QString temporaryDirectory() const override { return QDir::tempPath(); }
    QString applicationSupportDirectory() const override
    {
        // Qt builds this folder from the application's name, so the path depends on that name
        // being set first.
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
};

} // namespace

std::shared_ptr<platform::PathProvider> createPathProvider() { return std::make_shared<StandardPathProvider>(); }

} // namespace dovrin::host::plugins
