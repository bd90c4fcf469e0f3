#include "host/main_window.h"

#include "host/device_id_channel.h"
#include "host/generated_plugin_registrant.h"
#include "host/window_geometry.h"

#include "platform/method_channel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace dovrin::host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), contentArea_(new QWidget(this))
{
    contentArea_->setObjectName(QStringLiteral("contentArea"));
    auto* layout = new QVBoxLayout(contentArea_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(contentArea_);
}

MainWindow::~MainWindow()
{
    // The App's widgets use the plug-ins to their end (a viewer stops its player, the home
    // wipes its incognito chat), so they go while the registry and the messenger, members
    // of this window, still stand: before the base class would delete its children.
    delete takeCentralWidget();
    contentArea_ = nullptr;
}

void MainWindow::awakeFromNib()
{
    QScreen* screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRectF frame = initialWindowFrame(QRectF(screen->availableGeometry()));
        setGeometry(frame.toRect());
    } else {
        setGeometry(initialWindowFrame(std::nullopt).toRect());
    }
    setMinimumSize(kMinimumSize);

    RegisterGeneratedPlugins(&registry_);

    deviceChannel_ = std::make_unique<platform::MethodChannel>(&messenger_, QString::fromLatin1(kDeviceIdChannel));
    installDeviceIdHandler(*deviceChannel_);

    setWindowTitle(QStringLiteral("Dovrin"));
}

} // namespace dovrin::host
