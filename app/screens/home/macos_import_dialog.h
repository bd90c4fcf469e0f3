#pragma once
// The way an archive enters the library from the home window: the import dialog with
// its export guide, the progress dialog while the archive is unpacked, and the alerts
// that end a failed import.

#include "framework/observable.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace dovrin::macos {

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

} // namespace dovrin::macos
