#include "components/chat_viewer.h"

#include "components/chat_viewer/viewer_hooks.h"
#include "components/chat_viewer/viewer_widgets.h"
#include "framework/app_engine.h"
#include "framework/awaited.h"
#include "framework/log.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "model/attachment_files.h"
#include "model/chat_reader.h"
#include "platform/plugins.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "utils/theme.h"
#include "utils/url_opener.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QThread>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace dovrin {

using namespace chat_viewer;
using message_list::BuildInput;
using message_list::BuildSink;

namespace {

const QColor successGreen = QColor::fromRgba(0xFF4CAF50);
const QColor warningOrange = QColor::fromRgba(0xFFFF9800);
const QColor stopRed = QColor::fromRgba(0xFFF44336);
const QColor greyText = QColor::fromRgba(0xFF6B7280);

enum Page { LoadingPage = 0, ListPage = 1, EmptyPage = 2 };

// Chats with fewer searchable messages are scanned on the UI thread, at once.
constexpr std::size_t inlineScanEntries = 10000;

QPointer<ChatViewerState>& audioOwner()
{
    static QPointer<ChatViewerState> owner;
    return owner;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// At most `lines` lines of `width`, the last one cut with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, double width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    int consumed = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        consumed = line.textStart() + line.textLength();
        if (i == lines - 1 && consumed < text.size())
            out << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        else
            out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out.join(u'\n');
}

// The progress card shown while an archive is copied.
QWidget* downloadProgressCard(const QString& fileName, const QString& folder)
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("archiveDownloadProgress"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#archiveDownloadProgress { background: white; border-radius: 14px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    auto* spinner = new ProgressSpinner(accentColor, 32, 3.2, card);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* title = makeLabel(QStringLiteral("Downloading ") + fileName + QStringLiteral("..."),
                            dovrinFont(14, QFont::DemiBold), textColor, card);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    const QFont small = dovrinFont(12);
    auto* where = makeLabel(elideToLines(QStringLiteral("Saving to: ") + folder, small, 250, 2), small,
                            QColor::fromRgba(0xFF9E9E9E), card);
    where->setAlignment(Qt::AlignCenter);
    where->setMaximumWidth(250);
    where->setObjectName(QStringLiteral("savingTo"));
    layout->addWidget(where, 0, Qt::AlignHCenter);
    return card;
}

QFuture<std::optional<QString>> chooseFolder(platform::FileDialogs* dialogs, const QString& title)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    dialogs->chooseFolder(title, [promise](std::optional<QString> folder) {
        promise->addResult(std::move(folder));
        promise->finish();
    });
    return future;
}

QToolButton* barButton(Icon icon, const QString& name, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIcon(icons::icon(icon, QColor::fromRgba(0xFF4B5563), 18));
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

class SearchStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 225));
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 20));
    }
};

} // namespace

ChatViewerState::ChatViewerState(ChatViewer widget, QWidget* parent) : QWidget(parent), widget_(std::move(widget))
{
    setObjectName(QStringLiteral("ChatViewer"));
    _audioPlayer = AppEngine::plugin<platform::AudioPlayer>();
    buildUi();
    rebuild();
    QPointer<ChatViewerState> self(this);
    runAfterFirstFrame(this, [self] {
        if (self && !self->loadStarted_)
            self->startLoad();
    });
}

ChatViewerState::~ChatViewerState()
{
    loads_.cancelAll();
    hideAudioNotice();
    if (ownsAudio()) {
        _audioPlayer->setOnComplete({});
        _audioPlayer->setOnError({});
        _audioPlayer->stop();
        _audioPlayer->release();
        audioOwner() = nullptr;
    }
}

void ChatViewerState::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    searchBar_ = new SearchStrip(this);
    searchBar_->setObjectName(QStringLiteral("chatSearchBar"));
    auto* bar = new QHBoxLayout(searchBar_);
    bar->setContentsMargins(16, 10, 12, 10);
    bar->setSpacing(6);
    _searchController = new QLineEdit(searchBar_);
    _searchController->setObjectName(QStringLiteral("chatSearchField"));
    _searchController->setPlaceholderText(QStringLiteral("Search chat..."));
    _searchController->setClearButtonEnabled(false);
    _searchController->addAction(icons::icon(Icon::search, QColor::fromRgba(0xFF9CA3AF), 16),
                                 QLineEdit::LeadingPosition);
    _searchController->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #F3F4F6; border: none; border-radius: 17px; padding: 7px 12px; color: #111827; }"));
    _searchController->setMinimumHeight(34);
    connect(_searchController, &QLineEdit::textChanged, this, &ChatViewerState::_onSearchChanged);
    bar->addWidget(_searchController, 1);
    counter_ = makeLabel(QString(), dovrinFont(13, QFont::Medium), greyText, searchBar_);
    counter_->setObjectName(QStringLiteral("chatSearchCounter"));
    bar->addWidget(counter_);
    auto* previous = barButton(Icon::arrowUp, QStringLiteral("searchPrevious"), QStringLiteral("Previous"), searchBar_);
    auto* next = barButton(Icon::arrowDown, QStringLiteral("searchNext"), QStringLiteral("Next"), searchBar_);
    auto* close = barButton(Icon::close, QStringLiteral("searchClose"), QStringLiteral("Close"), searchBar_);
    connect(previous, &QToolButton::clicked, this, &ChatViewerState::_prevSearchResult);
    connect(next, &QToolButton::clicked, this, &ChatViewerState::_nextSearchResult);
    connect(close, &QToolButton::clicked, this, &ChatViewerState::toggleSearchBar);
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(close);
    root->addWidget(searchBar_);

    body_ = new CrossFadeStack(this);
    body_->setObjectName(QStringLiteral("chatViewerBody"));

    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("chatLoading"));
    auto* ll = new QVBoxLayout(loading);
    ll->addStretch();
    ll->addWidget(new ProgressSpinner(accentColor, 36, 3.6, loading), 0, Qt::AlignHCenter);
    ll->addSpacing(14);
    ll->addWidget(makeLabel(QStringLiteral("Loading chat messages..."), dovrinFont(14, QFont::Medium), accentColor,
                            loading),
                  0, Qt::AlignHCenter);
    ll->addStretch();
    body_->addPage(loading);

    list_ = new ChatListView;
    list_->onActivate = [this](const HitObject& hit) { onActivate(hit); };
    _itemScrollController.attach(list_);
    _highlightQuery.subscribe([view = list_](const QString& q) { view->setHighlightQuery(q); }, list_);
    // A long chat's list costs a frame to paint: it fades in from one picture of it.
    body_->addPage(list_, CrossFadeStack::FadeIn::FromPicture);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, body_, [this] { body_->pageChanged(list_); });

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("chatEmpty"));
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    el->addWidget(new IconView(Icon::chatBubbleOutline, QColor::fromRgba(0xFFBDBDBD), 80, empty), 0, Qt::AlignHCenter);
    el->addSpacing(16);
    el->addWidget(makeLabel(QStringLiteral("No chat data found"), dovrinFont(18, QFont::DemiBold),
                            QColor::fromRgba(0xFF616161), empty),
                  0, Qt::AlignHCenter);
    el->addSpacing(6);
    el->addWidget(makeLabel(QStringLiteral("Go Back and import again"), dovrinFont(13), QColor::fromRgba(0xFF9E9E9E),
                            empty),
                  0, Qt::AlignHCenter);
    el->addStretch();
    body_->addPage(empty);

    root->addWidget(body_, 1);
}

void ChatViewerState::paintEvent(QPaintEvent* event)
{
    // The backdrop is drawn once per size and then only copied, so what repaints over it
    // (the loading spinner, every frame) costs a copy of its own small area.
    const qreal dpr = devicePixelRatioF();
    const QRect bodyRect = body_ ? body_->geometry() : rect();
    if (backdrop_.size() != size() * dpr || backdropBody_ != bodyRect) {
        backdrop_ = QPixmap(size() * dpr);
        backdrop_.setDevicePixelRatio(dpr);
        backdropBody_ = bodyRect;
        QPainter bp(&backdrop_);
        // The list paints the same backdrop over the body, so the two meet without a seam.
        bp.fillRect(rect(), QColor::fromRgba(0xFFF7F7F9));
        paintViewerBackdrop(bp, QRectF(bodyRect));
    }
    QPainter p(this);
    const QRect dirty = event->rect();
    p.drawPixmap(dirty.topLeft(), backdrop_, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
}

ChatViewerState::Body ChatViewerState::body() const
{
    if (_isLoading)
        return Body::Loading;
    return _messages && !_messages->isEmpty() ? Body::List : Body::Empty;
}

void ChatViewerState::rebuild()
{
    searchBar_->setVisible(_isSearchBarVisible);
    counter_->setVisible(!_searchResults.isEmpty());
    if (!_searchResults.isEmpty())
        counter_->setText(QString::number(_currentResultIndex + 1) + u'/' + QString::number(_searchResults.size()));
    switch (body()) {
    case Body::Loading: body_->setCurrentIndex(LoadingPage); break;
    case Body::List: body_->setCurrentIndex(ListPage); break;
    case Body::Empty: body_->setCurrentIndex(EmptyPage); break;
    }
    list_->setAudioState(_isPlaying, _currentAudioPath);
}

const std::vector<message_list::DateEntry>& ChatViewerState::dateIndex() const
{
    static const std::vector<message_list::DateEntry> none;
    return _messages ? _messages->dateIndex() : none;
}

const ChatViewerState::MessageList::SearchIndex& ChatViewerState::searchIndex() const
{
    static const MessageList::SearchIndex none;
    return _messages ? _messages->searchIndex() : none;
}

void ChatViewerState::setWidget(ChatViewer widget)
{
    const bool newFolder = widget.folderPath != widget_.folderPath;
    widget_ = std::move(widget);
    if (!newFolder)
        return;
    if (ownsAudio())
        _audioPlayer->stop();
    hideAudioNotice();
    _isPlaying = false;
    _currentAudioPath.reset();
    _isSwitched = false;
    datePickerPending_ = false;  // it was asked for the old chat
    rebuild();
    startLoad();
}

void ChatViewerState::startLoad()
{
    loadStarted_ = true;
    auto task = _loadChatFromFolder();
    Q_UNUSED(task);
}

QCoro::Task<> ChatViewerState::_loadChatFromFolder()
{
    QPointer<ChatViewerState> self(this);
    // A newer load (another folder, a swap) makes this one stop without a trace.
    const message_list::LoadTicket ticket = loads_.begin();
    auto current = [&] { return self && ticket.isCurrent(); };
    _isLoading = true;
    rebuild();
    const QString folder = widget_.folderPath;
    try {
        QFuture<chat_log::LoadResult> reading = chat_log::loadInBackground(folder);
        chat_log::LoadResult result = co_await reading;
        // The builder is left holding the only copy of the entries, so it can hand them to
        // a worker to free when it is done with them.
        reading = QFuture<chat_log::LoadResult>();
        if (!current())
            co_return;
        if (result.success) {
            BuildInput input;
            input.folderPath = folder;
            input.entries = std::move(result.chatLines);
            input.extractedFiles = result.extractedFiles;
            input.isSwitched = _isSwitched;
            BuildSink sink;
            sink.context = QPointer<const QObject>(this);
            sink.onStart = [this](const std::shared_ptr<const MessageList>& list) {
                _messages = list;
                _extractedFiles = list->extractedFiles();
                _localUser = list->localUser();
                _lastDateLabel.reset();
                resetSearch();
                list_->setList(list);
                rebuild();
            };
            sink.onChunk = [this](const std::shared_ptr<const MessageList>& list, int, int) {
                _messages = list;
                // The chunk's texts are measured now, while the list still holds them as built.
                list_->itemsAppended();
                if (!list->dateIndex().empty())
                    _lastDateLabel = list->dateIndex().back().date;
                rebuild();
            };
            QCoro::Task<bool> building =
                message_list::_buildChatItemsInChunks(std::move(input), std::move(sink), ticket);
            const bool built = co_await building;
            if (!built || !current())
                co_return;
            // The list is shown as a whole: its last texts may still be measured aside.
            if (!list_->isMeasured()) {
                SignalWait measured;
                measured.on(list_, &ChatListView::measured);
                co_await measured;
                if (!current())
                    co_return;
            }
        } else {
            _showError(result.error.isEmpty() ? QStringLiteral("Unknown error") : result.error);
            if (!current())
                co_return;
            // A failed load shows nothing of an earlier chat: its indexes and its search go
            // with its list.
            _messages = std::make_shared<const MessageList>();
            _extractedFiles.clear();
            _localUser.clear();
            _lastDateLabel.reset();
            resetSearch();
            list_->setList(_messages);
            rebuild();
        }
    } catch (const std::exception& e) {
        if (!current())
            co_return;
        _showError(QStringLiteral("Error loading chat: ") + errorText(e));
    }
    if (!current())
        co_return;
    _isLoading = false;
    rebuild();
    afterLoad();
}

void ChatViewerState::afterLoad()
{
    if (!_searchController->text().isEmpty())
        _onSearchChanged(_searchController->text());
    if (datePickerPending_) {
        datePickerPending_ = false;
        showDatePicker(datePickerContext_ ? datePickerContext_.data() : this);
    }
}

void ChatViewerState::_showError(const QString& text)
{
    qCInfo(lcViewer).noquote() << "shown as an error:" << log::redacted(text);
    if (widget_.onError)
        widget_.onError(text);
}

void ChatViewerState::_showSuccess(const QString& text)
{
    NoticeOptions n;
    n.text = text;
    n.background = successGreen;
    n.foreground = Qt::white;
    n.durationMs = 3000;
    Notices::show(this, n);
}

// --- search --------------------------------------------------------------------------

void ChatViewerState::_onSearchChanged(const QString& text)
{
    _highlightQuery.set(chat_log::trimmed(text).toString());
    // Every change overtakes the scan of the previous text.
    const quint64 generation = nextSearch();
    if (text.isEmpty()) {
        searchRunning_ = false;
        _searchResults.clear();
        _currentResultIndex = 0;
        rebuild();
        return;
    }
    searchRunning_ = true;
    if (_isLoading) {
        // Hits of a part of the chat would be wrong once the rest arrives: the scan waits
        // for the whole list (afterLoad).
        _searchResults.clear();
        _currentResultIndex = 0;
        rebuild();
        return;
    }
    auto task = runSearch(text, generation);
    Q_UNUSED(task);
}

QCoro::Task<> ChatViewerState::runSearch(QString text, quint64 generation)
{
    QPointer<ChatViewerState> self(this);
    const std::shared_ptr<const MessageList> list = _messages;
    // Hits follow the query as typed; the highlight follows it trimmed.
    const QString lower = text.toLower();
    QList<int> hits;
    const std::size_t entries = list ? list->searchIndex().size() : 0;
    if (entries > 0 && entries < inlineScanEntries) {
        // Less than a millisecond of work: not worth a trip to a worker.
        hits = list->findHitsIn(lower, 0, entries);
    } else if (entries > 0) {
        // The finished list does not change any more: it is scanned in parts side by side,
        // and a text that holds the earlier query is only looked for where that one was.
        const bool narrowing =
            lastScan_.list == list && !lastScan_.lowerQuery.isEmpty() && lower.contains(lastScan_.lowerQuery);
        const QList<int> earlier = narrowing ? lastScan_.hits : QList<int>();
        const std::size_t work = narrowing ? std::size_t(earlier.size()) : entries;
        const std::size_t parts = work < 50000 ? 1 : std::size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
        const std::stop_token stop = searchStop_.get_token();
        std::vector<QFuture<QList<int>>> scans;
        for (std::size_t k = 0; k < parts; ++k) {
            const std::size_t first = work * k / parts;
            const std::size_t end = work * (k + 1) / parts;
            if (narrowing)
                scans.push_back(QtConcurrent::run([list, lower, earlier, first, end, stop] {
                    return list->findHitsAmong(lower, std::span<const int>(earlier.constData() + first, end - first),
                                               stop);
                }));
            else
                scans.push_back(QtConcurrent::run([list, lower, first, end, stop] {
                    return list->findHitsIn(lower, first, end, stop);
                }));
        }
        for (auto& scan : scans) {
            const QList<int> part = co_await scan;
            hits += part;
        }
    }
    if (!self || generation != searchGeneration_)
        co_return;
    lastScan_ = LastScan{list, lower, hits};
    searchRunning_ = false;
    _searchResults = std::move(hits);
    _currentResultIndex = 0;
    rebuild();
    if (!_searchResults.isEmpty())
        _jumpToSearchResult();
}

quint64 ChatViewerState::nextSearch()
{
    // A scan that is overtaken stops, and leaves the workers to the one that follows.
    searchStop_.request_stop();
    searchStop_ = std::stop_source();
    return ++searchGeneration_;
}

void ChatViewerState::resetSearch()
{
    nextSearch();
    searchRunning_ = false;
    _searchResults.clear();
    _currentResultIndex = 0;
    _isSearchBarVisible = false;
    _searchController->clear();
    _highlightQuery.set(QString());
    lastScan_ = {};
}

void ChatViewerState::_nextSearchResult()
{
    if (_searchResults.isEmpty())
        return;
    _currentResultIndex = (_currentResultIndex + 1) % int(_searchResults.size());
    rebuild();
    _jumpToSearchResult();
}

void ChatViewerState::_prevSearchResult()
{
    if (_searchResults.isEmpty())
        return;
    const int n = int(_searchResults.size());
    _currentResultIndex = (_currentResultIndex - 1 + n) % n;
    rebuild();
    _jumpToSearchResult();
}

void ChatViewerState::_jumpToSearchResult()
{
    if (_searchResults.isEmpty())
        return;
    _itemScrollController.jumpTo(_searchResults[_currentResultIndex], 0.2);
}

// --- commands ------------------------------------------------------------------------

void ChatViewerState::toggleSearchBar()
{
    _isSearchBarVisible = !_isSearchBarVisible;
    if (!_isSearchBarVisible) {
        nextSearch();
        searchRunning_ = false;
        _searchController->clear();
        _searchResults.clear();
        _currentResultIndex = 0;
        _highlightQuery.set(QString());
    }
    rebuild();
    if (_isSearchBarVisible)
        _searchController->setFocus(Qt::ShortcutFocusReason);
}

void ChatViewerState::showDatePicker(QWidget* context)
{
    if (_isLoading) {
        // The sheet lists every day of the chat: it opens once the list is complete.
        datePickerPending_ = true;
        datePickerContext_ = context;
        return;
    }
    if (dateIndex().empty())
        return;
    const auto& create = viewerHooks().createDatePickerSheet;
    if (!create)
        return;
    QPointer<ChatViewerState> self(this);
    QWidget* sheet = create(dateIndex(), [self](int index) {
        if (self)
            self->_itemScrollController.jumpTo(index, 0.05);
    });
    if (!sheet)
        return;
    DialogOptions options;
    options.insets = QMargins(40, 40, 40, 40);
    options.maxSize = QSize(460, 560);
    options.name = QStringLiteral("datePicker");
    showDialog(context ? context : this, sheet, options, [](const QVariant&) {});
}

void ChatViewerState::openMediaLibrary(QWidget* context)
{
    if (_extractedFiles.isEmpty()) {
        NoticeOptions n;
        n.text = QStringLiteral("No media found in this chat.");
        n.background = warningOrange;
        n.foreground = Qt::white;
        n.durationMs = 4000;
        Notices::show(this, n);
        return;
    }
    const auto& create = viewerHooks().createMediaLibrary;
    if (!create)
        return;
    QWidget* library = create(_extractedFiles, widget_.folderPath);
    if (!library)
        return;
    DialogOptions options;
    options.insets = QMargins(40, 40, 40, 40);
    options.maxSize = QSize(780, 600);
    options.name = QStringLiteral("mediaLibrary");
    showDialog(context ? context : this, library, options, [](const QVariant&) {});
}

void ChatViewerState::switchSenderReceiver()
{
    _isSwitched = !_isSwitched;
    rebuild();
    startLoad();
    // The host hears of the swap at once; the reload that moves the bubbles follows.
    if (widget_.onViewSwitched)
        widget_.onViewSwitched();
}

// --- attachment actions --------------------------------------------------------------

void ChatViewerState::onActivate(const HitObject& hit)
{
    switch (hit.kind) {
    case HitKind::Link: _launchUrl(hit.url); break;
    case HitKind::Location: location::_openInMaps(hit.url); break;
    case HitKind::Image: openImage(hit.path); break;
    case HitKind::Video: {
        auto task = _playVideo(hit.path);
        Q_UNUSED(task);
        break;
    }
    case HitKind::AudioButton:
        if (!hit.busy) {
            auto task = _playAudio(hit.path);
            Q_UNUSED(task);
        }
        break;
    case HitKind::Pdf: {
        auto task = _openPdfViewer(hit.path);
        Q_UNUSED(task);
        break;
    }
    case HitKind::Archive: {
        auto task = _downloadArchive(hit.path, hit.fileName);
        Q_UNUSED(task);
        break;
    }
    case HitKind::Time:
    case HitKind::None: break;
    }
}

void ChatViewerState::_launchUrl(const QString& url)
{
    try {
        if (!openWithUrlOpener(QUrl(url), UrlCheck::AskFirst))
            _showError(QStringLiteral("Cannot open URL: ") + url);
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Error opening URL: ") + errorText(e));
    }
}

void ChatViewerState::openImage(const QString& path)
{
    try {
        if (const auto& open = viewerHooks().openImage)
            open(this, path);
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Cannot open image: ") + errorText(e));
    }
}

bool ChatViewerState::ownsAudio() const { return _audioPlayer && audioOwner() == this; }

void ChatViewerState::claimAudio()
{
    QPointer<ChatViewerState>& owner = audioOwner();
    if (owner && owner != this)
        owner->setAudioIdle();  // its file stops with the player
    owner = this;
    QPointer<ChatViewerState> self(this);
    _audioPlayer->setOnComplete([self] {
        if (self && self->ownsAudio())
            self->onAudioCompleted();
    });
    _audioPlayer->setOnError([self](const QString& error) {
        if (self && self->ownsAudio())
            self->onAudioFailed(error);
    });
}

void ChatViewerState::setAudioIdle()
{
    _isPlaying = false;
    _currentAudioPath.reset();
    rebuild();
}

void ChatViewerState::onAudioCompleted()
{
    if (!isStillShown(this))
        return;
    Notices::hideCurrent(this);
    setAudioIdle();
}

void ChatViewerState::onAudioFailed(const QString& error)
{
    hideAudioNotice();
    setAudioIdle();
    _showError(QStringLiteral("Cannot play audio: ") + error);
}

void ChatViewerState::hideAudioNotice()
{
    if (audioNotice_ && Notices::current(this) && audioNotice_->parentWidget() == Notices::current(this))
        Notices::hideCurrent(this);
    audioNotice_ = nullptr;
}

void ChatViewerState::showPlayingNotice()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("audioPlayingNotice"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new IconView(Icon::volumeOn, Qt::white, 18, content));
    row->addWidget(makeLabel(QStringLiteral("Playing audio..."), dovrinFont(14), Qt::white, content), 1);
    auto* stop = new QPushButton(QStringLiteral("STOP"), content);
    stop->setObjectName(QStringLiteral("audioStop"));
    stop->setIcon(icons::icon(Icon::stop, Qt::white, 16));
    stop->setFlat(true);
    stop->setCursor(Qt::PointingHandCursor);
    stop->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: 600; border: none; padding: 2px 6px; }"));
    QPointer<ChatViewerState> self(this);
    connect(stop, &QPushButton::clicked, content, [self] {
        if (!self)
            return;
        Notices::hideCurrent(self);
        self->audioNotice_ = nullptr;
        auto task = self->_stopAudio();
        Q_UNUSED(task);
    });
    row->addWidget(stop);
    NoticeOptions n;
    n.text = QStringLiteral("Playing audio...");
    n.content = content;
    n.background = accentColor;
    n.foreground = Qt::white;
    n.durationMs = 600 * 1000;
    Notices::show(this, n);
    audioNotice_ = content;
}

QCoro::Task<bool> ChatViewerState::fileIsThere(QString path, QString missingText)
{
    QPointer<ChatViewerState> self(this);
    auto checking = QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
    const bool exists = co_await checking;
    if (!self)
        co_return false;
    if (!exists) {
        _showError(missingText);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ChatViewerState::_playAudio(QString path)
{
    if (!co_await fileIsThere(path, QStringLiteral("Audio file not found")))
        co_return;
    try {
        if (!_audioPlayer)
            throw std::runtime_error("no audio player is available");
        claimAudio();
        _audioPlayer->stop();
        _isPlaying = true;
        _currentAudioPath = path;
        rebuild();
        if (!_audioPlayer->play(path))
            throw std::runtime_error("the file cannot be played");
        showPlayingNotice();
    } catch (const std::exception& e) {
        setAudioIdle();
        _showError(QStringLiteral("Cannot play audio: ") + errorText(e));
    }
}

QCoro::Task<> ChatViewerState::_stopAudio()
{
    try {
        if (ownsAudio())
            _audioPlayer->stop();
        if (!isStillShown(this))
            co_return;
        setAudioIdle();
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new IconView(Icon::stop, Qt::white, 18, content));
        row->addWidget(makeLabel(QStringLiteral("Audio stopped"), dovrinFont(14), Qt::white, content), 1);
        NoticeOptions n;
        n.text = QStringLiteral("Audio stopped");
        n.content = content;
        n.background = stopRed;
        n.foreground = Qt::white;
        n.durationMs = 1000;
        Notices::show(this, n);
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Cannot stop audio: ") + errorText(e));
    }
}

QCoro::Task<> ChatViewerState::_playVideo(QString path)
{
    if (!co_await fileIsThere(path, QStringLiteral("Video file not found")))
        co_return;
    try {
        if (const auto& open = viewerHooks().openVideo)
            open(this, path);
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Cannot open video: ") + errorText(e));
    }
}

QCoro::Task<> ChatViewerState::_openPdfViewer(QString path)
{
    QPointer<ChatViewerState> self(this);
    try {
        auto searching = QtConcurrent::run(&findPdfCandidate, path);
        const std::optional<QString> candidate = co_await searching;
        if (!self)
            co_return;
        if (!candidate) {
            _showError(QStringLiteral("PDF file not found at: ") + path);
            co_return;
        }
        if (const auto& open = viewerHooks().openPdf)
            open(this, *candidate);
    } catch (const std::exception& e) {
        if (self)
            _showError(QStringLiteral("Cannot open PDF: ") + errorText(e));
    }
}

QCoro::Task<> ChatViewerState::_downloadArchive(QString path, QString fileName)
{
    QPointer<ChatViewerState> self(this);
    auto* dialogs = AppEngine::plugin<platform::FileDialogs>();
    if (!dialogs) {
        _showError(QStringLiteral("Download failed: no folder chooser is available"));
        co_return;
    }
    QFuture<std::optional<QString>> choosing =
        chooseFolder(dialogs, QStringLiteral("Choose download location for ") + fileName);
    const std::optional<QString> folder = co_await choosing;
    if (!self || !folder || folder->isEmpty())
        co_return;

    DialogOptions options;
    options.barrierDismissible = false;
    options.name = QStringLiteral("archiveDownload");
    QPointer<Route> progress = showDialog(this, downloadProgressCard(fileName, *folder), options, [](const QVariant&) {});
    if (progress)
        progress->setCanPop([] { return false; });
    auto closeProgress = [&progress] {
        if (progress)
            progress->close();
    };
    try {
        auto copying = QtConcurrent::run(&copyArchiveTo, path, *folder, fileName);
        const ArchiveCopy result = co_await copying;
        closeProgress();
        if (!self)
            co_return;
        if (!result.ok) {
            _showError(QStringLiteral("Download failed: ") + result.error);
            co_return;
        }
        _showSuccess(QStringLiteral("File downloaded successfully!\n\nFile: ") + QFileInfo(result.target).fileName()
                     + QStringLiteral("\nLocation: ") + *folder);
    } catch (const std::exception& e) {
        closeProgress();
        if (self)
            _showError(QStringLiteral("Download failed: ") + errorText(e));
    }
}

} // namespace dovrin
