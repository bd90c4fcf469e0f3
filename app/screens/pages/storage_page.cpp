/*
 * The storage page lists the saved chats with the disk size of each. The constructor builds the
 * summary card and a stacked area holding a spinner, the list and an empty message, then starts
 * loading. Loading tidies the library, reads the index, measures each chat folder and sums the
 * sizes. rebuild redraws the total and the rows from _chatEntries and _chatSizes, which the
 * loading coroutine fills. Deleting asks for confirmation, deletes by position in the on-disk
 * index, and always reloads. Each coroutine keeps a QPointer to the page and stops after any await
 * if the page is gone.
 */
#include "screens/pages/storage_page.h"

#include "components/glass_container.h"
#include "framework/app_engine.h"
#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "library/chat_library.h"
#include "library/positional_index.h"
#include "library/storage_sizes.h"
#include "screens/pages/page_chrome.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace dovrin {

namespace {

// These values are the indices used with insertWidget and setCurrentIndex, so their order must
// match.
enum AreaPage { loadingPage, listPage, emptyPage };

} // namespace

StorageInfoPage::StorageInfoPage(QWidget* parent) : PageFrame(QStringLiteral("Storage Info"), Back::shown, parent)
{
    setObjectName(QStringLiteral("StorageInfoPage"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The body runs under the app bar, so the top margin of bar height plus 8 keeps the content
    // below the bar.
    column->setContentsMargins(0, appBarHeight + 8, 0, 0);
    column->setSpacing(0);

    // Summary card.
    auto* summary = new QWidget;
    auto* sr = new QHBoxLayout(summary);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(16);
    sr->addWidget(new ui_kit::IconTile(ui_kit::Icon::storage, 56, 28, 28, ui_kit::IconTile::Fill::solid,
                                       withOpacity(ui_kit::style::accent, 0.12), ui_kit::style::accent));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    texts->addWidget(ui_kit::makeLabel(QStringLiteral("Space Used by Chats"), 14, QFont::Medium, ui_kit::style::muted));
    total_ = ui_kit::makeLabel(QString(), 26, QFont::Bold, ui_kit::style::text);
    total_->setObjectName(QStringLiteral("storageTotal"));
    texts->addWidget(total_);
    texts->addStretch(1);
    sr->addLayout(texts, 1);
    column->addWidget(new GlassContainer(summary, QMargins(20, 20, 20, 20), QMargins(16, 0, 16, 0),
                                         BorderRadius::all(24), 15));

    auto* heading = ui_kit::makeLabel(QStringLiteral("Saved Chats"), 18, QFont::Bold, ui_kit::style::text);
    heading->setContentsMargins(20, 20, 20, 10);
    column->addWidget(heading);

    auto* area = area_ = new QStackedWidget;
    area->setObjectName(QStringLiteral("storageArea"));
    auto* spinnerPage = new QWidget;
    auto* sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(new ui_kit::ProgressSpinner(ui_kit::style::accent), 0, Qt::AlignCenter);
    area->insertWidget(loadingPage, spinnerPage);
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("storageRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(16, 0, 16, 16);
    rowsLayout_->setSpacing(0);
    area->insertWidget(listPage, pages::transparentScrollArea(rows_));
    auto* empty = ui_kit::makeLabel(QStringLiteral("No chats found."), 15, QFont::Normal, ui_kit::style::muted);
    empty->setObjectName(QStringLiteral("storageEmptyText"));
    empty->setAlignment(Qt::AlignCenter);
    area->insertWidget(emptyPage, empty);
    column->addWidget(area, 1);
    setBody(body);

    rebuild();
    // The coroutine runs on its own; the constructor carries on once it first awaits.
    _loadChatsAndCalculateStorage();  // not awaited
}

QCoro::Task<> StorageInfoPage::_loadChatsAndCalculateStorage()
{
    QPointer<StorageInfoPage> self(this);
    _isLoading = true;
    rebuild();

    // Without the path plugin or a documents folder nothing is read, and the entries and folder
    // kept from an earlier run are counted again.
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    if (!documents.isEmpty()) {
        _chatsDir = documents + QLatin1Char('/') + QLatin1String(library::kChatsFolderName);
        _chatIndexFile = *_chatsDir + QLatin1Char('/') + QLatin1String(library::kChatIndexFileName);
        // What interrupted imports and deletions left goes before anything is counted.
        auto tidy = library::cleanUpLibrary(*_chatsDir, *_chatIndexFile);
        co_await std::move(tidy);
        if (!self)
            co_return;
        auto read = library::readIndexObject(*_chatIndexFile);
        const library::IndexRead found = co_await std::move(read);
        if (!self)
            co_return;
        if (found.status == library::IndexRead::Status::Missing) {
            _chatEntries = {};
        } else if (found.status == library::IndexRead::Status::Read) {
            // A missing or null "chatMap" keeps the rows that were there.
            const auto it = found.index.find("chatMap");
            if (it != found.index.end() && !it->is_null())
                _chatEntries = library::chatMapOf(found.index);
        }
        // An index that cannot be read keeps the rows too; nothing is written over it.
    }

    // Entries and folder are copied so that awaiting a size cannot see them change partway through
    // the loop.
    const library::ChatEntries entries = _chatEntries;
    const std::optional<QString> chatsDir = _chatsDir;
    std::int64_t total = 0;
    // Old sizes are cleared first, so a folder that is no longer listed keeps no size.
    _chatSizes.clear();
    for (const auto& entry : entries) {
        const QString folder = library::ChatMapEntry::fromJson(entry).folder;
        std::int64_t size = 0;
        // A value whose last segment is "", "." or ".." has no chat folder: it counts 0
        // rather than the library or the documents folder.
        if (const auto path = chatsDir ? library::chatFolderPath(*chatsDir, folder) : std::nullopt) {
            auto count = _getDirSize(*path);
            size = co_await std::move(count);
            if (!self)
                co_return;
        }
        _chatSizes[folder] = size;
        total += size;
    }
    _totalBytes = total;
    _isLoading = false;
    rebuild();
}

QCoro::Task<std::int64_t> StorageInfoPage::_getDirSize(QString folder)
{
    auto measure = library::measureDirectory(std::move(folder));
    const library::DirSize size = co_await std::move(measure);
    // A measuring error is printed to stdout after sizeErrorPrefix; the bytes measured are still
    // returned and counted.
    if (size.error) {
        const QByteArray line = QByteArray(sizeErrorPrefix) + size.error->toUtf8() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    co_return size.bytes;
}

void StorageInfoPage::_deleteChat(int index)
{
    // The callback holds a QPointer, so a confirmation that arrives after the page is gone does
    // nothing.
    QPointer<StorageInfoPage> self(this);
    pages::showDeleteChatDialog(this,
                                QStringLiteral("Are you sure you want to delete this chat? This will free up storage "
                                               "space."),
                                [self, index] {
                                    if (self)
                                        self->_confirmDeleteChat(index);
                                });
}

QCoro::Task<> StorageInfoPage::_confirmDeleteChat(int index)
{
    QPointer<StorageInfoPage> self(this);
    _isLoading = true;
    rebuild();

    // If the folder or index path is unknown, or the index is out of range, nothing is deleted and
    // the page just reloads.
    if (_chatsDir && _chatIndexFile && index >= 0 && std::size_t(index) < _chatEntries.size()) {
        // Checked against the index as it is on disk: the position must still hold the
        // entry this row showed.
        auto deletion = library::deleteChatAtPositionInFile(*_chatsDir, *_chatIndexFile, std::size_t(index),
                                                            _chatEntries[std::size_t(index)],
                                                            library::IndexRewrite::ChatMapOnly);
        const library::PositionDeletion done = co_await std::move(deletion);
        if (!self)
            co_return;
        // On Deleted the entries come from the index that was written. NoSuchEntry shows nothing,
        // and any other result shows the error dialog if the page is still shown.
        if (done.status == library::PositionDeletion::Status::Deleted)
            _chatEntries = library::chatMapOf(done.index);
        else if (done.status != library::PositionDeletion::Status::NoSuchEntry && isStillShown(this))
            pages::showPageErrorDialog(this, QString::fromUtf16(library::kDeleteFailedMessage));
    }
    // Also after a failure: the reload shows what is on disk and ends the loading state.
    auto reload = _loadChatsAndCalculateStorage();
    co_await std::move(reload);
}

QWidget* StorageInfoPage::buildRow(int position, const library::ChatEntry& entry)
{
    const auto chat = library::ChatMapEntry::fromJson(entry);
    const QString folder = chat.folder;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ui_kit::IconTile(ui_kit::Icon::chatBubble, 40, 20, 10, ui_kit::IconTile::Fill::solid,
                                        withOpacity(ui_kit::style::accent, 0.12), ui_kit::style::accent));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = ui_kit::wrappedLabel(chat.nameOr(QStringLiteral("Unknown")), 15, QFont::Bold,
                                      ui_kit::style::text);
    name->setObjectName(QStringLiteral("storageRowName"));
    // The name is held to two lines plus 2 px.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(name);
    // The size is looked up by folder; a folder that was never measured shows 0 bytes.
    auto* size = ui_kit::makeLabel(library::_formatBytes(_chatSizes.value(folder, 0)), 13, QFont::Normal, ui_kit::style::muted);
    size->setObjectName(QStringLiteral("storageRowSize"));
    texts->addWidget(size);
    row->addLayout(texts, 1);
    auto* remove = pages::appBarButton(ui_kit::Icon::trash, QStringLiteral("Delete Chat"),
                                       ui_kit::style::pageDanger);
    remove->setObjectName(QStringLiteral("storageDeleteButton"));
    QPointer<StorageInfoPage> self(this);
    // Clicks are ignored while loading, so no deletion starts during a load or during another
    // deletion.
    connect(remove, &QAbstractButton::clicked, this, [self, position] {
        if (self && !self->_isLoading)
            self->_deleteChat(position);
    });
    row->addWidget(remove);

    auto* panel = new GlassContainer(content, QMargins(14, 12, 10, 12), QMargins(0, 0, 0, 12), BorderRadius::all(16), 15);
    panel->setObjectName(QStringLiteral("storageRow"));
    panel->setProperty("position", position);
    panel->setProperty("folder", folder);
    return panel;
}

void StorageInfoPage::rebuild()
{
    total_->setText(_isLoading ? QStringLiteral("Calculating...") : library::_formatBytes(_totalBytes));

    QStackedWidget* area = area_;
    // Every old row is hidden at once and deleted later. The stretch item from the previous
    // rebuild is removed and freed here too, as an item with no widget.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_isLoading) {
        area->setCurrentIndex(loadingPage);
        return;
    }
    if (_chatEntries.empty()) {
        area->setCurrentIndex(emptyPage);
        return;
    }
    const int n = int(_chatEntries.size());
    for (int i = 0; i < n; ++i) {
        // Example: with n = 3 the rows show positions 2, 1 and 0. The position passed to buildRow
        // stays the index in _chatEntries that the delete button uses.
        const int position = n - 1 - i;  // newest first
        QWidget* row = buildRow(position, _chatEntries[std::size_t(position)]);
        rowsLayout_->addWidget(row);
        row->show();  // in this frame, not on the layout's next turn
    }
    // The stretch keeps the rows packed at the top when they do not fill the area.
    rowsLayout_->addStretch(1);
    area->setCurrentIndex(listPage);
}

} // namespace dovrin
