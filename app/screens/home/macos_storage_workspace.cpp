/*
 * Builds the storage workspace: a frosted header with the sidebar toggle, a title and a
 * Recalculate action, over a scrolling centred column with a summary card and one card per chat.
 * refresh copies the library's total, its chat count and the toggle state into the widgets, then
 * calls rebuildRows. rebuildRows replaces the per-chat cards only when a signature of the total,
 * folders, names and sizes has changed. Every button callback holds a raw host pointer and checks
 * a QPointer to the home window first, so a click after that window is gone does nothing.
 * resizeEvent puts the header above the scroll body.
 */
#include "screens/home/macos_storage_workspace.h"

#include "library/storage_sizes.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/layouts.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dovrin::home {

namespace {

// Used twice in resizeEvent: once as the header's height and once as the body's top offset.
constexpr int kHeaderHeight = 60;

// A 5-high bar on a faint track, filled to a share.
class ShareBar : public QWidget {
public:
    ShareBar(double share, QWidget* parent = nullptr) : QWidget(parent), share_(share)
    {
        setFixedHeight(5);
        // Makes the share readable through the property system, since share_ itself is private.
        setProperty("share", share);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::track);
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
        // A zero share draws only the track. The fill is width × share, so a 200 px bar at 0.25
        // fills 50 px. Callers here pass storageShare, which keeps the value within 0..1.
        if (share_ > 0) {
            p.setBrush(ui_kit::style::accent);
            p.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 2.5, 2.5);
        }
    }

private:
    double share_;
};

} // namespace

QString savedChatsText(qsizetype count)
{
    // Only a count of exactly 1 takes the singular: 1 gives "1 Saved Chat", while 0 and 2 give
    // "Chats".
    return QString::number(count) + QStringLiteral(" Saved ") + (count == 1 ? QStringLiteral("Chat") : QStringLiteral("Chats"));
}

double storageShare(std::int64_t size, std::int64_t total)
{
    // A total of 0 or less returns 0, so the division below never divides by zero.
    if (total < 1)
        return 0;
    // For example, 3 MB of 12 MB gives 0.25, and a size larger than the total is clamped to 1.
    return std::clamp(double(size) / double(total), 0.0, 1.0);
}

MacOSStorageWorkspace::MacOSStorageWorkspace(StorageWorkspaceHost& host)
    : WorkspaceView(host.homeWindow(), MacOSWorkspaceSection::storage), host_(host)
{
    header_ = new ui_kit::FrostedBar(this);
    header_->setObjectName(QStringLiteral("storageHeader"));
    toggle_ = host_._buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    QHBoxLayout* row = header_->row();
    row->addWidget(toggle_);
    row->addWidget(new ui_kit::IconView(ui_kit::Icon::storage, ui_kit::style::accent, 22, header_));
    row->addWidget(ui_kit::makeLabel(QStringLiteral("Storage Management"), 16, QFont::Bold, ui_kit::style::text, header_));
    row->addStretch(1);
    // The recalculation runs on the raw host pointer only while the home window still exists.
    QPointer<QWidget> h(host.homeWindow());
    auto* recalc = _buildToolbarAction(
        ui_kit::Icon::refresh, QStringLiteral("Recalculate"),
        [h, host = &host] {
            if (h)
                host->_calculateStorageSizes();
        },
        QStringLiteral("Recalculate disk usage"));
    recalc->setParent(header_);
    recalc->setObjectName(QStringLiteral("recalculatePill"));
    row->addWidget(recalc);

    // body_ is the scroll area; resizeEvent places it below the header.
    QScrollArea* scroll = ui_kit::makeWorkspaceScroll(this);
    body_ = scroll;

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("storageBody"));
    page->setStyleSheet(QStringLiteral("#storageBody{background:transparent;}"));
    // The content column is centred and never grows wider than kBodyMaxWidth (820).
    QVBoxLayout* col = ui_kit::addCentredColumn(page, kBodyMaxWidth);

    // Summary card.
    auto* summary = new QWidget;
    auto* sr = new QHBoxLayout(summary);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(16);
    sr->addWidget(new ui_kit::IconTile(ui_kit::Icon::pieChart, 52, 26, 26, ui_kit::IconTile::Fill::solid, ui_kit::style::accentSoft, ui_kit::style::accent));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(ui_kit::makeLabel(QStringLiteral("Total Disk Space Used by Imported Chats"), 13, QFont::Medium, ui_kit::style::muted));
    total_ = ui_kit::makeLabel(QString(), 28, QFont::Bold, ui_kit::style::text);
    total_->setObjectName(QStringLiteral("storageTotal"));
    texts->addWidget(total_);
    sr->addLayout(texts, 1);
    countPill_ = ui_kit::makeLabel(QString(), 12.5, QFont::DemiBold, ui_kit::style::accentDark);
    countPill_->setObjectName(QStringLiteral("storageCountPill"));
    countPill_->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;padding:5px 12px;").arg(ui_kit::style::css(ui_kit::style::accentSoft)));
    sr->addWidget(countPill_, 0, Qt::AlignVCenter);
    col->addWidget(_buildDesktopCard(summary, 22));
    col->addSpacing(24);

    col->addWidget(ui_kit::makeLabel(QStringLiteral("Storage Breakdown by Chat"), 16, QFont::Bold, ui_kit::style::text));
    col->addSpacing(12);
    rowsHost_ = new QWidget;
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    col->addWidget(rowsHost_);
    col->addStretch(1);
    scroll->setWidget(page);
}

void MacOSStorageWorkspace::refresh(bool sidebarVisible, bool docked)
{
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);
    const auto& lib = *host_.homeState().library_;
    // While the library is still calculating, the total shows "Calculating…" instead of a byte
    // count.
    total_->setText(lib.isCalculatingStorage() ? QStringLiteral("Calculating\u2026")
                                               : library::_formatBytes(lib.totalBytes()));
    countPill_->setText(savedChatsText(qsizetype(lib.chatEntries().size())));
    // Called on every refresh; it returns early when the signature is unchanged.
    rebuildRows();
}

void MacOSStorageWorkspace::rebuildRows()
{
    const auto& lib = *host_.homeState().library_;
    const auto& entries = lib.chatEntries();
    // Rows are made anew only when what they show changed.
    QString signature = QString::number(lib.totalBytes());
    for (const auto& e : entries) {
        const auto chat = library::ChatMapEntry::fromJson(e);
        signature += QLatin1Char('\x1f') + chat.folder + QLatin1Char('\x1e') + chat.name + QLatin1Char('\x1e')
                     + QString::number(lib.chatSizes().value(chat.folder, 0));
    }
    // rowsBuilt_ forces the first build whatever the signature is.
    if (rowsBuilt_ && signature == rowsSignature_)
        return;
    rowsBuilt_ = true;
    rowsSignature_ = signature;

    // Empties the layout one item at a time until takeAt returns null. hide() takes each old card
    // off screen at once, while deleteLater() waits for the event loop before destroying it.
    // Deleting the item only frees the layout entry, not the widget.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // An empty library shows a single centred note card instead of rows.
    if (entries.empty()) {
        auto* note = ui_kit::makeLabel(QStringLiteral("No saved chats taking up storage space."), 13.5, QFont::Normal, ui_kit::style::muted);
        note->setObjectName(QStringLiteral("storageEmptyNote"));
        note->setAlignment(Qt::AlignCenter);
        rows_->addWidget(_buildDesktopCard(note, 28));
        return;
    }

    QPointer<QWidget> guard(host_.homeWindow());
    StorageWorkspaceHost* host = &host_;
    // Iterates in reverse, so the last entry of chatEntries appears at the top.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // The entry is copied so the delete callback owns its own value after this loop ends.
        const library::ChatEntry entry = *it;
        const auto chat = library::ChatMapEntry::fromJson(entry);
        const QString v = chat.folder;
        // A folder with no recorded size counts as 0 bytes and gets an empty share bar.
        const std::int64_t size = lib.chatSizes().value(v, 0);

        auto* content = new QWidget;
        auto* r = new QHBoxLayout(content);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(14);
        r->addWidget(new ui_kit::IconTile(ui_kit::Icon::chatBubble, 38, 19, 10, ui_kit::IconTile::Fill::solid, ui_kit::style::accentSoft, ui_kit::style::accent));
        auto* mid = new QVBoxLayout;
        mid->setSpacing(7);
        auto* name = new ui_kit::ElidedLabel(chat.nameOr(QStringLiteral("Unknown")), 14,
                                             QFont::DemiBold, ui_kit::style::text);
        mid->addWidget(name);
        // The bar's share is measured against the library total: a 2 MB chat in an 8 MB library
        // fills a quarter.
        mid->addWidget(new ShareBar(storageShare(size, lib.totalBytes())));
        r->addLayout(mid, 1);
        auto* bytes = ui_kit::makeLabel(library::_formatBytes(size), 13, QFont::DemiBold, ui_kit::style::body);
        bytes->setObjectName(QStringLiteral("storageRowSize"));
        // The size column is at least 80 px wide, so right-aligned sizes line up even when the
        // values are short.
        bytes->setMinimumWidth(80);
        bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(bytes);
        auto* open = ui_kit::makeButton(QStringLiteral("Open"), ui_kit::ButtonLook::text);
        open->setObjectName(QStringLiteral("storageOpenButton"));
        // Open passes the folder name and false to the host.
        connect(open, &QAbstractButton::clicked, this, [guard, host, v] {
            if (guard)
                host->openChat(v, false);
        });
        r->addWidget(open);
        auto* del = new ui_kit::IconButton(ui_kit::Icon::trash, ui_kit::style::danger, QStringLiteral("Delete Chat & Free Space"), 32, 18);
        del->setObjectName(QStringLiteral("storageDeleteButton"));
        // Delete hands the whole captured entry to the host's confirm-and-delete step.
        connect(del, &QAbstractButton::clicked, this, [guard, host, entry] {
            if (guard)
                host->_confirmAndDeleteChat(entry);
        });
        r->addWidget(del);

        // The layout's spacing is 0, so the card's 10 px bottom margin is what separates one row
        // from the next.
        QWidget* card = _buildDesktopCard(content, 14, QMargins(0, 0, 0, 10));
        card->setObjectName(QStringLiteral("storageRow"));
        // The folder is stored on the card as a property so each card can be told apart from the
        // others.
        card->setProperty("folder", v);
        rows_->addWidget(card);
    }
}

void MacOSStorageWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    ui_kit::placeHeaderAndBody(header_, body_, size(), kHeaderHeight, kHeaderHeight);
}

} // namespace dovrin::home
