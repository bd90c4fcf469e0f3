#pragma once

#include "platform/binary_messenger.h"
#include "platform/plugin_registry.h"

#include <QMainWindow>

#include <memory>

namespace dovrin::platform { class MethodChannel; }

namespace dovrin::host {

// The one window of the application. Its content area is handed to the App library, and
// every widget the App puts there goes before the plug-ins the window holds.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Sizes the window, registers the plug-ins and opens the device-identifier channel.
    void awakeFromNib();

    QWidget* contentArea() const { return contentArea_; }
    platform::PluginRegistry* registry() { return &registry_; }
    platform::BinaryMessenger* messenger() { return &messenger_; }

private:
    QWidget* contentArea_;
    platform::PluginRegistry registry_;
    platform::LocalBinaryMessenger messenger_;
    std::unique_ptr<platform::MethodChannel> deviceChannel_;
};

} // namespace dovrin::host
