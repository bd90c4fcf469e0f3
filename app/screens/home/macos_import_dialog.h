#pragma once
// The way an archive enters the library from the home window: the import dialog with
// its export guide, the progress dialog while the archive is unpacked, and the alerts
// that end a failed import.

#include "framework/observable.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace dovrin {
class Route;
}

namespace dovrin::home {

// The import dialog over `window`, with the export guide; its select button closes it
// and runs `pickAndImportZip`.
void _showImportDialog(QWidget* window, std::function<void()> pickAndImportZip);
// The progress dialog of an import, which nothing but the run closes.
Route* showImportProgressDialog(QWidget* window, Observable<double>& progress, Observable<QString>& status);
// The alerts that end a failed import, over `window` while it is shown.
void _showUserFriendlyError(QWidget* window, const QString& fileName);
void _showUserFriendlyError(QWidget* window, const QString& title, const QString& message);
void _showErrorDialog(QWidget* window, const QString& message);

// The modal progress card; follows the two observable values without a rebuild of the
// window.
class ImportProgressCard : public QWidget {
    Q_OBJECT
public:
    ImportProgressCard(Observable<double>& progress, Observable<QString>& status, QWidget* parent = nullptr);
    QProgressBar* bar() const { return bar_; }
    QString percentText() const;
    QString statusText() const;

private:
    void showProgress(double percent);

    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* status_;
};

} // namespace dovrin::home
