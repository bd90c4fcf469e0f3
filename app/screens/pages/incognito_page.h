#pragma once
// The page behind the route "incognito": opens one chat export archive for reading
// without adding it to the library, shows it in the chat viewer, and wipes the
// extracted files (<documents>/incognito, shared with the home window's incognito
// workspace) when the page closes, when it ends, and when the application is paused,
// hidden or detached. One chat per visit.

#include "components/chat_viewer.h"
#include "framework/app_lifecycle.h"
#include "framework/observable.h"
#include "library/incognito_reader.h"
#include "screens/pages/page_frame.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;

namespace dovrin {

class Route;

namespace library {
class ImportProgress;
}

namespace home {
class RoundProgress;
}

namespace pages {
class TwoLineText;
class FadingViews;
} // namespace pages

class Incognito : public pages::PageFrame {
    Q_OBJECT
public:
    enum class View { Loading, Empty, Viewer };

    explicit Incognito(QWidget* parent = nullptr);
    ~Incognito() override;

    // The open run of the "Select Zip File" button.
    QCoro::Task<> pickFile();

    // The page's wipe: deletes <documents>/incognito with everything in it; a link of
    // that name goes as a link, and a run still going shows nothing. Swallows every
    // error and changes no page state.
    QCoro::Task<> _cleanupIncognitoFolder();

    const std::optional<QString>& incognitoPath() const { return _incognitoPath; }
    bool isLoading() const { return _isLoading; }
    bool isChatViewSwapped() const { return _isChatViewSwapped; }
    ChatViewerState* chatViewer() const { return _chatViewerKey.data(); }
    Observable<double>& progress();
    Observable<QString>& status();
    View view() const;
    ui_kit::IconButton* switchViewButton() const { return switchButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _showErrorDialog(const QString& message);
    void _showUserFriendlyError(const QString& fileName);
    void _showError(const QString& message);
    void _switchView();
    void didChangeAppLifecycleState(AppLifecycleState state);
    QCoro::Task<> closeAfterWipe();
    QCoro::Task<> wipeOnLifecycleChange();
    // Brings what is shown in line with the state.
    void rebuild();
    void showProgress(double percent);

    std::optional<QString> _incognitoPath;
    bool _isLoading = false;
    QPointer<ChatViewerState> _chatViewerKey;
    bool _isChatViewSwapped = false;
    // _progress and _status; released with the page.
    library::ImportProgress* import_;

    std::vector<QWidget*> viewerActions_;
    ui_kit::IconButton* switchButton_ = nullptr;
    pages::FadingViews* body_;
    QWidget* loadingView_;
    QWidget* emptyView_;
    QWidget* viewerHolder_;
    home::RoundProgress* ring_;
    QLabel* percent_;
    pages::TwoLineText* statusText_;
    QPointer<Route> watchedRoute_;
    std::shared_ptr<library::IncognitoReader> reader_ = library::IncognitoReader::create();
    // The back arrow was pressed: the page is leaving once its wipe is done, and a run
    // still going ends as it would on a closed page.
    bool closing_ = false;
};

} // namespace dovrin
