/*
 * Builds the chat screen's widgets and keeps them in step with the parts that hold its state: a
 * search strip on top, then a cross-fading stack of a loading page, the message list and an empty
 * page. The loader, search, audio and media parts all take this component as their host. The
 * loader's callbacks reset the search when the list is replaced and run afterLoad() once loading
 * finishes. rebuild() reads the parts' state and sets the strip's visibility, the hit counter, the
 * stack's page and the list's audio state; the parts reach it through the host's refresh(). The
 * first load waits for the first frame, a new folder or a side swap starts another, and one cached
 * backdrop pixmap feeds both this widget's paint and the stack's fades.
 */
#include "components/chat_viewer.h"

#include "components/chat_viewer/viewer_hooks.h"
#include "components/chat_viewer/viewer_widgets.h"
#include "framework/log.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dovrin {

using namespace chat_viewer;

namespace {


// Indices of the stack's pages; they must match the order in which buildUi() adds them.
enum Page { LoadingPage = 0, ListPage = 1, EmptyPage = 2 };

// An auto-raised strip button with an 18-pixel icon in the secondary colour, a tooltip and a
// pointing-hand cursor.
QToolButton* barButton(ui_kit::Icon icon, const QString& name, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIcon(ui_kit::icons::icon(icon, ui_kit::style::secondary, 18));
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The search strip's background: a translucent glass fill with a one-pixel shade line along its
// bottom edge.
class SearchStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui_kit::style::glass(225));
        p.fillRect(QRect(0, height() - 1, width(), 1), ui_kit::style::shade(20));
    }
};

} // namespace

// Members initialise in declaration order, and _itemScrollController and loader_ are declared
// before search_, so both already exist when search_ is handed them.
ChatViewerState::ChatViewerState(ChatViewer widget, QWidget* parent)
    : QWidget(parent)
    , widget_(std::move(widget))
    , loader_(*this)
    , search_(*this, loader_, _itemScrollController)
    , audio_(*this)
    , media_(*this)
{
    setObjectName(QStringLiteral("ChatViewer"));
    // A new list leaves the old hit indices pointing into different messages, so the search is
    // reset as soon as the list is replaced.
    loader_.onListReplaced = [this] { search_.reset(); };
    loader_.onFinished = [this] { afterLoad(); };
    // The widgets must exist before rebuild(), which uses searchBar_, counter_, body_ and list_
    // without null checks.
    buildUi();
    rebuild();
    // The guard turns null if the component is destroyed before the deferred call runs;
    // hasStarted() skips the load when setWidget() or a swap has already begun one.
    QPointer<ChatViewerState> self(this);
    runAfterFirstFrame(this, [self] {
        if (self && !self->loader_.hasStarted())
            self->startLoad();
    });
}

ChatViewerState::~ChatViewerState()
{
    // Loads are cancelled before the audio is released; the loader's callbacks capture this
    // component.
    loader_.cancelAll();
    audio_.release();
}

void ChatViewerState::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Search strip, left to right: the field, the hit counter, then previous, next and close
    // buttons; rebuild() decides whether the strip is shown.
    searchBar_ = new SearchStrip(this);
    searchBar_->setObjectName(QStringLiteral("chatSearchBar"));
    auto* bar = new QHBoxLayout(searchBar_);
    bar->setContentsMargins(16, 10, 12, 10);
    bar->setSpacing(6);
    auto* field = new QLineEdit(searchBar_);
    field->setObjectName(QStringLiteral("chatSearchField"));
    field->setPlaceholderText(QStringLiteral("Search chat..."));
    field->setClearButtonEnabled(false);
    field->addAction(ui_kit::icons::icon(ui_kit::Icon::search, ui_kit::style::faint, 16),
                                 QLineEdit::LeadingPosition);
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { background: %1; border: none; border-radius: 17px; padding: 7px 12px; color: %2; }")
                             .arg(ui_kit::style::css(ui_kit::style::page), ui_kit::style::css(ui_kit::style::text)));
    field->setMinimumHeight(34);
    // The search part takes over the field, so typing drives ViewerSearch and searchField() later
    // returns this same field.
    search_.attach(field);
    bar->addWidget(field, 1);
    // Starts empty; rebuild() fills it with position over total, such as 3/12, while there are
    // hits.
    counter_ = ui_kit::makeLabel(QString(), dovrinFont(13, QFont::Medium), ui_kit::style::muted, searchBar_);
    counter_->setObjectName(QStringLiteral("chatSearchCounter"));
    bar->addWidget(counter_);
    auto* previous = barButton(ui_kit::Icon::arrowUp, QStringLiteral("searchPrevious"), QStringLiteral("Previous"), searchBar_);
    auto* next = barButton(ui_kit::Icon::arrowDown, QStringLiteral("searchNext"), QStringLiteral("Next"), searchBar_);
    auto* close = barButton(ui_kit::Icon::close, QStringLiteral("searchClose"), QStringLiteral("Close"), searchBar_);
    connect(previous, &QToolButton::clicked, this, [this] { search_._prevSearchResult(); });
    connect(next, &QToolButton::clicked, this, [this] { search_._nextSearchResult(); });
    // Close runs the same toggle the host uses, so a click while the bar is visible hides it.
    connect(close, &QToolButton::clicked, this, &ChatViewerState::toggleSearchBar);
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(close);
    root->addWidget(searchBar_);

    // Pages are added in the order loading, list, empty, which the Page enum's values rely on.
    body_ = new CrossFadeStack(this);
    body_->setObjectName(QStringLiteral("chatViewerBody"));

    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("chatLoading"));
    auto* ll = new QVBoxLayout(loading);
    ll->addStretch();
    ll->addWidget(new ui_kit::ProgressSpinner(ui_kit::style::accent, 36, 3.6, loading), 0, Qt::AlignHCenter);
    ll->addSpacing(14);
    ll->addWidget(ui_kit::makeLabel(QStringLiteral("Loading chat messages..."), dovrinFont(14, QFont::Medium), ui_kit::style::accent,
                                    loading),
                  0, Qt::AlignHCenter);
    ll->addStretch();
    // The loading page fades in live and paints only its children; what lies behind it comes from
    // the setBehind() copy below.
    body_->addPage(loading, CrossFadeStack::FadeIn::Live, CrossFadeStack::Paints::ChildrenOnly);

    list_ = new ChatListView;
    // Clicks on list items come back through onActivate(); the scroll controller and the loader
    // both bind to this one list.
    list_->onActivate = [this](const model::HitObject& hit) { onActivate(hit); };
    _itemScrollController.attach(list_);
    loader_.attach(list_);
    // Each highlight query the search part publishes is handed to the list so it can mark matches.
    search_.highlight().subscribe([view = list_](const QString& q) { view->setHighlightQuery(q); }, list_);
    // A long chat's list costs a frame to paint: it fades in from one picture of it.
    body_->addPage(list_, CrossFadeStack::FadeIn::FromPicture);
    // The list page fades in from a picture of itself, so each scroll tells the stack that the
    // page's content has changed.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, body_, [this] { body_->pageChanged(list_); });

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("chatEmpty"));
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    el->addWidget(new ui_kit::IconView(ui_kit::Icon::chatBubbleOutline, ui_kit::style::emptyIcon, 80, empty), 0, Qt::AlignHCenter);
    el->addSpacing(16);
    el->addWidget(ui_kit::makeLabel(QStringLiteral("No chat data found"), dovrinFont(18, QFont::DemiBold),
                                    ui_kit::style::emptyTitle, empty),
                  0, Qt::AlignHCenter);
    el->addSpacing(6);
    el->addWidget(ui_kit::makeLabel(QStringLiteral("Go Back and import again"), dovrinFont(13), ui_kit::style::emptyHint,
                                    empty),
                  0, Qt::AlignHCenter);
    el->addStretch();
    body_->addPage(empty, CrossFadeStack::FadeIn::Live, CrossFadeStack::Paints::ChildrenOnly);

    root->addWidget(body_, 1);
    // What lies behind the body is this backdrop, opaque: the body's fades copy from it
    // rather than keep a picture of their own.
    body_->setBehind([this](QPainter& p, const QRect& dirty) {
        // dirty is in the body's coordinates; adding body_->pos() moves it into this widget's
        // backdrop, and multiplying by dpr selects device pixels. Example: dirty (0,0,50,20), body
        // at (0,54) and dpr 2 read the source rect (0,108,100,40).
        const QPixmap& pm = backdrop();
        const qreal dpr = pm.devicePixelRatio();
        const QPoint at = dirty.topLeft() + body_->pos();
        p.drawPixmap(QRectF(dirty), pm, QRectF(QPointF(at) * dpr, QSizeF(dirty.size()) * dpr));
    });
}

// Before buildUi() has made body_, the whole rect stands in as the body's area.
const QPixmap& ChatViewerState::backdrop()
{
    const qreal dpr = devicePixelRatioF();
    const QRect bodyRect = body_ ? body_->geometry() : rect();
    // Redrawn only when the device size or the body's place changed; otherwise the cached pixmap
    // is returned. Example: a 400x600 widget at ratio 1.5 needs a 600x900 pixmap.
    if (backdrop_.size() != size() * dpr || backdropBody_ != bodyRect) {
        backdrop_ = QPixmap(size() * dpr);
        backdrop_.setDevicePixelRatio(dpr);
        backdropBody_ = bodyRect;
        QPainter bp(&backdrop_);
        // The list paints the same backdrop over the body, so the two meet without a seam.
        bp.fillRect(rect(), ui_kit::style::chatTop);
        // The gradient covers only the body, so the strip above keeps the flat top colour.
        paintViewerBackdrop(bp, QRectF(bodyRect));
    }
    return backdrop_;
}

void ChatViewerState::paintEvent(QPaintEvent* event)
{
    // The backdrop is drawn once per size and then only copied, so what repaints over it
    // (the loading spinner, every frame) costs a copy of its own small area.
    const QPixmap& pm = backdrop();
    const qreal dpr = pm.devicePixelRatio();
    QPainter p(this);
    const QRect dirty = event->rect();
    // Example: a 36x36 dirty rect at (10,10) with ratio 2 copies the 72x72 source area at (20,20).
    p.drawPixmap(dirty.topLeft(), pm, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
}

ChatViewerState::Body ChatViewerState::body() const
{
    // Loading takes precedence; after it, a missing or empty message list both show the empty
    // page.
    if (isLoading())
        return Body::Loading;
    return messages() && !messages()->isEmpty() ? Body::List : Body::Empty;
}

void ChatViewerState::rebuild()
{
    searchBar_->setVisible(isSearchBarVisible());
    // The counter shows only while there are hits; the index is zero-based, so the first hit of 12
    // reads 1/12.
    counter_->setVisible(!searchResults().isEmpty());
    if (!searchResults().isEmpty())
        counter_->setText(QString::number(currentResultIndex() + 1) + u'/' + QString::number(searchResults().size()));
    switch (body()) {
    case Body::Loading: body_->setCurrentIndex(LoadingPage); break;
    case Body::List: body_->setCurrentIndex(ListPage); break;
    case Body::Empty: body_->setCurrentIndex(EmptyPage); break;
    }
    // The playing flag and path go to the list on every rebuild, so it can show the current audio
    // bubble as playing.
    list_->setAudioState(isPlaying(), currentAudioPath());
}

const std::vector<model::DateEntry>& ChatViewerState::dateIndex() const
{
    // A static empty vector gives a reference that stays valid while there is no list yet; the
    // same holds for the empty search index below.
    static const std::vector<model::DateEntry> none;
    return messages() ? messages()->dateIndex() : none;
}

const ChatViewerState::MessageList::SearchIndex& ChatViewerState::searchIndex() const
{
    static const model::MessageList::SearchIndex none;
    return messages() ? messages()->searchIndex() : none;
}

void ChatViewerState::setWidget(ChatViewer widget)
{
    // Compared before the move, because widget_ is overwritten next; new callbacks and flags are
    // kept even when the folder is the same and nothing reloads.
    const bool newFolder = widget.folderPath != widget_.folderPath;
    widget_ = std::move(widget);
    if (!newFolder)
        return;
    audio_.stopForNewChat();
    // A new chat always opens with the sides unswapped.
    _isSwitched = false;
    datePickerPending_ = false;  // it was asked for the old chat
    rebuild();
    startLoad();
}

// The swap flag goes to the loader with the folder, so the list is built with the sides as
// currently chosen.
void ChatViewerState::startLoad() { loader_.start(widget_.folderPath, _isSwitched); }

void ChatViewerState::afterLoad()
{
    search_.afterLoad();
    if (datePickerPending_) {
        // The flag is cleared before the sheet opens, so showDatePicker() sees a finished load and
        // does not queue itself again; a context widget destroyed meanwhile leaves a null
        // QPointer, and this component is used instead.
        datePickerPending_ = false;
        showDatePicker(datePickerContext_ ? datePickerContext_.data() : this);
    }
}

void ChatViewerState::showError(const QString& text)
{
    // The text is logged redacted, then passed to the host's callback if one was given; without a
    // callback the error is only logged.
    qCInfo(lcViewer).noquote() << "shown as an error:" << log::redacted(text);
    if (widget_.onError)
        widget_.onError(text);
}

// --- commands ------------------------------------------------------------------------

void ChatViewerState::toggleSearchBar() { search_.toggleBar(); }

void ChatViewerState::showDatePicker(QWidget* context)
{
    if (isLoading()) {
        // The sheet lists every day of the chat: it opens once the list is complete.
        datePickerPending_ = true;
        // Only the latest request is kept: a second call during the load replaces the context of
        // the first.
        datePickerContext_ = context;
        return;
    }
    // An empty date index, an unset sheet factory or a null sheet each make the call return
    // without showing anything.
    if (dateIndex().empty())
        return;
    const auto& create = viewerHooks().createDatePickerSheet;
    if (!create)
        return;
    QPointer<ChatViewerState> self(this);
    // The pick checks the guard before jumping, so a date chosen after the component is gone does
    // nothing.
    QWidget* sheet = create(dateIndex(), [self](int index) {
        if (self)
            self->_itemScrollController.jumpTo(index, 0.05);
    });
    if (!sheet)
        return;
    DialogOptions options = ui_kit::dialogOptions(QStringLiteral("datePicker"), QString(), QSize(460, 560));
    options.insets = QMargins(40, 40, 40, 40);
    // The dialog's result is ignored; the jump happens in the sheet's own callback.
    showDialog(context ? context : this, sheet, options, [](const QVariant&) {});
}

void ChatViewerState::openMediaLibrary(QWidget* context)
{
    // With no extracted files, a four-second warning notice is shown instead of an empty library.
    if (extractedFiles().isEmpty()) {
        NoticeOptions n;
        n.text = QStringLiteral("No media found in this chat.");
        n.background = ui_kit::style::warning;
        n.foreground = Qt::white;
        n.durationMs = 4000;
        Notices::show(this, n);
        return;
    }
    const auto& create = viewerHooks().createMediaLibrary;
    if (!create)
        return;
    // The library gets the extracted file list and the folder path; an unset factory or a null
    // widget ends the call quietly.
    QWidget* library = create(extractedFiles(), widget_.folderPath);
    if (!library)
        return;
    DialogOptions options = ui_kit::dialogOptions(QStringLiteral("mediaLibrary"), QString(), QSize(780, 600));
    options.insets = QMargins(40, 40, 40, 40);
    showDialog(context ? context : this, library, options, [](const QVariant&) {});
}

void ChatViewerState::switchSenderReceiver()
{
    // Two flips bring back the original sides; every flip reloads the whole list for the current
    // folder.
    _isSwitched = !_isSwitched;
    rebuild();
    startLoad();
    // The host hears of the swap at once; the reload that moves the bubbles follows.
    if (widget_.onViewSwitched)
        widget_.onViewSwitched();
}

// --- attachment actions --------------------------------------------------------------

void ChatViewerState::onActivate(const model::HitObject& hit)
{
    // Each hit kind maps to one action; the tasks returned by the media and audio calls are not
    // awaited here.
    switch (hit.kind) {
    case model::HitKind::Link: media_._launchUrl(hit.url); break;
    case model::HitKind::Location: model::_openInMaps(hit.url); break;
    case model::HitKind::Image: media_.openImage(hit.path); break;
    case model::HitKind::Video: {
        auto task = media_._playVideo(hit.path);
        Q_UNUSED(task);
        break;
    }
    case model::HitKind::AudioButton:
        // An audio hit marked busy does nothing.
        if (!hit.busy) {
            auto task = audio_._playAudio(hit.path);
            Q_UNUSED(task);
        }
        break;
    case model::HitKind::Pdf: {
        auto task = media_._openPdfViewer(hit.path);
        Q_UNUSED(task);
        break;
    }
    case model::HitKind::Archive: {
        auto task = media_._downloadArchive(hit.path, hit.fileName);
        Q_UNUSED(task);
        break;
    }
    // Time and None hits have no action.
    case model::HitKind::Time:
    case model::HitKind::None: break;
    }
}

} // namespace dovrin
