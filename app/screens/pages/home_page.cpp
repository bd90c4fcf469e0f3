/*
 * The home page loads the chat index from the documents folder and shows one of three pages in a
 * cross-fade stack: a spinner, an empty welcome screen, or a list of chat tiles with the newest
 * first. Its app-bar buttons open the about page, push named pages, or reload the index. A tap on
 * a tile opens a ChatPreview; a long press asks before deleting, and the deletion goes by position
 * and also carries the expected entry. Once shown, the page's route refuses every pop and treats
 * it as a back request, and two back requests within 2000 ms close the window. Each coroutine
 * holds a QPointer to the page and stops if the page is gone.
 */
#include "screens/pages/home_page.h"

#include "components/chat_viewer/viewer_widgets.h"
#include "components/glass_container.h"
#include "framework/app_engine.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/route_observer.h"
#include "framework/still_shown.h"
#include "library/chat_library.h"
#include "screens/home/macos_welcome_state.h"
#include "screens/pages/about_page.h"
#include "screens/pages/chat_preview_page.h"
#include "screens/pages/page_chrome.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"

#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace dovrin {

namespace {

// These values must follow the order in which the constructor adds the pages to states_: loading,
// then empty, then list, which is 0, 1 and 2.
enum StatePage { loadingPage, emptyPage, listPage };

// The whole tile reacts: a left click released over it is a tap; a press held for
// longPressMs (or a context-menu request) is a long press, and no tap follows it.
class PressArea : public QWidget {
public:
    static constexpr int longPressMs = 500;

    // The timer fires once, longPressMs after a left press, unless a release, a move outside the
    // area or a context-menu request stops it first.
    PressArea(std::function<void()> onTap, std::function<void()> onLongPress)
        : onTap_(std::move(onTap)), onLongPress_(std::move(onLongPress))
    {
        setCursor(Qt::PointingHandCursor);
        timer_.setSingleShot(true);
        timer_.setInterval(longPressMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { longPress(); });
    }

protected:
    // Every button is accepted, so no press reaches the parent widgets, but only the left button
    // starts timing. held_ is cleared so that an earlier long press cannot block this tap.
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        if (e->button() != Qt::LeftButton)
            return;
        held_ = false;
        timer_.start();
    }
    // wasPress is true only when the release comes before the timer has fired. A left release
    // inside the area at 300 ms is a tap; at 600 ms the long press has already run and no tap
    // follows.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        const bool wasPress = timer_.isActive();
        timer_.stop();
        if (e->button() == Qt::LeftButton && wasPress && !held_ && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }
    // Leaving the area during a press cancels the long press for good. Coming back does not
    // restart the timer, so the release that follows is not a tap either.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!rect().contains(e->position().toPoint()))
            timer_.stop();
    }
    // A context-menu request, such as a right click, acts as a long press at once. Stopping the
    // timer keeps it from firing a second time for a left press already under way.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        e->accept();
        timer_.stop();
        longPress();
    }

private:
    // held_ is set before the callback runs, so the release that ends this press cannot also count
    // as a tap.
    void longPress()
    {
        held_ = true;
        if (onLongPress_)
            onLongPress_();
    }

    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    QTimer timer_;
    bool held_ = false;
};

} // namespace

NewHome::NewHome(QWidget* parent) : PageFrame(QStringLiteral("Dovrin"), Back::none, parent)
{
    setObjectName(QStringLiteral("NewHome"));

    struct Action {
        ui_kit::Icon icon;
        const char* tip;
        const char* name;
        std::function<void()> run;
    };
    QPointer<NewHome> self(this);
    // Every action captures the page's QPointer and does nothing once the page is gone.
    const Action actions[] = {
        {ui_kit::Icon::info, "About", "aboutButton",
         [self] {
             // The about page is created without a parent; the navigator takes it as a unique_ptr.
             if (Navigator* nav = self ? Navigator::of(self) : nullptr)
                 nav->push(std::make_unique<AboutPage>());
         }},
        {ui_kit::Icon::privacy, "Privacy Mode", "privacyModeButton",
         [self] {
             if (self)
                 self->pushNamedPage(QStringLiteral("incognito"));
         }},
        {ui_kit::Icon::storage, "Manage Space", "manageSpaceButton",
         [self] {
             if (self)
                 self->pushNamedPage(QStringLiteral("storage"));
         }},
        {ui_kit::Icon::refresh, "Refresh Chats", "refreshChatsButton",
         [self] {
             if (self)
                 self->_refreshChats();
         }},
    };
    for (const Action& a : actions) {
        auto* b = pages::appBarButton(a.icon, QString::fromLatin1(a.tip));
        b->setObjectName(QLatin1String(a.name));
        connect(b, &QAbstractButton::clicked, this, a.run);
        addAction(b);
    }

    states_ = new chat_viewer::CrossFadeStack;
    states_->setObjectName(QStringLiteral("homeStates"));

    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("loading"));
    auto* ll = new QVBoxLayout(loading);
    ll->addWidget(new ui_kit::ProgressSpinner(ui_kit::style::accent), 0, Qt::AlignCenter);
    states_->addPage(loading);

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("empty"));
    auto* ec = new QVBoxLayout(empty);
    ec->setContentsMargins(32, appBarHeight + 16, 32, 32);
    ec->setSpacing(0);
    ec->addStretch(1);
    ec->addWidget(new home::NoChatsIllustration(200, 200), 0, Qt::AlignHCenter);
    ec->addSpacing(24);
    auto* welcome = ui_kit::wrappedLabel(QStringLiteral("Welcome to Dovrin"), 26, QFont::Bold, ui_kit::style::accent);
    welcome->setAlignment(Qt::AlignCenter);
    // The cap is two lines plus 4 px, so a long welcome text cannot take more height than that on
    // a narrow window.
    welcome->setMaximumHeight(welcome->fontMetrics().lineSpacing() * 2 + 4);
    ec->addWidget(welcome);
    ec->addSpacing(10);
    auto* line = ui_kit::wrappedLabel(QStringLiteral("Import a WhatsApp chat zip file to get started"), 15, QFont::Normal,
                                      ui_kit::style::muted);
    line->setAlignment(Qt::AlignCenter);
    ec->addWidget(line);
    ec->addSpacing(28);
    auto* import = ui_kit::makeButton(QStringLiteral("Import Chat"), ui_kit::ButtonLook::largeFilled, nullptr, ui_kit::Icon::plus);
    import->setObjectName(QStringLiteral("emptyImportButton"));
    import->setMinimumHeight(48);
    import->setStyleSheet(import->styleSheet() + QStringLiteral("QPushButton{border-radius:24px;padding:0 28px;}"));
    // Passing true makes the page reload the library when the import route completes. The floating
    // button's import, further down, does not pass it.
    connect(import, &QAbstractButton::clicked, this, [this] { pushNamedPage(QStringLiteral("import"), true); });
    ec->addWidget(import, 0, Qt::AlignHCenter);
    ec->addSpacing(12);
    auto* help = ui_kit::makeButton(QStringLiteral("Help"), ui_kit::ButtonLook::largeText, nullptr, ui_kit::Icon::help,
                                    ui_kit::style::muted);
    help->setObjectName(QStringLiteral("emptyHelpButton"));
    connect(help, &QAbstractButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(std::make_unique<AboutPage>());
    });
    ec->addWidget(help, 0, Qt::AlignHCenter);
    ec->addStretch(1);
    states_->addPage(empty);

    tiles_ = new QWidget;
    tiles_->setObjectName(QStringLiteral("homeTiles"));
    auto* tl = new QVBoxLayout(tiles_);
    // The 96 px bottom margin covers the 56 px floating button and its 16 px inset, so the last
    // tile can scroll out from under it.
    tl->setContentsMargins(16, appBarHeight + 8, 16, 96);
    tl->setSpacing(0);
    auto* list = pages::transparentScrollArea(tiles_);
    list->setObjectName(QStringLiteral("list"));
    states_->addPage(list);
    setBody(states_);

    // The floating button: an add icon on a frosted square.
    auto* add = pages::appBarButton(ui_kit::Icon::plus, QStringLiteral("Import Chat"), ui_kit::style::accent, 56, 28);
    add->setObjectName(QStringLiteral("importFab"));
    connect(add, &QAbstractButton::clicked, this, [this] { pushNamedPage(QStringLiteral("import")); });
    // The button is a direct child of the page and not part of any layout, so placeFab positions
    // it by hand on every resize.
    fab_ = new GlassContainer(add, QMargins(0, 0, 0, 0), std::nullopt, BorderRadius::all(16), 15, this);
    fab_->setFixedSize(56, 56);
    placeFab();

    // The platform's back action, as far as a desktop has one.
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
        auto* back = new QShortcut(key, this);
        back->setContext(Qt::WidgetWithChildrenShortcut);
        connect(back, &QShortcut::activated, this, [this] {
            if (Navigator* nav = Navigator::of(this); nav && nav->currentRoute() == Route::of(this))
                nav->maybePop();
        });
    }

    // This runs before the index has loaded, so _chatIndex is empty and the loading page is shown
    // until _checkAndCreateChatsFolder finishes.
    rebuild();
    _checkAndCreateChatsFolder();  // not awaited
}

// With no index yet, this is loading; with an index, it is empty or list depending on whether the
// chat map has any entries.
NewHome::Shows NewHome::shows() const
{
    if (!_chatIndex)
        return Shows::loading;
    return library::chatMapOf(*_chatIndex).empty() ? Shows::empty : Shows::list;
}

// showEvent runs on every show, so the subscription check makes the route set up only once.
void NewHome::showEvent(QShowEvent* event)
{
    PageFrame::showEvent(event);
    Route* route = Route::of(this);
    if (!route || routeObserver().isSubscribed(this, route))
        return;
    routeObserver().subscribe(this, route);
    // The page refuses to be popped; each refused request is a back request.
    route->setCanPop([] { return false; });
    QPointer<NewHome> self(this);
    route->setOnPopBlocked([self] {
        if (self)
            self->handleBackRequest(QDateTime::currentDateTime());
    });
}

void NewHome::resizeEvent(QResizeEvent* event)
{
    PageFrame::resizeEvent(event);
    placeFab();
}

// The button goes 16 px in from the right and bottom edges: on a 400×800 page, a 56 px button
// moves to (328, 728). raise keeps it above the body, which is laid out after it.
void NewHome::placeFab()
{
    if (fab_) {
        fab_->move(width() - fab_->width() - 16, height() - fab_->height() - 16);
        fab_->raise();
    }
}

// Runs when a page pushed on top of this one is popped, so changes made there show up on return.
void NewHome::didPopNext() { _refreshChats(); }

// Without the path plugin or a documents folder, nothing is loaded and _chatsDir stays unset, so
// later deletions return early. If the read fails, an index already held is kept; if there is
// none, an empty one is used so the page leaves the spinner. A notice from the read is shown only
// while the page is still shown.
QCoro::Task<> NewHome::_checkAndCreateChatsFolder()
{
    QPointer<NewHome> self(this);
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    library::IndexRead read;
    if (!documents.isEmpty()) {
        _chatsDir = documents + QLatin1Char('/') + QLatin1String(library::kChatsFolderName);
        _chatIndexFile = *_chatsDir + QLatin1Char('/') + QLatin1String(library::kChatIndexFileName);
        auto load = library::loadOrCreateIndexObject(*_chatsDir, *_chatIndexFile);
        read = co_await std::move(load);
        if (!self)
            co_return;
    }
    if (read.status == library::IndexRead::Status::Read || read.status == library::IndexRead::Status::Created)
        _chatIndex = std::move(read.index);
    else if (!_chatIndex)
        _chatIndex = library::indexOf({});  // an index that cannot be read shows as an empty library
    rebuild();
    if (read.notice && isStillShown(this))
        pages::showPageErrorDialog(this, *read.notice);
}

// The load is awaited first, so the notice and chatsRefreshed come only after the index and list
// are updated, and only if the page still exists and is shown.
QCoro::Task<> NewHome::_refreshChats()
{
    QPointer<NewHome> self(this);
    auto load = _checkAndCreateChatsFolder();
    co_await std::move(load);
    if (!self || !isStillShown(self))
        co_return;
    Notices::show(this, QString::fromLatin1(chatsRefreshedText), 4000);
    Q_EMIT chatsRefreshed();
}

// Out-of-range positions and a missing index do nothing. The copy of the chosen entry is taken
// now, before the dialog opens, so the check made at deletion time compares against what the user
// saw.
void NewHome::_showDeleteOptionDialog(QWidget* context, int index)
{
    if (!_chatIndex)
        return;
    const library::ChatEntries entries = library::chatMapOf(*_chatIndex);
    if (index < 0 || std::size_t(index) >= entries.size())
        return;
    // The entry the user chose goes with its position: a deletion that finds another
    // entry there by the time it runs deletes nothing.
    QPointer<NewHome> self(this);
    library::ChatEntry expected = entries[std::size_t(index)];
    pages::showDeleteChatDialog(context ? context : this, QStringLiteral("Do you want to delete this chat?"),
                                [self, index, expected] {
                                    if (self)
                                        self->_deleteChat(index, expected);
                                });
}

QCoro::Task<> NewHome::_deleteChat(int index, library::ChatEntry expected)
{
    QPointer<NewHome> self(this);
    if (!_chatsDir || !_chatIndexFile || index < 0)
        co_return;
    // Runs after every load and deletion started before it, on the object the file
    // holds by then, so it never writes back an entry another deletion removed.
    auto deletion = library::deleteChatAtPositionInFile(*_chatsDir, *_chatIndexFile, std::size_t(index),
                                                        std::move(expected));
    library::PositionDeletion done = co_await std::move(deletion);
    if (!self)
        co_return;
    if (done.status != library::PositionDeletion::Status::Deleted) {
        // Another entry at that position by now is no failure: the reload shows it.
        if (done.status != library::PositionDeletion::Status::NoSuchEntry && isStillShown(this))
            pages::showPageErrorDialog(this, QString::fromUtf16(library::kDeleteFailedMessage));
        co_return;
    }
    // The index comes back from the file with the entry gone; it replaces the page's index and the
    // list is rebuilt from it.
    _chatIndex = std::move(done.index);
    rebuild();
}

// A first press, or one more than 2000 ms after the stored one, stores the new time and shows the
// notice. Presses at 0 and 1500 ms close the window; presses at 0 and 2500 ms only show the notice
// a second time.
void NewHome::handleBackRequest(const QDateTime& now)
{
    if (!_lastBackPress || _lastBackPress->msecsTo(now) > 2000) {
        _lastBackPress = now;
        Notices::show(this, QString::fromLatin1(pressBackAgainText), 2000);
        return;
    }
    // The application ends with its last window.
    if (QWidget* w = window())
        w->close();
}

// Returns nothing until the chats folder is known; otherwise it joins that folder with the folder
// name stored in the entry's JSON.
std::optional<QString> NewHome::folderPathOf(const library::ChatEntry& entry) const
{
    if (!_chatsDir)
        return std::nullopt;
    return library::chatFolderPath(*_chatsDir, library::ChatMapEntry::fromJson(entry).folder);
}

void NewHome::openChat(int position)
{
    if (!_chatIndex)
        return;
    const library::ChatEntries entries = library::chatMapOf(*_chatIndex);
    if (position < 0 || std::size_t(position) >= entries.size())
        return;
    // A value whose last segment is "", "." or ".." names no chat folder: nothing opens.
    const auto path = folderPathOf(entries[std::size_t(position)]);
    Navigator* nav = Navigator::of(this);
    if (path && nav)
        nav->push(std::make_unique<ChatPreview>(*path));
}

// A push that makes no route, or one made without refreshWhenClosed, ends here. Otherwise the page
// reloads the library when the route completes, whatever value the route completes with.
void NewHome::pushNamedPage(const QString& name, bool refreshWhenClosed)
{
    Navigator* nav = Navigator::of(this);
    Route* route = nav ? nav->pushNamed(name) : nullptr;
    if (!route || !refreshWhenClosed)
        return;
    QPointer<NewHome> self(this);
    route->completion().then([self](const QVariant&) {
        if (self)
            self->_refreshChats();
    });
}

// The list is rebuilt only in the list state, where shows() has already confirmed that _chatIndex
// is present.
void NewHome::rebuild()
{
    const Shows now = shows();
    if (now == Shows::list)
        rebuildList(library::chatMapOf(*_chatIndex));
    states_->setCurrentIndex(now == Shows::loading ? loadingPage : now == Shows::empty ? emptyPage : listPage);
}

// Every item is taken out, including the spacing, stretch and hint from the last rebuild.
// deleteLater defers destruction to the event loop, so a rebuild reached from a tile's own handler
// does not destroy that tile under it; hiding it first removes it from view at once.
void NewHome::rebuildList(const library::ChatEntries& entries)
{
    auto* layout = static_cast<QVBoxLayout*>(tiles_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<NewHome> self(this);
    const int n = int(entries.size());
    for (int i = 0; i < n; ++i) {
        // Rows run from the last entry back to the first: with n=3, row 0 shows position 2. The
        // callbacks capture the index position, not the row number.
        const int position = n - 1 - i;  // newest first
        const auto chat = library::ChatMapEntry::fromJson(entries[std::size_t(position)]);
        auto* area = new PressArea(
            [self, position] {
                if (self)
                    self->openChat(position);
            },
            [self, position] {
                if (self)
                    self->_showDeleteOptionDialog(self, position);
            });
        auto* row = new QHBoxLayout(area);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto* badge = new ui_kit::IconTile(ui_kit::Icon::chatBubble, 48, 24, 24, ui_kit::IconTile::Fill::accentGradient,
                                           QColor(), Qt::white);
        // The child widgets ignore the mouse, so every press and release anywhere on the tile goes
        // to the PressArea.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* name = ui_kit::wrappedLabel(chat.name, 16, QFont::Bold, ui_kit::style::text);
        name->setObjectName(QStringLiteral("chatTileName"));
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        auto* dateRow = new QHBoxLayout;
        dateRow->setSpacing(6);
        dateRow->addWidget(new ui_kit::IconView(ui_kit::Icon::calendar, ui_kit::style::muted, 14));
        auto* date = ui_kit::makeLabel(chat.date, 13, QFont::Normal,
                                       ui_kit::style::muted);
        date->setObjectName(QStringLiteral("chatTileDate"));
        date->setAttribute(Qt::WA_TransparentForMouseEvents);
        dateRow->addWidget(date);
        dateRow->addStretch(1);
        texts->addLayout(dateRow);
        row->addLayout(texts, 1);
        auto* chip = new ui_kit::RoundedBox(withOpacity(ui_kit::style::accent, 0.12), QColor(), 10);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* cl = new QHBoxLayout(chip);
        cl->setContentsMargins(10, 4, 10, 4);
        auto* time = ui_kit::makeLabel(library::shownTime(chat.time), 12,
                                       QFont::DemiBold, ui_kit::style::accent);
        time->setObjectName(QStringLiteral("chatTileTime"));
        cl->addWidget(time);
        row->addWidget(chip, 0, Qt::AlignVCenter);

        auto* tile = new GlassContainer(area, QMargins(16, 16, 16, 16), QMargins(0, 0, 0, 12), BorderRadius::all(24), 15);
        tile->setObjectName(QStringLiteral("chatTile"));
        tile->setProperty("position", position);
        layout->addWidget(tile);
        // Shown here because the tile is added to an already-visible layout, so it appears in this
        // frame.
        tile->show();  // in this frame, not on the layout's next turn
    }
    // The hint follows the last tile, and the stretch after it keeps the list at the top of the
    // scroll area.
    auto* hint = ui_kit::makeLabel(QStringLiteral("Tap and hold to delete a chat"), 12, QFont::Normal, ui_kit::style::muted);
    QFont f = hint->font();
    f.setItalic(true);
    hint->setFont(f);
    hint->setAlignment(Qt::AlignCenter);
    hint->setObjectName(QStringLiteral("chatListHint"));
    layout->addSpacing(4);
    layout->addWidget(hint);
    hint->show();
    layout->addStretch(1);
}

} // namespace dovrin
