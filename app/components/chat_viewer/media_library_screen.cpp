/*
 * Shows a chat folder's files in a dialog with three tabs, photos, videos and documents, each
 * backed by one page of a stacked widget that follows the tab bar. The constructor sorts the names
 * through the library logic before any page is built. Each page takes one of three forms, decided
 * by its count. An empty page is a centred label. A short page builds every tile or row at once
 * and places a medium-rectangle ad slot below it. A scrolling page is a LazyListView that gets an
 * item count and per-item extent and builder functions, with ad slots interleaved by the logic's
 * index mapping. Clicking a tile opens the image viewer or the video player; clicking a document
 * opens the PDF viewer or shows a notice.
 */
#include "components/chat_viewer/media_library_screen.h"

#include "components/admob_banner.h"
#include "components/chat_viewer/lazy_list_view.h"
#include "components/chat_viewer/library_thumbnails.h"
#include "components/chat_viewer/media/pdf_viewer_screen.h"
#include "components/chat_viewer/media/video_player_screen.h"
#include "components/fullscreen_image_view.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "model/media_library_logic.h"
#include "ui_kit/clickable.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icons.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dovrin {

namespace ml = model::media_library;

namespace {

// Height of a document row without its divider. A row with the 1-pixel hairline is one pixel
// taller, and the scrolling list's extent counts that extra pixel.
constexpr int kDocumentRowHeight = 64;
// The scrolling lists keep 1 at their sides and 2 at their ends.
constexpr QMargins kListPadding{1, 2, 1, 2};


// A photo: its thumbnail filling the square, cut to it.
class PhotoTile : public ui_kit::Clickable {
public:
    PhotoTile(QString path, LibraryThumbnails* cache, std::function<void()> onClick)
        : ui_kit::Clickable(std::move(onClick)), path_(std::move(path)), cache_(cache)
    {
        setObjectName(QStringLiteral("photoTile"));
        // With this attribute Qt does not clear the tile before painting, which is why paintEvent
        // fills the whole rect in every branch.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The cache announces every finished thumbnail. Each tile repaints only for its own path,
        // and the repaint asks the cache again.
        connect(cache_, &LibraryThumbnails::thumbnailReady, this, [this](const QString& p) {
            if (p == path_)
                update();
        });
    }

    const QString& path() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The image is asked for only until one comes back; after that the tile keeps its own copy
        // and does not ask again.
        if (image_.isNull() && cache_)
            image_ = cache_->thumbnail(path_);
        // No thumbnail yet: a plain border-coloured square stands in until thumbnailReady triggers
        // a repaint.
        if (image_.isNull()) {
            p.fillRect(rect(), ui_kit::style::border);
            return;
        }
        // Scaled once per tile size: scrolling then only copies pixels.
        const qreal dpr = devicePixelRatioF();
        // Device pixels, not logical ones. A 100 × 100 tile at a ratio of 2 needs a 200 × 200
        // pixmap.
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (cover_.size() != pixels) {
            // Cover: the largest centred part of the thumbnail with the tile's shape.
            QSizeF src = QSizeF(size());
            // scale() fits the tile's shape inside the image. For a 100 × 100 tile and a 400 × 300
            // image, src becomes 300 × 300, and the crop starts at x 50, y 0.
            src.scale(QSizeF(image_.size()), Qt::KeepAspectRatio);
            const QRect from = QRectF(QPointF((image_.width() - src.width()) / 2, (image_.height() - src.height()) / 2),
                                      src)
                                   .toRect();
            cover_ = QPixmap::fromImage(
                image_.copy(from).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            // With the ratio set, drawing at 0,0 covers exactly the tile's logical size.
            cover_.setDevicePixelRatio(dpr);
        }
        // The tile paints every pixel (it is opaque): a transparent picture sits on the page.
        if (cover_.hasAlphaChannel())
            p.fillRect(rect(), ui_kit::style::page);
        p.drawPixmap(0, 0, cover_);
    }

private:
    QString path_;
    // A QPointer becomes null if the cache is deleted, and paintEvent then stops asking it.
    QPointer<LibraryThumbnails> cache_;
    QImage image_;
    QPixmap cover_;
};

// A video: no frame is read, a dark tile with the play mark.
class VideoTile : public ui_kit::Clickable {
public:
    VideoTile(QString path, std::function<void()> onClick) : ui_kit::Clickable(std::move(onClick)), path_(std::move(path))
    {
        setObjectName(QStringLiteral("videoTile"));
    }
    const QString& path() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui_kit::style::videoTile);
        // The mark is 40% of the shorter side, capped at 40: a 60-pixel tile gets 24, and a
        // 120-pixel tile gets 40.
        const double g = std::min(40.0, std::min(width(), height()) * 0.4);
        const QPointF c = QRectF(rect()).center();
        ui_kit::icons::paint(p, ui_kit::Icon::playCircle, QRectF(c.x() - g / 2, c.y() - g / 2, g, g), Qt::white);
    }

private:
    QString path_;
};

// n tiles three to a row, square, 2 apart, as tall as its rows.
class ShortGrid : public QWidget {
public:
    explicit ShortGrid(QWidget* parent = nullptr) : QWidget(parent)
    {
        // Preferred rather than Fixed: a fixed policy would cap the height at the hint.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets a parent layout, such as the short page's column, ask for the height at its actual
        // width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void addTile(QWidget* tile)
    {
        tile->setParent(this);
        tiles_.push_back(tile);
        // Makes the parent layout ask heightForWidth again now that the row count may have
        // changed.
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int rows = ml::gridRowCount(int(tiles_.size()));
        // Rows of square cells plus the gaps between them. With the three columns 2 apart
        // described above, a width of 302 gives cells of 99, and 4 tiles make 2 rows, 200 tall.
        return rows <= 0 ? 0 : rows * cell(w) + (rows - 1) * ml::kGridSpacing;
    }
    // 300 is only a nominal width; the real height comes from heightForWidth at the given width.
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int c = cell(width());
        for (size_t i = 0; i < tiles_.size(); ++i) {
            // Tiles are placed by hand in row-major order: tile i goes to row i / columns and
            // column i % columns.
            const int row = int(i) / ml::kGridColumns, col = int(i) % ml::kGridColumns;
            tiles_[i]->setGeometry(col * (c + ml::kGridSpacing), row * (c + ml::kGridSpacing), c, c);
        }
    }

private:
    // Whatever integer division leaves over stays blank at the right. Widths narrower than the
    // gaps give cells of 0, not negative ones.
    static int cell(int w) { return std::max(0, (w - (ml::kGridColumns - 1) * ml::kGridSpacing) / ml::kGridColumns); }
    std::vector<QWidget*> tiles_;
};

// One item of a scrolling grid: three cells of equal width, each a square tile with 1
// around it; cells past the last name stay empty.
class GridRow : public QWidget {
public:
    explicit GridRow(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("gridRow")); }
    void setCell(int column, QWidget* tile)
    {
        tile->setParent(this);
        cells_[size_t(column)] = tile;
    }
    QWidget* cell(int column) const { return cells_[size_t(column)]; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int cellWidth = width() / ml::kGridColumns;
        // Each tile keeps a pixel of space on every side. At width 300 the cells are 100 wide, and
        // the tiles are 98 × 98 at x 1, 101 and 201.
        const int side = std::max(0, cellWidth - 2);
        for (int c = 0; c < ml::kGridColumns; ++c)
            if (cells_[size_t(c)])
                cells_[size_t(c)]->setGeometry(c * cellWidth + 1, 1, side, side);
    }

private:
    // Null entries are the empty cells after the last name, and resizeEvent skips them.
    std::array<QWidget*, ml::kGridColumns> cells_{};
};

// An ad slot: a box of the given size (a width of 0 takes the full width) with space
// above and below, holding an AdMobBanner that draws nothing.
QWidget* adSlot(int width, int height, int margin, std::optional<QSize> adSize)
{
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("adSlot"));
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, margin, 0, margin);
    auto* box = new QWidget(slot);
    box->setObjectName(QStringLiteral("adSlotBox"));
    // With a width the box is fixed in both directions and centred below; with 0 it stretches
    // across the slot.
    if (width > 0)
        box->setFixedSize(width, height);
    else
        box->setFixedHeight(height);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(new AdMobBanner(adSize, box));
    layout->addWidget(box, 0, width > 0 ? Qt::AlignHCenter : Qt::Alignment());
    // The slot's height is the box plus a margin above and below. For list slots, this is the
    // value listSlotExtent reports to the list.
    slot->setFixedHeight(height + 2 * margin);
    return slot;
}

QWidget* shortPageSlot()
{
    return adSlot(ml::kShortPageSlot.width(), ml::kShortPageSlot.height(), ml::kShortPageSlotMargin,
                  AdMobBanner::mediumRectangle);
}

QWidget* listSlot() { return adSlot(0, ml::kListSlotHeight, ml::kListSlotMargin, std::nullopt); }

// Must stay equal to the height adSlot fixes for listSlot(), or the list would reserve the wrong
// space for that item.
int listSlotExtent() { return ml::kListSlotHeight + 2 * ml::kListSlotMargin; }

// A short page: the content, then the 300 × 250 slot centred in the height left. When
// wide cells make the whole taller than the page, it scrolls rather than being cut.
QWidget* shortPage(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Keeps the column as wide as the viewport, so ShortGrid's heightForWidth sees the real width.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useSlimScrollBar(area);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(kListPadding);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Two equal stretches centre the slot in the height the content leaves. When the content fills
    // the page they shrink to zero, and the area scrolls instead.
    layout->addStretch(1);
    layout->addWidget(shortPageSlot());
    layout->addStretch(1);
    area->setWidget(column);
    // setWidget() turns the widget's background on; the page's own shows through.
    column->setAutoFillBackground(false);
    // The viewport is kept transparent as well, so the screen's page colour shows behind the
    // column.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QWidget* emptyPage(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("emptyPageText"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(dovrinFont(15));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ui_kit::style::muted);
    label->setPalette(pal);
    return label;
}

// A document: its tile, its name on at most two lines, a small forward arrow; an
// optional hairline at its foot.
class DocumentRow : public ui_kit::Clickable {
public:
    DocumentRow(QString name, bool divider, std::function<void()> onClick)
        : ui_kit::Clickable(std::move(onClick)), name_(std::move(name)), divider_(divider)
    {
        setObjectName(QStringLiteral("documentRow"));
        // The extra pixel holds the hairline painted at y = kDocumentRowHeight, below the 64-pixel
        // content area.
        setFixedHeight(kDocumentRowHeight + (divider_ ? 1 : 0));
        setToolTip(name_);
    }
    const QString& name() const { return name_; }
    bool isPdf() const { return ml::isPdfDocument(name_); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 40 × 40 tile at x 16, centred vertically: (64 − 40) / 2 puts it at y 12.
        const QRectF tile(16, (kDocumentRowHeight - 40) / 2.0, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(isPdf() ? ui_kit::style::pdfPale : ui_kit::style::filePale);
        p.drawRoundedRect(tile, 10, 10);
        // The icon sits 9 inside the tile on every side, which makes it 22 × 22.
        ui_kit::icons::paint(p, isPdf() ? ui_kit::Icon::pdfDocument : ui_kit::Icon::file, tile.adjusted(9, 9, -9, -9),
                             isPdf() ? ui_kit::style::pdf : ui_kit::style::fileBlue);

        const double textLeft = tile.right() + 14;
        // The text starts at 56 + 14 = 70, and 44 is kept free at the right for the chevron. A
        // 300-wide row leaves 186 for the name.
        const double textWidth = std::max(0.0, width() - textLeft - 44);
        paintName(p, QRectF(textLeft, 0, textWidth, kDocumentRowHeight));
        ui_kit::icons::paint(p, ui_kit::Icon::chevronRight, QRectF(width() - 30, (kDocumentRowHeight - 14) / 2.0, 14, 14), ui_kit::style::muted);
        if (divider_)
            p.fillRect(QRectF(0, kDocumentRowHeight, width(), 1), ui_kit::style::border);
    }

private:
    // Two lines at most; the second is cut with an ellipsis when the name goes on.
    void paintName(QPainter& p, const QRectF& box)
    {
        const QFont font = dovrinFont(14, QFont::Medium);
        const QFontMetricsF fm(font);
        QTextLayout layout(name_, font);
        QTextOption option;
        // Names with no spaces, which are common for files, still break once they reach the box
        // width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(box.width());
            // The first line takes exactly its laid-out text. The second takes everything left,
            // from its start to the end of the name, so the elision below can mark any text that
            // is cut.
            lines << name_.mid(line.textStart(), i == 1 ? -1 : line.textLength());
        }
        layout.endLayout();
        if (lines.size() == 2)
            lines[1] = fm.elidedText(lines[1], Qt::ElideRight, box.width());
        const double lineHeight = fm.height();
        // Centres the block vertically: one line starts half a line above the middle, two lines
        // start a full line above it.
        double y = box.center().y() - lines.size() * lineHeight / 2.0;
        p.setFont(font);
        p.setPen(ui_kit::style::text);
        for (const QString& line : lines) {
            p.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       line.trimmed());
            y += lineHeight;
        }
    }

    QString name_;
    bool divider_;
};

} // namespace

// ---------------------------------------------------------------------------------------

LibraryTabBar::LibraryTabBar(const QStringList& labels, QWidget* parent) : QWidget(parent), labels_(labels)
{
    setFixedHeight(46);
    setCursor(Qt::PointingHandCursor);
    setFont(dovrinFont(14, QFont::DemiBold));
}

void LibraryTabBar::setCurrentIndex(int index)
{
    // Out-of-range or unchanged indexes return early, so currentChanged fires only on a real
    // change.
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    update();
    Q_EMIT currentChanged(index);
}

QRect LibraryTabBar::tabRect(int index) const
{
    if (count() == 0)
        return {};
    const int w = width() / count();
    // Tabs share the width equally, and the last one takes the remainder: 301 pixels over three
    // tabs give 100, 100 and 101.
    return QRect(index * w, 0, index == count() - 1 ? width() - index * w : w, height());
}

void LibraryTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, height() - 1, width(), 1), ui_kit::style::border);
    const QFontMetrics fm(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == current_;
        p.setPen(selected ? ui_kit::style::accent : ui_kit::style::muted);
        // The label is lifted 3 pixels off the bottom, where the selection bar is drawn.
        p.drawText(r.adjusted(0, 0, 0, -3), Qt::AlignCenter, labels_[i]);
        if (selected) {
            // The bar is the label's width plus 16, centred under the label.
            const int lw = fm.horizontalAdvance(labels_[i]) + 16;
            p.setPen(Qt::NoPen);
            p.setBrush(ui_kit::style::accent);
            p.drawRoundedRect(QRectF(r.center().x() - lw / 2.0, height() - 3, lw, 3), 1.5, 1.5);
        }
    }
}

void LibraryTabBar::mouseReleaseEvent(QMouseEvent* e)
{
    // Only the release is checked: a release over any tab selects it, wherever the press began.
    e->accept();
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(e->position().toPoint()))
            setCurrentIndex(i);
}

// ---------------------------------------------------------------------------------------

MediaLibraryScreen::MediaLibraryScreen(QStringList fileNames, QString folderPath, QWidget* parent)
    : QWidget(parent), fileNames_(std::move(fileNames)), folderPath_(std::move(folderPath))
{
    setObjectName(QStringLiteral("mediaLibraryScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui_kit::style::page);
    setPalette(pal);
    // One cache owned by the screen, shared by every photo tile on every page.
    thumbnails_ = new LibraryThumbnails(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("mediaLibraryTitleBar"));
    titleBar->setAutoFillBackground(true);
    QPalette white = titleBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    titleBar->setPalette(white);
    auto* titleColumn = new QVBoxLayout(titleBar);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(8, 8, 16, 4);
    titleRow->setSpacing(8);
    auto* back = new QToolButton(titleBar);
    back->setObjectName(QStringLiteral("mediaLibraryBack"));
    back->setIcon(ui_kit::icons::icon(ui_kit::Icon::arrowBack, ui_kit::style::text, 22));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(40, 40);
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                                       "QToolButton:hover { background: %1; }")
                            .arg(ui_kit::style::css(ui_kit::style::toolHover)));
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::rootOf(this))
            nav->maybePop();
    });
    backButton_ = back;
    auto* title = new QLabel(QString::fromUtf8(ml::kTitle), titleBar);
    title->setObjectName(QStringLiteral("mediaLibraryTitle"));
    QFont titleFont = dovrinFont(22, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    title->setFont(titleFont);
    QPalette dark = title->palette();
    dark.setColor(QPalette::WindowText, ui_kit::style::text);
    title->setPalette(dark);
    titleRow->addWidget(back);
    titleRow->addWidget(title, 1);
    titleColumn->addLayout(titleRow);

    // The label order must match the order in which pages are added below, because the tab index
    // is passed directly as the stacked page index.
    _tabController = new LibraryTabBar(
        {QString::fromUtf8(ml::kPhotosTab), QString::fromUtf8(ml::kVideosTab), QString::fromUtf8(ml::kDocsTab)},
        titleBar);
    titleColumn->addWidget(_tabController);
    column->addWidget(titleBar);

    // Must run before the page builders, which read _photos, _videos and _documents.
    _categorizeFiles();

    pages_ = new QStackedWidget(this);
    pages_->addWidget(_buildPhotosGrid());
    pages_->addWidget(_buildVideosGrid());
    pages_->addWidget(_buildDocsList());
    connect(_tabController, &LibraryTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    column->addWidget(pages_, 1);
}

MediaLibraryScreen::~MediaLibraryScreen() = default;

Route* MediaLibraryScreen::show(QWidget* context, const QStringList& fileNames, const QString& folderPath)
{
    // Without a context or a root navigator nothing is pushed, and the caller gets nullptr.
    Navigator* nav = context ? Navigator::rootOf(context) : nullptr;
    if (!nav)
        return nullptr;
    DialogOptions o = ui_kit::dialogOptions(QStringLiteral("media_library"), QStringLiteral("Dismiss"),
                                            QSize(kDialogMaxWidth, kDialogMaxHeight));
    o.insets = QMargins(kDialogInset, kDialogInset, kDialogInset, kDialogInset);
    // The navigator takes ownership of the new screen through the unique_ptr.
    return nav->pushDialog(std::make_unique<MediaLibraryScreen>(fileNames, folderPath), o);
}

QWidget* MediaLibraryScreen::page(int tab) const { return pages_->widget(tab); }

void MediaLibraryScreen::_categorizeFiles()
{
    // The sorted lists are moved into the screen, so they are not copied.
    auto sorted = ml::_categorizeFiles(fileNames_);
    _photos = std::move(sorted.photos);
    _videos = std::move(sorted.videos);
    _documents = std::move(sorted.documents);
}

QWidget* MediaLibraryScreen::_buildPhotosGrid()
{
    return buildGridPage(_photos, true, QString::fromUtf8(ml::kNoPhotos));
}

QWidget* MediaLibraryScreen::_buildVideosGrid()
{
    return buildGridPage(_videos, false, QString::fromUtf8(ml::kNoVideos));
}

QWidget* MediaLibraryScreen::buildTile(const QString& name, bool photo)
{
    const QString path = ml::fullPath(folderPath_, name);
    // The tiles live inside the screen, so the screen is there when one is clicked; the
    // viewer opens over the library's dialog.
    if (photo)
        return new PhotoTile(path, thumbnails_, [this, path] { FullScreenImageView::open(this, path); });
    // The open() task is started and not awaited, so the click handler returns right away.
    return new VideoTile(path, [this, path] { VideoPlayerScreen::open(this, path); });
}

QWidget* MediaLibraryScreen::buildGridPage(const QStringList& names, bool photos, const QString& emptyText)
{
    const int n = int(names.size());
    // Short pages build every tile now; scrolling pages fall through to a list that builds items
    // by index.
    switch (ml::pageForm(n)) {
    case ml::PageForm::Empty: return emptyPage(emptyText);
    case ml::PageForm::Short: {
        auto* grid = new ShortGrid;
        for (const QString& name : names)
            grid->addTile(buildTile(name, photos));
        return shortPage(grid);
    }
    case ml::PageForm::Scrolling: break;
    }
    auto extent = [n](int item, int width) {
        if (ml::gridListItem(n, item).adSlot)
            return listSlotExtent();
        // A grid row is one cell width tall, matching GridRow's cell width, so its tiles stay
        // square.
        return width / ml::kGridColumns;
    };
    // The names are captured by value, so the builder keeps its own copy of the list after this
    // call returns.
    auto builder = [this, n, names, photos](int item) -> QWidget* {
        const auto entry = ml::gridListItem(n, item);
        if (entry.adSlot)
            return listSlot();
        auto* row = new GridRow;
        for (int c = 0; c < ml::kGridColumns; ++c)
            if (entry.names[size_t(c)] >= 0)
                row->setCell(c, buildTile(names[entry.names[size_t(c)]], photos));
        return row;
    };
    // Gets the item count, including ad slots, and the two per-item functions. Every scrolling
    // list uses the same padding.
    auto* list = new LazyListView(ml::gridListItemCount(n), extent, builder, kListPadding);
    list->setObjectName(photos ? QStringLiteral("photosList") : QStringLiteral("videosList"));
    return list;
}

QWidget* MediaLibraryScreen::_buildDocsList()
{
    const int n = int(_documents.size());
    switch (ml::pageForm(n)) {
    case ml::PageForm::Empty: return emptyPage(QString::fromUtf8(ml::kNoDocuments));
    case ml::PageForm::Short: {
        auto* rows = new QWidget;
        auto* layout = new QVBoxLayout(rows);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < n; ++i)
            layout->addWidget(buildDocumentRow(_documents[i], i + 1 < n));
        return shortPage(rows);
    }
    case ml::PageForm::Scrolling: break;
    }
    auto extent = [n](int item, int) {
        // Every scrolling row is built with a divider, so each one is kDocumentRowHeight + 1 tall.
        return ml::docsListItem(n, item).adSlot ? listSlotExtent() : kDocumentRowHeight + 1;
    };
    auto builder = [this, n](int item) -> QWidget* {
        const auto entry = ml::docsListItem(n, item);
        if (entry.adSlot)
            return listSlot();
        // The entry's document index already accounts for the ad slots before it.
        return buildDocumentRow(_documents[entry.document], true);
    };
    auto* list = new LazyListView(ml::docsListItemCount(n), extent, builder, kListPadding);
    list->setObjectName(QStringLiteral("documentsList"));
    return list;
}

QWidget* MediaLibraryScreen::buildDocumentRow(const QString& name, bool divider)
{
    return new DocumentRow(name, divider, [this, name] { openDocument(name); });
}

void MediaLibraryScreen::openDocument(const QString& name)
{
    // Only names ending in .pdf, in any letter case, open a viewer. Any other document shows a
    // notice that lasts kUnsupportedNoticeMs.
    if (ml::isPdfDocument(name)) {
        PDFViewerScreen::open(this, ml::fullPath(folderPath_, name));
        return;
    }
    Notices::show(this, QString::fromUtf8(ml::kUnsupportedDocument), ml::kUnsupportedNoticeMs);
}

} // namespace dovrin
