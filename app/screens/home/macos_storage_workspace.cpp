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

namespace dovrin::macos {

namespace {

constexpr int kHeaderHeight = 60;

// A 5-high bar on a faint track, filled to a share.
class ShareBar : public QWidget {
public:
    ShareBar(double share, QWidget* parent = nullptr) : QWidget(parent), share_(share)
    {
        setFixedHeight(5);
        setProperty("share", share);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::track);
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
        if (share_ > 0) {
            p.setBrush(style::accent);
            p.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 2.5, 2.5);
        }
    }

private:
    double share_;
};

} // namespace

QString savedChatsText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" Saved ") + (count == 1 ? QStringLiteral("Chat") : QStringLiteral("Chats"));
}

double storageShare(std::int64_t size, std::int64_t total)
{
    if (total < 1)
        return 0;
    return std::clamp(double(size) / double(total), 0.0, 1.0);
}

MacOSStorageWorkspace::MacOSStorageWorkspace(StorageWorkspaceHost& host)
    : WorkspaceView(host.homeWindow(), MacOSWorkspaceSection::storage), host_(host)
{
    header_ = new FrostedBar(this);
    header_->setObjectName(QStringLiteral("storageHeader"));
    toggle_ = host_._buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    QHBoxLayout* row = header_->row();
    row->addWidget(toggle_);
    row->addWidget(new IconView(Icon::storage, style::accent, 22, header_));
    row->addWidget(makeLabel(QStringLiteral("Storage Management"), 16, QFont::Bold, style::text, header_));
    row->addStretch(1);
    QPointer<QWidget> h(host.homeWindow());
    auto* recalc = _buildToolbarAction(
        Icon::refresh, QStringLiteral("Recalculate"),
        [h, host = &host] {
            if (h)
                host->_calculateStorageSizes();
        },
        QStringLiteral("Recalculate disk usage"));
    recalc->setParent(header_);
    recalc->setObjectName(QStringLiteral("recalculatePill"));
    row->addWidget(recalc);

    QScrollArea* scroll = makeWorkspaceScroll(this);
    body_ = scroll;

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("storageBody"));
    page->setStyleSheet(QStringLiteral("#storageBody{background:transparent;}"));
    QVBoxLayout* col = addCentredColumn(page, kBodyMaxWidth);

    // Summary card.
    auto* summary = new QWidget;
    auto* sr = new QHBoxLayout(summary);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(16);
    sr->addWidget(new IconTile(Icon::pieChart, 52, 26, 26, IconTile::Fill::solid, style::accentSoft, style::accent));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeLabel(QStringLiteral("Total Disk Space Used by Imported Chats"), 13, QFont::Medium, style::muted));
    total_ = makeLabel(QString(), 28, QFont::Bold, style::text);
    total_->setObjectName(QStringLiteral("storageTotal"));
    texts->addWidget(total_);
    sr->addLayout(texts, 1);
    countPill_ = makeLabel(QString(), 12.5, QFont::DemiBold, style::accentDark);
    countPill_->setObjectName(QStringLiteral("storageCountPill"));
    countPill_->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;padding:5px 12px;").arg(style::css(style::accentSoft)));
    sr->addWidget(countPill_, 0, Qt::AlignVCenter);
    col->addWidget(_buildDesktopCard(summary, 22));
    col->addSpacing(24);

    col->addWidget(makeLabel(QStringLiteral("Storage Breakdown by Chat"), 16, QFont::Bold, style::text));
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
    total_->setText(lib.isCalculatingStorage() ? QStringLiteral("Calculating\u2026")
                                               : library::_formatBytes(lib.totalBytes()));
    countPill_->setText(savedChatsText(qsizetype(lib.chatEntries().size())));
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
    if (rowsBuilt_ && signature == rowsSignature_)
        return;
    rowsBuilt_ = true;
    rowsSignature_ = signature;

    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    if (entries.empty()) {
        auto* note = makeLabel(QStringLiteral("No saved chats taking up storage space."), 13.5, QFont::Normal, style::muted);
        note->setObjectName(QStringLiteral("storageEmptyNote"));
        note->setAlignment(Qt::AlignCenter);
        rows_->addWidget(_buildDesktopCard(note, 28));
        return;
    }

    QPointer<QWidget> guard(host_.homeWindow());
    StorageWorkspaceHost* host = &host_;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const library::ChatEntry entry = *it;
        const auto chat = library::ChatMapEntry::fromJson(entry);
        const QString v = chat.folder;
        const std::int64_t size = lib.chatSizes().value(v, 0);

        auto* content = new QWidget;
        auto* r = new QHBoxLayout(content);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(14);
        r->addWidget(new IconTile(Icon::chatBubble, 38, 19, 10, IconTile::Fill::solid, style::accentSoft, style::accent));
        auto* mid = new QVBoxLayout;
        mid->setSpacing(7);
        auto* name = new ElidedLabel(chat.nameOr(QStringLiteral("Unknown")), 14,
                                     QFont::DemiBold, style::text);
        mid->addWidget(name);
        mid->addWidget(new ShareBar(storageShare(size, lib.totalBytes())));
        r->addLayout(mid, 1);
        auto* bytes = makeLabel(library::_formatBytes(size), 13, QFont::DemiBold, style::body);
        bytes->setObjectName(QStringLiteral("storageRowSize"));
        bytes->setMinimumWidth(80);
        bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(bytes);
        auto* open = makeButton(QStringLiteral("Open"), ButtonLook::text);
        open->setObjectName(QStringLiteral("storageOpenButton"));
        connect(open, &QAbstractButton::clicked, this, [guard, host, v] {
            if (guard)
                host->openChat(v, false);
        });
        r->addWidget(open);
        auto* del = new IconButton(Icon::trash, style::danger, QStringLiteral("Delete Chat & Free Space"), 32, 18);
        del->setObjectName(QStringLiteral("storageDeleteButton"));
        connect(del, &QAbstractButton::clicked, this, [guard, host, entry] {
            if (guard)
                host->_confirmAndDeleteChat(entry);
        });
        r->addWidget(del);

        QWidget* card = _buildDesktopCard(content, 14, QMargins(0, 0, 0, 10));
        card->setObjectName(QStringLiteral("storageRow"));
        card->setProperty("folder", v);
        rows_->addWidget(card);
    }
}

void MacOSStorageWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    placeHeaderAndBody(header_, body_, size(), kHeaderHeight, kHeaderHeight);
}

} // namespace dovrin::macos
