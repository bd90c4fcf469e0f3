#pragma once
// Registry of native plug-ins, filled by the host and read by the App library.
// Plug-ins are looked up by their interface's key; the interface type fixes the key,
// so a lookup can never hand out an object of the wrong kind.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dovrin::platform {

class Plugin {
public:
    virtual ~Plugin() = default;
};

class PluginRegistry {
public:
    template <typename Interface>
    void registerPlugin(std::shared_ptr<Interface> plugin)
    {
        static_assert(std::is_base_of_v<Plugin, Interface>);
        const std::string key = Interface::pluginKey;
        if (!plugins_.contains(key))
            order_.push_back(key);
        plugins_[key] = std::static_pointer_cast<Plugin>(std::move(plugin));
    }

    template <typename Interface>
    Interface* get() const
    {
        auto it = plugins_.find(Interface::pluginKey);
        return it == plugins_.end() ? nullptr : static_cast<Interface*>(it->second.get());
    }

    template <typename Interface>
    void unregisterPlugin()
    {
        plugins_.erase(Interface::pluginKey);
        std::erase(order_, std::string(Interface::pluginKey));
    }

    // Keys in the order of their first registration.
    const std::vector<std::string>& registrationOrder() const { return order_; }

private:
    std::map<std::string, std::shared_ptr<Plugin>> plugins_;
    std::vector<std::string> order_;
};

} // namespace dovrin::platform
