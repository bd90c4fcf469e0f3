/*
 * Opens one chat archive only for as long as it is viewed, on a fading stack of three views:
 * loading (ring, percent, status), empty (with "Select Zip File") and a holder for the chat
 * viewer. pickFile switches to loading and lets reader_ pick and open an archive while reporting
 * through the page's ImportProgress. It then shows a viewer for the opened folder, or returns to
 * the empty view with a dialog that matches the failure. The folder is wiped through reader_ when
 * the route is removed, when the back arrow is used (before the page closes), and when the app is
 * paused, hidden or detached; that last case also drops an open viewer. Once closing_ is set,
 * error dialogs and notices stay silent.
 */
#include "screens/pages/incognito_page.h"

#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "library/archive_checks.h"
#include "library/archive_import.h"
#include "library/incognito_reader.h"
#include "screens/home/macos_incognito_workspace.h"
#include "screens/pages/page_chrome.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dovrin {

namespace {

} // namespace

Incognito::Incognito(QWidget* parent)
    : PageFrame(QStringLiteral("Incognito Chat Viewer"), Back::shown, parent), import_(new library::ImportProgress(this))
{
    setObjectName(QStringLiteral("incognitoPage"));
    // Set before any run, so the loading view has a status text the first time it appears.
    import_->status.set(QString::fromUtf16(library::kExtractingAndLoadingStatus));

    // This back arrow wipes first, then closes the page.
    disconnect(backButton(), &QAbstractButton::clicked, this, nullptr);
    connect(backButton(), &QAbstractButton::clicked, this, [this] { closeAfterWipe(); });

    // Each viewer action is created hidden and collected in viewerActions_, so rebuild can show
    // all of them at once, only while a chat is open.
    const auto addViewerAction = [&](ui_kit::Icon icon, const QString& tip, const QString& name, auto action) {
        auto* b = pages::appBarButton(icon, tip);
        b->setObjectName(name);
        b->hide();
        connect(b, &QAbstractButton::clicked, this, action);
        PageFrame::addAction(b);
        viewerActions_.push_back(b);
        return b;
    };
    // The actions do nothing while no viewer exists.
    addViewerAction(ui_kit::Icon::search, QStringLiteral("Search Chat"), QStringLiteral("searchChatButton"), [this] {
        if (_chatViewerKey)
            _chatViewerKey->toggleSearchBar();
    });
    addViewerAction(ui_kit::Icon::photoLibrary, QStringLiteral("Media Library"), QStringLiteral("mediaLibraryButton"), [this] {
        if (_chatViewerKey)
            _chatViewerKey->openMediaLibrary(this);
    });
    addViewerAction(ui_kit::Icon::calendar, QStringLiteral("Jump to Date"), QStringLiteral("jumpToDateButton"), [this] {
        if (_chatViewerKey)
            _chatViewerKey->showDatePicker(this);
    });
    // Kept so rebuild can recolour it when the sender and receiver view is swapped.
    switchButton_ = addViewerAction(ui_kit::Icon::switchView, QStringLiteral("Switch Sender/Receiver View"),
                              QStringLiteral("switchViewButton"), [this] { _switchView(); });

    body_ = new pages::FadingViews;
    setBody(body_, BodyTop::belowAppBar);

    // Loading view.
    loadingView_ = new QWidget;
    loadingView_->setObjectName(QStringLiteral("incognitoLoadingView"));
    {
        auto* l = new QVBoxLayout(loadingView_);
        l->setContentsMargins(40, 40, 40, 40);
        l->setSpacing(14);
        l->addStretch(1);
        ring_ = new home::RoundProgress(56);
        ring_->setObjectName(QStringLiteral("incognitoProgress"));
        l->addWidget(ring_, 0, Qt::AlignHCenter);
        percent_ = ui_kit::makeLabel(QString(), 16, QFont::Bold, ui_kit::style::text);
        percent_->setObjectName(QStringLiteral("incognitoPercent"));
        percent_->setAlignment(Qt::AlignCenter);
        l->addWidget(percent_);
        statusText_ = new pages::TwoLineText(14, ui_kit::style::muted, Qt::AlignHCenter);
        statusText_->setObjectName(QStringLiteral("incognitoStatus"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(statusText_, 4);
        row->addStretch(1);
        l->addLayout(row);
        l->addStretch(1);
    }
    // The page's own progress and status observables feed the loading view throughout any run.
    import_->progress.follow([this](double p) { showProgress(p); }, this);
    import_->status.follow([this](const QString& s) { statusText_->setText(s); }, this);

    // Empty view.
    emptyView_ = new QWidget;
    emptyView_->setObjectName(QStringLiteral("incognitoEmptyView"));
    {
        auto* l = new QVBoxLayout(emptyView_);
        l->setContentsMargins(40, 40, 40, 40);
        l->setSpacing(14);
        l->addStretch(1);
        l->addWidget(new ui_kit::IconView(ui_kit::Icon::privacy, ui_kit::style::accent, 72), 0, Qt::AlignHCenter);
        auto* heading = ui_kit::makeLabel(QStringLiteral("Incognito Mode"), 26, QFont::Bold, ui_kit::style::text);
        heading->setAlignment(Qt::AlignCenter);
        l->addWidget(heading);
        auto* text = ui_kit::wrappedLabel(QStringLiteral("Read chats securely. Your messages and media are completely "
                                                         "temporary and will NOT be saved to your device."),
                                          15, QFont::Normal, ui_kit::style::muted);
        text->setAlignment(Qt::AlignCenter);
        // Stretches, not an alignment flag, so the wrapped text gets the height it needs.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(text, 4);
        row->addStretch(1);
        l->addLayout(row);
        l->addSpacing(8);
        auto* select = ui_kit::makeButton(QStringLiteral("Select Zip File"), ui_kit::ButtonLook::filled, nullptr,
                                          ui_kit::Icon::zipFolder);
        select->setObjectName(QStringLiteral("selectZipFileButton"));
        // The pick task is not kept; its outcome is handled inside pickFile.
        connect(select, &QAbstractButton::clicked, this, [this] { pickFile(); });
        l->addWidget(select, 0, Qt::AlignHCenter);
        l->addStretch(2);
    }

    viewerHolder_ = new QWidget;
    viewerHolder_->setObjectName(QStringLiteral("incognitoViewerHolder"));
    auto* v = new QVBoxLayout(viewerHolder_);
    v->setContentsMargins(0, 0, 0, 0);

    body_->addView(loadingView_);
    body_->addView(emptyView_);
    body_->addView(viewerHolder_);

    // Lifecycle changes reach didChangeAppLifecycleState for as long as the page exists.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    // With no path and no run yet, the first rebuild shows the empty view with the actions hidden.
    rebuild();
}

Incognito::~Incognito()
{
    // Not awaited, and touches nothing of the page (a quit waits for it, see
    // incognito_folder.h).
    reader_->end();
}

void Incognito::showEvent(QShowEvent* event)
{
    PageFrame::showEvent(event);
    Route* route = Route::of(this);
    // watchedRoute_ makes later shows on the same route skip the connect, so one removal triggers
    // only one wipe.
    if (!route || route == watchedRoute_)
        return;
    watchedRoute_ = route;
    // However the route goes (back arrow, back action, any pop), the chat is wiped.
    connect(route, &Route::removed, this, [this] { _cleanupIncognitoFolder(); });
}

Observable<double>& Incognito::progress() { return import_->progress; }
Observable<QString>& Incognito::status() { return import_->status; }

// Loading wins over everything else; otherwise a remembered path means the viewer is showing.
Incognito::View Incognito::view() const
{
    if (_isLoading)
        return View::Loading;
    return _incognitoPath ? View::Viewer : View::Empty;
}

void Incognito::showProgress(double percent)
{
    // The optional from barValue goes to the ring unchanged, so an unknown fraction reaches it as
    // an empty value.
    ring_->setValue(library::ImportProgress::barValue(percent));
    percent_->setText(library::ImportProgress::percentText(percent));
}

void Incognito::rebuild()
{
    // A chat counts as open only once its path is set and no run is loading.
    const bool open = _incognitoPath.has_value() && !_isLoading;
    // The viewer is built once per opened chat and kept across later rebuilds;
    // wipeOnLifecycleChange clears it so the next chat gets a fresh one.
    if (open && !_chatViewerKey) {
        QPointer<Incognito> self(this);
        ChatViewer values;
        values.folderPath = *_incognitoPath;
        values.isTemporary = true;
        values.onError = [self](const QString& message) {
            if (self)
                self->_showError(message);
        };
        // Each switch flips the swapped flag and rebuilds, which only recolours the switch button
        // because the viewer already exists.
        values.onViewSwitched = [self] {
            if (!self)
                return;
            self->_isChatViewSwapped = !self->_isChatViewSwapped;
            self->rebuild();
        };
        auto* viewer = new ChatViewerState(std::move(values), viewerHolder_);
        viewer->setObjectName(QStringLiteral("incognitoChatViewer"));
        viewerHolder_->layout()->addWidget(viewer);
        _chatViewerKey = viewer;
    }
    for (QWidget* a : viewerActions_)
        a->setVisible(open);
    switchButton_->setColor(_isChatViewSwapped ? switchedColor : ui_kit::style::text);
    // Loading comes first, then the viewer for an open chat, and the empty view otherwise.
    body_->setCurrent(_isLoading ? loadingView_ : open ? viewerHolder_ : emptyView_);
}

QCoro::Task<> Incognito::_cleanupIncognitoFolder()
{
    auto wipe = reader_->wipe();
    co_await std::move(wipe);  // a failure leaves what it could not delete
}

// closing_ is set before anything is awaited, so a pick still running cannot open dialogs over a
// page that is leaving.
QCoro::Task<> Incognito::closeAfterWipe()
{
    StillShown shown(this);
    closing_ = true;
    reader_->close();
    auto wipe = _cleanupIncognitoFolder();
    co_await std::move(wipe);
    // The route is closed only if the page stayed shown while the wipe ran.
    if (!shown)
        co_return;
    Navigator::closeRouteOf(this);
}

void Incognito::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Only these three states wipe; any other state leaves the chat alone.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden
        || state == AppLifecycleState::detached)
        wipeOnLifecycleChange();
}

QCoro::Task<> Incognito::wipeOnLifecycleChange()
{
    StillShown shown(this);
    auto wipe = reader_->wipe();
    const bool removed = co_await std::move(wipe);
    // A wiped chat leaves the screen too: its messages stay private, and a viewer on a
    // folder that is gone could only fail. A run still going ends without showing it.
    if (!removed || !shown || closing_ || _isLoading || !_incognitoPath)
        co_return;
    _incognitoPath.reset();
    _isChatViewSwapped = false;
    if (_chatViewerKey) {
        // Hidden at once and deleted later, so nothing more is painted from the wiped folder while
        // the event loop finishes with it.
        _chatViewerKey->hide();
        _chatViewerKey->deleteLater();
        // Clearing the pointer lets rebuild build a new viewer for the next chat.
        _chatViewerKey.clear();
    }
    rebuild();
}

void Incognito::_showErrorDialog(const QString& message)
{
    if (isStillShown(this) && !closing_)
        pages::showPageErrorDialog(this, message);
}

void Incognito::_showUserFriendlyError(const QString& fileName)
{
    if (isStillShown(this) && !closing_)
        pages::showPageNotZipDialog(this, fileName);
}

void Incognito::_showError(const QString& message)
{
    if (!closing_)
        pages::showRedNotice(this, message, 3000);
}

void Incognito::_switchView()
{
    if (_chatViewerKey)
        _chatViewerKey->switchSenderReceiver();
}

QCoro::Task<> Incognito::pickFile()
{
    using End = library::IncognitoOutcome::End;
    StillShown shown(this);
    // The loading view is shown for the whole run, and the viewer actions are hidden.
    _isLoading = true;
    rebuild();

    // The callback lets the reader check whether the page is still shown while it runs.
    auto run = reader_->pickAndOpen(import_, [shown] { return bool(shown); });
    const library::IncognitoOutcome out = co_await std::move(run);
    switch (out.end) {
    // These ends return at once and leave _isLoading and the view exactly as they were.
    case End::overtaken:
    case End::gone:
        co_return;
    // An opened chat is remembered, and the rebuild then creates its viewer.
    case End::opened:
        _incognitoPath = out.folder;
        _isLoading = false;
        rebuild();
        co_return;
    default:
        break;
    }
    // Every other end returns to the empty view before its message is shown, so the dialog appears
    // over that view.
    _isLoading = false;
    rebuild();
    switch (out.end) {
    // A cancelled pick and a wiped run end silently, unlike the import page, which reports a
    // cancel.
    case End::cancelled:
    case End::wiped:
        break;
    // A refused archive gets the dialog that names the file.
    case End::refused:
        _showUserFriendlyError(out.fileName);
        break;
    case End::extractionFailed:
        _showErrorDialog(library::extractionFailedMessage(out.extraction));
        break;
    case End::noChatData:
        _showErrorDialog(QString::fromUtf16(library::kNoChatDataMessage));
        break;
    // Any other end falls back to the generic file-selection failure message.
    default:
        _showErrorDialog(QString::fromUtf16(library::kFileSelectionFailedMessage));
        break;
    }
}

} // namespace dovrin
