#pragma once
// The one component through which an update is offered and installed: what the new
// version brings, the self-update run in place with its progress, its failure, and the
// relaunch. The optional form can be dismissed (and skipped when a skip action is given);
// the forced form has no way out but installing.
//
// Wherever it is shown (a dialog route or a page), it makes its route refuse to be left
// while the update is forced or running: Escape, a barrier click and back requests then
// do nothing. After a successful update it stays until the application ends.

#include "services/update_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace dovrin {

namespace ui_kit {
class ProgressLine;
class ProgressSpinner;
} // namespace ui_kit
class Route;

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    // onSkipVersion: the "Skip Version" action; without it the button never shows.
    explicit UpdateDialog(UpdateInfo updateInfo, std::function<void()> onSkipVersion = {},
                          QWidget* parent = nullptr);
    ~UpdateDialog() override;

    const UpdateInfo& updateInfo() const { return updateInfo_; }
    bool hasSkipVersion() const { return bool(onSkipVersion_); }

    bool isUpdating() const { return _isUpdating; }
    double progress() const { return _progress; }
    QString statusText() const { return _statusText; }
    bool isCompleted() const { return _isCompleted; }
    std::optional<QString> errorText() const { return _errorText; }

    // Whether the user may leave the dialog now: neither forced nor running.
    bool canClose() const;
    // Makes `route` (the one that shows this dialog) ask canClose() before it pops.
    void guardRoute(Route* route);

    // The action of the update button.
    QCoro::Task<> _startSeamlessUpdate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _buildMacOSDialog();
    // Shows the current state: which parts, texts and buttons are present.
    void rebuild();
    void _close();

    UpdateInfo updateInfo_;
    std::function<void()> onSkipVersion_;

    bool _isUpdating = false;
    double _progress = 0;
    QString _statusText;
    bool _isCompleted = false;
    std::optional<QString> _errorText;

    QPointer<Route> guardedRoute_;

    QToolButton* closeButton_ = nullptr;
    QWidget* forcedNote_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* progressBox_ = nullptr;
    QLabel* progressTitle_ = nullptr;
    QLabel* percentLabel_ = nullptr;
    ui_kit::ProgressLine* progressBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QPushButton* remindButton_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* relaunchButton_ = nullptr;
    QWidget* installing_ = nullptr;
};

} // namespace dovrin
