// The desktop has no share sheet, so this offers what it can do with a file instead:
// open it, show it in its folder, or copy it for pasting into another program.
#include "host/plugins/native_plugins.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace dovrin::host::plugins {
namespace {

QMimeData* clipboardData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    // What GNOME's file manager reads when pasting copied files.
    QByteArray gnome("copy");
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    return data;
}

class DesktopShareSheet final : public platform::ShareSheet {
public:
    void shareFiles(const QStringList& filePaths) override
    {
        QStringList paths;
        for (const QString& path : filePaths) {
            const QFileInfo info(path);
            if (info.exists())
                paths << info.absoluteFilePath();
        }
        // Nothing that exists to share: the caller is not told, as with a native sheet.
        if (paths.isEmpty())
            return;

        auto* menu = new QMenu(QApplication::activeWindow());
        menu->setObjectName(QStringLiteral("dovrinShareMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Open"), menu, [paths] {
            for (const QString& path : paths)
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
        menu->addAction(QStringLiteral("Show in Folder"), menu, [paths] {
            QStringList folders;
            for (const QString& path : paths)
                folders << QFileInfo(path).absolutePath();
            folders.removeDuplicates();
            for (const QString& folder : folders)
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
        menu->addAction(QStringLiteral("Copy"), menu,
                        [paths] { QGuiApplication::clipboard()->setMimeData(clipboardData(paths)); });
        menu->popup(QCursor::pos());
    }
};

} // namespace

std::shared_ptr<platform::ShareSheet> createShareSheet() { return std::make_shared<DesktopShareSheet>(); }

} // namespace dovrin::host::plugins
