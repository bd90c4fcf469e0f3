// Kinds the App library never calls: the identity SDK's two plug-ins (the app reaches
// the identity service over REST) and the web view. They exist to be registered.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {

std::shared_ptr<platform::IdentityAuthPlugin> createIdentityAuthPlugin()
{
    return std::make_shared<platform::IdentityAuthPlugin>();
}

std::shared_ptr<platform::IdentityCorePlugin> createIdentityCorePlugin()
{
    return std::make_shared<platform::IdentityCorePlugin>();
}

std::shared_ptr<platform::WebView> createWebView() { return std::make_shared<platform::WebView>(); }

} // namespace dovrin::host::plugins
