#pragma once
// The incognito workspace: one archive read from <documents>/incognito without entering
// the library, under a header with the toolbar that drives its viewer. Its body is the
// empty card, the progress card while an archive unpacks, or the viewer.

#include "framework/observable.h"
#include "screens/home/workspace_view.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;

namespace dovrin::ui_kit {
class ElidedLabel;
class FrostedBar;
class IconButton;
class SidebarToggleButton;
class ToolbarAction;
}

namespace dovrin::home {


// A round progress indicator: an arc filled to the value, or a turning arc while there
// is no value.
class RoundProgress : public QWidget {
    Q_OBJECT
public:
    explicit RoundProgress(int diameter, QWidget* parent = nullptr);
    // 0..1, or none for a running indicator without a value.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void updateTimer();

    std::optional<double> value_;
    int phase_ = 0;
    QTimer timer_;
};

// The card shown while an incognito archive unpacks; follows the two shared values.
class IncognitoProgressCard : public QWidget {
    Q_OBJECT
public:
    IncognitoProgressCard(Observable<double>& progress, Observable<QString>& status, QWidget* parent = nullptr);
    RoundProgress* indicator() const { return indicator_; }
    QString percentText() const;
    QString statusText() const;

private:
    void showProgress(double percent);

    RoundProgress* indicator_;
    QLabel* percent_;
    QLabel* status_;
};

class MacOSIncognitoWorkspace : public ViewerWorkspace {
    Q_OBJECT
public:
    // Below this header width the toolbar shows its icons only.
    static constexpr int kCompactHeaderWidth = 760;

    explicit MacOSIncognitoWorkspace(IncognitoWorkspaceHost& host);
    void refresh(bool sidebarVisible, bool docked) override;

private:
    void layoutChildren() override;
    void showViewer(const QString& folderPath);

    IncognitoWorkspaceHost& host_;
    ui_kit::IconButton* clear_;
    QWidget* body_;
    QWidget* progressPage_;
    QWidget* emptyPage_;
};

} // namespace dovrin::home
