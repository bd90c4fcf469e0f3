/*
 * Builds the macOS sidebar: a header with a collapse button, four navigation tiles for the
 * workspace sections, a recent-chats area with refresh, search and import, a stacked chat area, an
 * account row and a status band. MacOSSidebar::refresh reads the host's home state and pushes
 * badges, tile selection, the query and the filtered chat rows into these widgets. SidebarChatList
 * hands rows to SidebarChatModel, which resets only when the entries change and otherwise reports
 * per-row selection changes, while a short fade drives how strongly the delegate paints the
 * selected tile. Clicks, menus and buttons call back into SidebarHost instead of changing state
 * here, so their results show up on the next refresh.
 */
#include "screens/home/macos_sidebar.h"

#include "framework/painting.h"
#include "library/storage_sizes.h"
#include "screens/home/home_context.h"
#include "screens/home/macos_account.h"
#include "services/auth_service.h"
#include "ui_kit/buttons.h"
#include "ui_kit/labels.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace dovrin::home {

namespace {


// Blends every channel, alpha included, linearly from a to b; t = 0 gives a and t = 1 gives b. For
// example, a red of 0.2 and 0.6 at t = 0.25 gives 0.2 + 0.4 * 0.25 = 0.3.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// An empty or whitespace-only query accepts every chat. Any other query is matched
// case-insensitively as a substring of the name or the date.
bool sidebarFilterAccepts(const library::ChatMapEntry& chat, const QString& query)
{
    if (query.trimmed().isEmpty())
        return true;
    // Only the emptiness test trims, so a query with a leading space must also match that space.
    const QString q = query.toLower();
    return chat.name.toLower().contains(q) || chat.date.toLower().contains(q);
}

// The noun follows the count: 1 gives "1 chat" and 0 or 3 give "0 chats" or "3 chats", then a
// bullet and the formatted total size.
QString sidebarStatusText(qsizetype chatCount, std::int64_t totalBytes)
{
    return QString::number(chatCount) + (chatCount == 1 ? QStringLiteral(" chat") : QStringLiteral(" chats"))
           + QStringLiteral(" \u2022 ") + library::_formatBytes(totalBytes);
}

// Shows a non-blocking menu whose actions carry each entry's value. done is called exactly once,
// later from the event loop, with the chosen value or with nullopt when the menu was dismissed.
void showContextMenu(QWidget* parent, const QPoint& globalPos, const std::vector<MenuEntry>& entries,
                     std::function<void(std::optional<QString>)> done)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("chatContextMenu"));
    // Shared because both connected lambdas read or write the choice, and they run after this
    // function has returned.
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const auto& e : entries) {
        QAction* a = e.icon ? menu->addAction(ui_kit::icons::icon(*e.icon, ui_kit::style::text, 16), e.label) : menu->addAction(e.label);
        a->setData(e.value);
    }
    QObject::connect(menu, &QMenu::triggered, menu, [chosen](QAction* a) { *chosen = a->data().toString(); });
    // A chosen entry triggers right after the menu hides; answer once both have happened.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, chosen, done = std::move(done)]() mutable {
        // Deleted later rather than at once, because the menu is still emitting its own signal
        // here.
        menu->deleteLater();
        // The zero-delay timer runs the answer after the triggered handler has had its chance to
        // fill chosen, so a dismissal still answers with an empty value.
        QTimer::singleShot(0, [chosen, done = std::move(done)] {
            if (done)
                done(*chosen);
        });
    });
    // popup returns immediately, and the result arrives only through done.
    menu->popup(globalPos);
}

// ---- model ----------------------------------------------------------------------------

QVariant SidebarChatModel::data(const QModelIndex& index, int role) const
{
    // Invalid or out-of-range rows answer with an empty variant for every role.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Display and accessible text share the same fallback name for chats that have no name.
        return r.chat.nameOr(QStringLiteral("Unknown Chat"));
    case HasNameRole:
        return r.chat.hasName;
    case FolderRole:
        return r.chat.folder;
    case DateRole:
        return r.chat.date;
    case TimeRole:
        return r.chat.time;
    case SelectedRole:
        return r.selected;
    default:
        return {};
    }
}

// Rows are compared by entry only. If the sequence of entries is unchanged, only the selection
// flags are copied and each changed row emits dataChanged for SelectedRole, which keeps the scroll
// position and hover. Moving the selection from row 2 to row 5 emits two such signals. Any other
// difference resets the whole model.
void SidebarChatModel::setRows(std::vector<Row> rows)
{
    const bool sameEntries =
        rows.size() == rows_.size() && std::equal(rows.begin(), rows.end(), rows_.begin(), [](const Row& a, const Row& b) {
            return a.entry == b.entry;
        });
    if (!sameEntries) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].selected != rows_[i].selected) {
            rows_[i].selected = rows[i].selected;
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at, {SelectedRole});
        }
    }
}

// ---- tile painting ----------------------------------------------------------------------

QRect SidebarChatTileDelegate::deleteIconRect(const QRect& tile)
{
    // A 26x26 square, 8 px in from the tile's right edge and centred vertically. For a tile at 0,0
    // that is 220 wide and 56 tall, right() is 219 and center().y() is 27, so the square starts at
    // 185,14. Painting, release hit-testing and tooltips all use this same rectangle.
    return QRect(tile.right() - 8 - 26, tile.center().y() - 13, 26, 26);
}

QSize SidebarChatTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Falls back to a width of 220 while the option has no width yet. The height is always
    // kTileHeight, which matches the view's uniform item sizes.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 220, kTileHeight);
}

void SidebarChatTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const bool selected = index.data(SidebarChatModel::SelectedRole).toBool();
    // Without a progress callback the look is just 0 or 1. With one, the selected tile fades in.
    double look = selected ? 1.0 : 0.0;
    if (selectionProgress)
        look = selectionProgress(index);
    _buildSidebarChatTile(*painter, option.rect, index, look, option.state & QStyle::State_MouseOver);
}

void SidebarChatTileDelegate::_buildSidebarChatTile(QPainter& p, const QRect& tile, const QModelIndex& index,
                                                    double selected, bool hovered) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset on the sides keeps the 1 px border on pixel centres. The 2.5 px vertical
    // inset leaves a gap between neighbouring tiles.
    const QRectF box = QRectF(tile).adjusted(0.5, 2.5, -0.5, -2.5);
    // Border and glass alpha scale with the fade; at 0.5 both use alpha 127. The hover fill
    // appears only when the tile has no selection look at all.
    if (selected > 0) {
        p.setPen(QPen(ui_kit::style::withAlpha(ui_kit::style::border, int(255 * selected)), 1));
        p.setBrush(ui_kit::style::glass(int(255 * selected)));
        p.drawRoundedRect(box, 10, 10);
    } else if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::glass(90));
        p.drawRoundedRect(box, 10, 10);
    }

    // The chat square.
    const QRectF square(tile.left() + 8, tile.center().y() - 16, 32, 32);
    p.setPen(Qt::NoPen);
    // The square's fill and glyph colour both move from neutral to accent as the selection look
    // grows.
    p.setBrush(mix(ui_kit::style::border, ui_kit::style::accentSoft, selected));
    p.drawRoundedRect(square, 8, 8);
    // The 7 px inset leaves an 18x18 glyph inside the 32 px square.
    ui_kit::icons::paint(p, ui_kit::Icon::chatBubble, square.adjusted(7, 7, -7, -7), mix(ui_kit::style::muted, ui_kit::style::accent, selected));

    const QRect del = deleteIconRect(tile);
    // Text runs from 10 px past the square to 4 px before the delete icon. For the 220-wide tile,
    // the square's right edge is 40, so textLeft is 50 and textWidth is 185 - 4 - 50 = 131.
    const int textLeft = int(square.right()) + 10;
    const int textWidth = del.left() - 4 - textLeft;

    // The name turns bold once the fade is past halfway.
    QFont nameFont = dovrinFont(13, selected > 0.5 ? QFont::Bold : QFont::Medium);
    p.setFont(nameFont);
    p.setPen(ui_kit::style::text);
    const QFontMetrics nameMetrics(nameFont);
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    p.drawText(QRect(textLeft, tile.top() + 9, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               name);

    const QString date = index.data(SidebarChatModel::DateRole).toString();
    const QString time = index.data(SidebarChatModel::TimeRole).toString();
    // The subtitle is the date, a space and the shown time. Either part stands alone when the
    // other is empty.
    QString sub = date;
    if (!time.isEmpty())
        sub += (sub.isEmpty() ? QString() : QStringLiteral(" ")) + library::shownTime(time);
    QFont subFont = dovrinFont(11);
    p.setFont(subFont);
    p.setPen(ui_kit::style::muted);
    const QFontMetrics subMetrics(subFont);
    // Placed 2 px below the name line, which itself starts 9 px below the tile top.
    p.drawText(QRect(textLeft, tile.top() + 11 + nameMetrics.height(), textWidth, subMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(sub, Qt::ElideRight, textWidth));

    // The 5 px inset draws a 16 px trash glyph. It turns to the danger colour whenever any part of
    // the tile is hovered, not only the icon.
    ui_kit::icons::paint(p, ui_kit::Icon::trash, QRectF(del).adjusted(5, 5, -5, -5), hovered ? ui_kit::style::danger : ui_kit::style::faint);
    p.restore();
}

// ---- the list -----------------------------------------------------------------------

SidebarChatList::SidebarChatList(SidebarHost& host, QWidget* parent)
    : QListView(parent), host_(host), model_(new SidebarChatModel(this)), delegate_(new SidebarChatTileDelegate(this)),
      fade_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sidebarChatList"));
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Selection lives in the model's SelectedRole, not in the view's selection model, so the view
    // itself never selects or takes focus.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Mouse tracking and hover events let viewportEvent repaint the hover fill and the trash
    // colour as the pointer moves.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    // A 140 ms fade from 0 to 1, read by selectionProgress while it runs.
    fade_->setDuration(140);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // The delegate reads the animation's value at paint time, so each step only needs a repaint.
    connect(fade_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
    // Routes the delegate's selection look through the list's fade state.
    delegate_->selectionProgress = [this](const QModelIndex& i) { return selectionProgress(i); };
}

void SidebarChatList::setRows(std::vector<SidebarChatModel::Row> rows)
{
    // If several rows are marked selected, the last one wins.
    QString selected;
    bool any = false;
    for (const auto& r : rows)
        if (r.selected) {
            selected = r.chat.folder;
            any = true;
        }
    // The fade restarts only when the selection moves, appears or disappears. Stopping first makes
    // it run again from 0 instead of continuing.
    if (any != hadSelection_ || selected != selectedFolder_) {
        selectedFolder_ = selected;
        hadSelection_ = any;
        fade_->stop();
        fade_->start();
    }
    model_->setRows(std::move(rows));
}

double SidebarChatList::selectionProgress(const QModelIndex& index) const
{
    const bool selected = index.data(SidebarChatModel::SelectedRole).toBool();
    // While the fade runs, the selected row uses its current value; otherwise it uses the full
    // look. Unselected rows report 0 at once, so the previous selection snaps off instead of
    // fading out.
    const double t = fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble() : 1.0;
    return selected ? t : 0.0;
}

void SidebarChatList::choose(const library::ChatMapEntry& chat)
{
    host_.openChat(chat.folder, /*closeOverlayOnNarrow=*/true);
}

void SidebarChatList::mousePressEvent(QMouseEvent* event)
{
    // Only the pressed tile is recorded. Accepting the event keeps QListView from running its own
    // press handling.
    pressed_ = indexAt(event->position().toPoint());
    event->accept();
}

void SidebarChatList::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // A click counts only when the left button is released over the same valid tile it was pressed
    // on. Dragging off the tile cancels it.
    const bool same = at.isValid() && at == pressed_;
    pressed_ = QPersistentModelIndex();
    event->accept();
    if (!same || event->button() != Qt::LeftButton)
        return;
    const SidebarChatModel::Row& row = model_->row(at.row());
    // A release inside the trash square asks the host to confirm a delete. Anywhere else on the
    // tile opens the chat.
    if (SidebarChatTileDelegate::deleteIconRect(visualRect(at)).contains(event->position().toPoint()))
        host_._confirmAndDeleteChat(row.entry);
    else
        choose(row.chat);
}

void SidebarChatList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    // Right-clicks outside every tile are left unaccepted.
    if (!at.isValid())
        return;
    event->accept();
    // The entry and folder are copied before the menu opens, because refreshes may replace the
    // model's rows before the answer arrives.
    const library::ChatEntry entry = model_->row(at.row()).entry;
    const QString folder = model_->row(at.row()).chat.folder;
    // The guarded pointer lets the answer do nothing if the home window has been destroyed in the
    // meantime.
    QPointer<QWidget> home(host_.homeWindow());
    SidebarHost* host = &host_;
    showContextMenu(this, event->globalPos(),
                    {{QStringLiteral("Open Chat"), QStringLiteral("open"), ui_kit::Icon::chatBubble},
                     {QStringLiteral("Delete Chat"), QStringLiteral("delete"), ui_kit::Icon::trash}},
                    [home, host, entry, folder](std::optional<QString> value) {
                        // A dismissed menu or a closed home window ends the request with no
                        // action.
                        if (!home || !value)
                            return;
                        if (*value == QLatin1String("open"))
                            host->openChat(folder, /*closeOverlayOnNarrow=*/true);
                        else if (*value == QLatin1String("delete"))
                            host->_confirmAndDeleteChat(entry);
                    });
}

bool SidebarChatList::viewportEvent(QEvent* event)
{
    // Tooltips appear only over a tile's trash square and are hidden everywhere else. The event is
    // always consumed, so the view shows no default tooltips.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        if (at.isValid() && SidebarChatTileDelegate::deleteIconRect(visualRect(at)).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Delete Chat"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    // A repaint on hover move and leave keeps the hover fill and the trash colour in step with the
    // pointer.
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverLeave)
        viewport()->update();
    return QListView::viewportEvent(event);
}

// ---- workspace entries --------------------------------------------------------------

NavTile::NavTile(ui_kit::Icon icon, const QString& label, QWidget* parent)
    : ui_kit::HoverButton(parent), icon_(icon), animation_(new QVariantAnimation(this))
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(36);
    animation_->setDuration(140);
    // look_ follows the animation and drives every selection colour in paintEvent.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        look_ = v.toDouble();
        update();
    });
}

void NavTile::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    // Each change starts from the current look_, so reversing during a fade continues from where
    // it stands instead of jumping.
    animation_->stop();
    animation_->setStartValue(look_);
    animation_->setEndValue(selected ? 1.0 : 0.0);
    animation_->start();
}

void NavTile::setBadge(const std::optional<QString>& badge)
{
    // Repaints only when the badge actually changes.
    if (badge_ == badge)
        return;
    badge_ = badge;
    update();
}

void NavTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0, 1, 0, -1);
    // The selected fill's alpha follows look_. The hover glass shows only when the tile carries no
    // selection look.
    if (look_ > 0) {
        QColor fill = ui_kit::style::selectedFill;
        fill.setAlphaF(float(look_));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 9, 9);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::glass(110));
        p.drawRoundedRect(r, 9, 9);
    }
    const QColor ink = mix(ui_kit::style::muted, ui_kit::style::accentDark, look_);
    // An 18 px icon at x 10, centred vertically and tinted from muted toward the accent.
    ui_kit::icons::paint(p, icon_, QRectF(10, (height() - 18) / 2.0, 18, 18), ink);

    // The label's right edge moves left for a badge. On a tile 220 wide with a badge text 30 px
    // wide, the pill is 44 wide and starts at 168, so the label ends at 162 and is at most 124 px
    // wide from x 38.
    int right = width() - 8;
    if (badge_) {
        QFont bf = dovrinFont(11, QFont::DemiBold);
        const QFontMetrics fm(bf);
        const int bw = fm.horizontalAdvance(*badge_) + 14;
        const QRectF badgeBox(right - bw, (height() - 20) / 2.0, bw, 20);
        p.setPen(Qt::NoPen);
        // Badge colours switch on the target state at once, while the fill and label fade.
        p.setBrush(selected_ ? ui_kit::style::selectedBadge : ui_kit::style::border);
        p.drawRoundedRect(badgeBox, 10, 10);
        p.setFont(bf);
        p.setPen(selected_ ? ui_kit::style::accentDark : ui_kit::style::muted);
        p.drawText(badgeBox, Qt::AlignCenter, *badge_);
        right = int(badgeBox.left()) - 6;
    }
    // Bold once the fade is past halfway.
    QFont lf = dovrinFont(13, look_ > 0.5 ? QFont::Bold : QFont::Medium);
    p.setFont(lf);
    p.setPen(mix(ui_kit::style::body, ui_kit::style::text, look_));
    const QFontMetrics fm(lf);
    p.drawText(QRect(38, 0, right - 38, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, right - 38));
}

// ---- account row --------------------------------------------------------------------

class AccountRow : public QAbstractButton {
public:
    AccountRow(QWidget* home, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("accountRow"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(44);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 6, 0);
        row->setSpacing(8);
        icon_ = new ui_kit::IconView(ui_kit::Icon::person, ui_kit::style::muted, 20, this);
        label_ = new ui_kit::ElidedLabel(QString(), 12.5, QFont::Medium, ui_kit::style::text, this);
        forward_ = new ui_kit::IconView(ui_kit::Icon::chevronRight, ui_kit::style::muted, 16, this);
        signOut_ = new ui_kit::IconButton(ui_kit::Icon::signOut, ui_kit::style::muted, QStringLiteral("Sign Out"), 28, 16, this);
        signOut_->setObjectName(QStringLiteral("signOutButton"));
        row->addWidget(icon_);
        row->addWidget(label_, 1);
        row->addWidget(forward_);
        row->addWidget(signOut_);
        // Guarded so that clicks after the home window is gone do nothing.
        QPointer<QWidget> h(home);
        connect(signOut_, &QAbstractButton::clicked, this, [h] {
            if (h)
                _confirmSignOut(h);
        });
        // Clicking the row opens the landing screen for a guest and the account details for a
        // signed-in user.
        connect(this, &QAbstractButton::clicked, this, [this, h] {
            if (!h)
                return;
            if (guest_)
                _openLandingScreen(h);
            else
                _showAccountDetailsDialog(h);
        });
    }

    // Switches between the guest look and the signed-in look. The label falls back to "Account"
    // when there is no current user, no email or an empty email.
    void show(bool guest)
    {
        guest_ = guest;
        if (guest) {
            icon_->setIcon(ui_kit::Icon::person);
            icon_->setColor(ui_kit::style::muted);
            label_->setText(QStringLiteral("Guest User \u2022 Sign In"));
        } else {
            icon_->setIcon(ui_kit::Icon::account);
            icon_->setColor(ui_kit::style::accent);
            const auto& user = AuthService::currentUser();
            const QString email = user && user->email && !user->email->isEmpty() ? *user->email : QString();
            label_->setText(email.isEmpty() ? QStringLiteral("Account") : email);
        }
        setAccessibleName(label_->text());
        // Guests see a forward chevron. Signed-in users see the sign-out button instead.
        forward_->setVisible(guest);
        signOut_->setVisible(!guest);
    }
    QString text() const { return label_->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui_kit::style::glass(160), 1));
        // The glass brightens while the pointer is over the row.
        p.setBrush(ui_kit::style::glass(underMouse() ? 150 : 100));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    // underMouse changes on enter and leave, so both events repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool guest_ = false;
    ui_kit::IconView* icon_;
    ui_kit::ElidedLabel* label_;
    ui_kit::IconView* forward_;
    ui_kit::IconButton* signOut_;
};

// ---- the sidebar --------------------------------------------------------------------

MacOSSidebar::MacOSSidebar(SidebarHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 14, 12, 0);
    column->setSpacing(0);

    // Header: logo, name, collapse.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* logo = new QLabel(this);
    // The logo is scaled in device pixels and tagged with the ratio, so it stays 26 logical pixels
    // and sharp on high-density screens.
    const qreal dpr = devicePixelRatioF();
    QPixmap pm = QPixmap(QStringLiteral(":/images/dovrin.png"))
                     .scaled(int(26 * dpr), int(26 * dpr), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    logo->setPixmap(pm);
    logo->setFixedSize(26, 26);
    header->addWidget(logo);
    header->addWidget(ui_kit::makeLabel(QStringLiteral("Dovrin"), 17, QFont::Bold, ui_kit::style::text, this));
    header->addStretch(1);
    auto* collapse = new ui_kit::IconButton(ui_kit::Icon::sidebar, ui_kit::style::muted, QStringLiteral("Collapse Sidebar  ") + ui_kit::shortcutHint(ui_kit::HomeCommand::toggleSidebar), 30, 18, this);
    collapse->setObjectName(QStringLiteral("collapseSidebarButton"));
    // The host receives the sidebar's current visibility, as last passed to refresh.
    connect(collapse, &QAbstractButton::clicked, this, [this] { host_._toggleSidebar(visible_); });
    header->addWidget(collapse);
    column->addLayout(header);
    column->addSpacing(14);

    // Workspace entries.
    using S = MacOSWorkspaceSection;
    // The tile order must match the sections array in refresh, because badges and selection are
    // matched by index.
    tiles_[0] = _buildNavTile(ui_kit::Icon::chatBubble, S::chats, QStringLiteral("Saved Chats"), std::nullopt);
    tiles_[1] = _buildNavTile(ui_kit::Icon::privacy, S::incognito, QStringLiteral("Incognito Mode"), std::nullopt);
    tiles_[2] = _buildNavTile(ui_kit::Icon::storage, S::storage, QStringLiteral("Manage Space"), std::nullopt);
    tiles_[3] = _buildNavTile(ui_kit::Icon::info, S::about, QStringLiteral("Help & About"), std::nullopt);
    for (NavTile* t : tiles_) {
        column->addWidget(t);
        column->addSpacing(2);
    }
    column->addSpacing(10);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui_kit::style::css(ui_kit::style::hairline)));
    column->addWidget(line);
    column->addSpacing(12);

    // Recent chats: title, refresh, search, import.
    auto* recent = new QHBoxLayout;
    auto* recentLabel = ui_kit::makeLabel(QStringLiteral("RECENT CHATS"), 11, QFont::Bold, ui_kit::style::muted, this);
    recent->addWidget(recentLabel);
    recent->addStretch(1);
    auto* refresh = new ui_kit::IconButton(ui_kit::Icon::refresh, ui_kit::style::muted, QStringLiteral("Refresh Chats  ") + ui_kit::shortcutHint(ui_kit::HomeCommand::refreshChats), 26, 15, this);
    refresh->setObjectName(QStringLiteral("refreshChatsButton"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { host_._initChatsAndStorage(true); });
    recent->addWidget(refresh);
    column->addLayout(recent);
    column->addSpacing(6);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("sidebarSearchField"));
    search_->setPlaceholderText(QStringLiteral("Search chats\u2026"));
    search_->setFixedHeight(28);
    search_->setFont(dovrinFont(12.5));
    search_->addAction(ui_kit::icons::icon(ui_kit::Icon::search, ui_kit::style::muted, 14), QLineEdit::LeadingPosition);
    search_->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:8px;padding:0 6px;"
                                          "color:%3;}QLineEdit:focus{border:1px solid %4;}")
                               .arg(ui_kit::style::css(ui_kit::style::sidebarField), ui_kit::style::css(ui_kit::style::hairline),
                                    ui_kit::style::css(ui_kit::style::text), ui_kit::style::css(ui_kit::style::accent)));
    host_.setSidebarSearchField(search_);
    // Every edit is forwarded to the host as the sidebar query.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { host_.setSidebarQuery(text); });
    searchRow->addWidget(search_, 1);
    clear_ = new ui_kit::IconButton(ui_kit::Icon::close, ui_kit::style::muted, QStringLiteral("Clear Search"), 24, 13, this);
    clear_->setObjectName(QStringLiteral("clearSearchButton"));
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // Clearing the field reports the change, which empties the query and rebuilds.
        search_->clear();
        host_.setSidebarQuery(QString());
    });
    searchRow->addWidget(clear_);
    column->addLayout(searchRow);
    column->addSpacing(10);

    auto* import = ui_kit::makeButton(QStringLiteral("Import WhatsApp Chat (.zip)"), ui_kit::ButtonLook::filled, this, ui_kit::Icon::plus);
    import->setObjectName(QStringLiteral("sidebarImportButton"));
    import->setFont(dovrinFont(12, QFont::DemiBold));
    import->setStyleSheet(import->styleSheet().replace(QStringLiteral("padding:9px 16px"), QStringLiteral("padding:9px 4px")));
    connect(import, &QAbstractButton::clicked, this, [this] { host_._showImportDialog(); });
    column->addWidget(import);
    column->addSpacing(8);

    // The chat area: spinner, list or the empty note.
    chatArea_ = new QStackedWidget(this);
    // The page order matters: refresh picks the spinner as page 0 by index, and the list and empty
    // note by pointer.
    auto* spinnerPage = new QWidget;
    auto* sp = new QVBoxLayout(spinnerPage);
    spinner_ = new ui_kit::ProgressSpinner(ui_kit::style::accent, 22, 2.5);
    spinner_->setObjectName(QStringLiteral("sidebarSpinner"));
    sp->addStretch(1);
    sp->addWidget(spinner_, 0, Qt::AlignCenter);
    sp->addStretch(1);
    list_ = new SidebarChatList(host_);
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("sidebarEmptyNote"));
    auto* ep = new QVBoxLayout(empty_);
    ep->addStretch(1);
    ep->addWidget(new ui_kit::IconView(ui_kit::Icon::chatBubble, ui_kit::style::faint, 34), 0, Qt::AlignCenter);
    // Its text is set in refresh, depending on whether there are no chats at all or the filter
    // matched none.
    emptyText_ = ui_kit::makeLabel(QString(), 12.5, QFont::Medium, ui_kit::style::muted);
    emptyText_->setAlignment(Qt::AlignCenter);
    ep->addWidget(emptyText_);
    ep->addStretch(1);
    chatArea_->addWidget(spinnerPage);
    chatArea_->addWidget(list_);
    chatArea_->addWidget(empty_);
    column->addWidget(chatArea_, 1);
    column->addSpacing(8);

    account_ = new AccountRow(host_.homeWindow(), this);
    column->addWidget(account_);
    column->addSpacing(8);

    // Status band.
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("sidebarStatusBand"));
    band->setFixedHeight(40);
    band->setStyleSheet(
        QStringLiteral("#sidebarStatusBand{border-top:1px solid %1;}").arg(ui_kit::style::css(ui_kit::style::hairline)));
    auto* br = new QHBoxLayout(band);
    br->setContentsMargins(2, 0, 0, 0);
    br->setSpacing(6);
    br->addWidget(new ui_kit::IconView(ui_kit::Icon::folder, ui_kit::style::muted, 15));
    status_ = ui_kit::makeLabel(QString(), 11, QFont::Medium, ui_kit::style::muted);
    // The minimum width is sized from a sample string, so typical counts and sizes fit without
    // clipping.
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("000 chats \u2022 000.00 MB")));
    status_->setObjectName(QStringLiteral("sidebarStatus"));
    br->addWidget(status_, 1);
    auto* quick = ui_kit::makeButton(QStringLiteral("Quick Import"), ui_kit::ButtonLook::text, band);
    quick->setObjectName(QStringLiteral("quickImportButton"));
    quick->setFont(dovrinFont(12, QFont::DemiBold));
    quick->setStyleSheet(quick->styleSheet().replace(QStringLiteral("padding:6px 10px"), QStringLiteral("padding:4px 6px")));
    connect(quick, &QAbstractButton::clicked, this, [this] { host_._pickAndImportZip(); });
    br->addWidget(quick);
    column->addWidget(band);
}

NavTile* MacOSSidebar::_buildNavTile(ui_kit::Icon icon, MacOSWorkspaceSection section, const QString& label,
                                     const std::optional<QString>& badge)
{
    auto* tile = new NavTile(icon, label, this);
    // The object name joins "navTile." with the section's string form.
    tile->setObjectName(QStringLiteral("navTile.") + toString(section));
    tile->setBadge(badge);
    // A tile click switches the section and closes the overlay sidebar on narrow windows.
    connect(tile, &QAbstractButton::clicked, this,
            [this, section] { host_._switchSection(section, /*closeOverlayOnNarrow=*/true); });
    return tile;
}

void MacOSSidebar::refresh(bool visible)
{
    visible_ = visible;
    const auto& s = host_.homeState();
    // refresh dereferences the library, so homeState must hold one.
    const auto& lib = *s.library_;
    const auto& entries = lib.chatEntries();

    using S = MacOSWorkspaceSection;
    const std::array<S, 4> sections{S::chats, S::incognito, S::storage, S::about};
    // Badge rules: the chat count when any chats exist, "Active" while an incognito path is set,
    // the size once at least one byte is stored, and "v" plus the latest version when update info
    // exists.
    const std::array<std::optional<QString>, 4> badges{
        entries.empty() ? std::nullopt : std::optional<QString>(QString::number(entries.size())),
        s._incognitoPath ? std::optional<QString>(QStringLiteral("Active")) : std::nullopt,
        lib.totalBytes() >= 1 ? std::optional<QString>(library::_formatBytes(lib.totalBytes())) : std::nullopt,
        s._updateInfo ? std::optional<QString>(QStringLiteral("v") + s._updateInfo->latestVersion) : std::nullopt,
    };
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setSelected(s._section == sections[i]);
        tiles_[i]->setBadge(badges[i]);
    }

    // Text is set only when it differs, which avoids moving the cursor while typing and an extra
    // trip through textChanged.
    if (search_->text() != s._sidebarQuery)
        search_->setText(s._sidebarQuery);
    clear_->setVisible(!s._sidebarQuery.isEmpty());

    // While chats load, the spinner page shows and the list keeps its previous rows.
    if (lib.isLoadingChats()) {
        chatArea_->setCurrentWidget(chatArea_->widget(0));
    } else {
        std::vector<SidebarChatModel::Row> rows;
        const bool chatsShown = s._section == S::chats;
        const QString selected = lib.selectedChatFolder().value_or(QString());
        const bool hasSelection = lib.selectedChatFolder().has_value();
        // Entries are walked in reverse, so the last entry appears at the top of the list.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            auto chat = library::ChatMapEntry::fromJson(*it);
            if (!sidebarFilterAccepts(chat, s._sidebarQuery))
                continue;
            // A tile is highlighted only while the chats section is shown and a chat folder is
            // selected.
            const bool isSelected = chatsShown && hasSelection && chat.folder == selected;
            rows.push_back({*it, std::move(chat), isSelected});
        }
        const bool any = !rows.empty();
        list_->setRows(std::move(rows));
        if (any) {
            chatArea_->setCurrentWidget(list_);
        } else {
            // The note separates an empty library from a query that filtered out every chat.
            emptyText_->setText(entries.empty() ? QStringLiteral("No imported chats yet")
                                                : QStringLiteral("No matching chats"));
            chatArea_->setCurrentWidget(empty_);
        }
    }

    account_->show(s._isGuest);
    status_->setText(sidebarStatusText(qsizetype(entries.size()), lib.totalBytes()));
    // The backdrop is invalidated so the next paint captures it again.
    backdrop_.invalidate();
    update();
}

// As an overlay the sidebar gets a drop shadow. Docked, the effect is removed.
void MacOSSidebar::setOverlayLook(bool overlay)
{
    if (overlay_ == overlay)
        return;
    overlay_ = overlay;
    if (overlay) {
        dropShadow(this, ui_kit::style::shade(70), 24, QPointF(4, 0));
    } else {
        setGraphicsEffect(nullptr);
    }
    backdrop_.invalidate();
}

void MacOSSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The captured backdrop is tinted: nearly opaque (alpha 235) as an overlay, and light glass
    // (alpha 110) when docked.
    backdrop_.paint(p, this, rect(), 15);
    p.fillRect(rect(), overlay_ ? ui_kit::style::withAlpha(ui_kit::style::overlaySidebar, 235) : ui_kit::style::glass(110));
}

} // namespace dovrin::home
