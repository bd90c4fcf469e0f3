#include "host/plugins/native_plugins.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace dovrin::host::plugins {
namespace {

// "*.zip *.ZIP" style patterns; the dialog's own matching ignores case, the doubled
// pattern keeps native dialogs that do not from hiding upper-case names.
QString nameFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (QString ext : extensions) {
        ext = ext.trimmed();
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        if (ext.isEmpty())
            continue;
        patterns << QStringLiteral("*.") + ext.toLower();
        if (ext.toUpper() != ext.toLower())
            patterns << QStringLiteral("*.") + ext.toUpper();
    }
    patterns.removeDuplicates();
    if (patterns.isEmpty())
        return {};
    return QStringLiteral("%1 (%2)").arg(extensions.join(QStringLiteral(", ")).toUpper(), patterns.join(QLatin1Char(' ')));
}

// The dialog opens without blocking; `done` hears exactly once, with the path or nothing.
void run(QFileDialog* dialog, platform::FileDialogs::PathCallback done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::optional<QString> path;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.front().isEmpty())
            path = QDir::cleanPath(files.front());
        if (done)
            done(path);
    });
    dialog->open();
}

QFileDialog* makeDialog(const QString& title)
{
    // Parented to the active window so it stays above it and is centred on it.
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setObjectName(QStringLiteral("dovrinFileDialog"));
    return dialog;
}

class QtFileDialogs final : public platform::FileDialogs {
public:
    void openFile(const QString& title, const QStringList& extensions, PathCallback done) override
    {
        QFileDialog* dialog = makeDialog(title);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        const QString filter = nameFilter(extensions);
        if (!filter.isEmpty())
            dialog->setNameFilter(filter);
        run(dialog, std::move(done));
    }

    void saveFile(const QString& title, const QString& suggestedName, PathCallback done) override
    {
        QFileDialog* dialog = makeDialog(title);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        dialog->setDirectory(folder);
        // Only a name is suggested; a path in it would pick the folder behind the user's back.
        const QString name = QFileInfo(suggestedName).fileName();
        if (!name.isEmpty())
            dialog->selectFile(name);
        run(dialog, std::move(done));
    }

    void chooseFolder(const QString& title, PathCallback done) override
    {
        QFileDialog* dialog = makeDialog(title);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        run(dialog, std::move(done));
    }
};

} // namespace

std::shared_ptr<platform::FileDialogs> createFileDialogs() { return std::make_shared<QtFileDialogs>(); }

} // namespace dovrin::host::plugins
