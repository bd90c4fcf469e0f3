/*
 * Renders the icon set from SVG resources. Each Icon value indexes a row of kEntries naming its
 * file. The file's text is read once and kept, its ink colour is swapped for the asked colour, and
 * QSvgRenderer draws the result into an image. icons::pixmap keeps each rendering in a
 * byte-bounded cache keyed by icon, pixel size, colour and ratio. paint, icon, IconView and
 * IconTile all draw through it, so repeated requests reuse one rendering.
 */
#include "ui_kit/icons.h"

#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>

namespace dovrin::ui_kit {

namespace {

// One row per icon: file is the base name of its SVG under :/icons, without the extension.
struct Entry {
    Icon id;
    const char* file;
    // Drawn in a light colour, the icon's inner marks need a dark ink to stay visible;
    // its "_on_light" file has them.
    bool hasOnLight;
};

// hasOnLight is set only for archiveBox, pdfDocument and zippedFolder.
constexpr Entry kEntries[] = {
    {Icon::account, "account", false},
    {Icon::addCircle, "add_circle", false},
    {Icon::archiveBox, "archive_box", true},
    {Icon::arrowBack, "arrow_back", false},
    {Icon::arrowDown, "arrow_down", false},
    {Icon::arrowForward, "arrow_forward", false},
    {Icon::arrowUp, "arrow_up", false},
    {Icon::attachment, "attachment", false},
    {Icon::calendar, "calendar", false},
    {Icon::callIncoming, "call_incoming", false},
    {Icon::callOutgoing, "call_outgoing", false},
    {Icon::chatBubble, "chat_bubble", false},
    {Icon::chatBubbleOutline, "chat_bubble_outline", false},
    {Icon::check, "check", false},
    {Icon::checkCircle, "check_circle", false},
    {Icon::chevronRight, "chevron_right", false},
    {Icon::close, "close", false},
    {Icon::download, "download", false},
    {Icon::downloadTray, "download_tray", false},
    {Icon::error, "error", false},
    {Icon::errorFilled, "error_filled", false},
    {Icon::expandLess, "expand_less", false},
    {Icon::expandMore, "expand_more", false},
    {Icon::explore, "explore", false},
    {Icon::file, "file", false},
    {Icon::folder, "folder", false},
    {Icon::forward5, "forward5", false},
    {Icon::help, "help", false},
    {Icon::imagePlaceholder, "image_placeholder", false},
    {Icon::info, "info", false},
    {Icon::laptop, "laptop", false},
    {Icon::lock, "lock", false},
    {Icon::lockFilled, "lock_filled", false},
    {Icon::mail, "mail", false},
    {Icon::moreDots, "more_dots", false},
    {Icon::newRelease, "new_release", false},
    {Icon::openInNew, "open_in_new", false},
    {Icon::pause, "pause", false},
    {Icon::pdfDocument, "pdf_document", true},
    {Icon::person, "person", false},
    {Icon::personAdd, "person_add", false},
    {Icon::phone, "phone", false},
    {Icon::photoLibrary, "photo_library", false},
    {Icon::picture, "picture", false},
    {Icon::pieChart, "pie_chart", false},
    {Icon::place, "place", false},
    {Icon::play, "play", false},
    {Icon::playCircle, "play_circle", false},
    {Icon::plus, "plus", false},
    {Icon::privacy, "privacy", false},
    {Icon::refresh, "refresh", false},
    {Icon::replay5, "replay5", false},
    {Icon::restart, "restart", false},
    {Icon::rocket, "rocket", false},
    {Icon::save, "save", false},
    {Icon::search, "search", false},
    {Icon::share, "share", false},
    {Icon::shareFilled, "share_filled", false},
    {Icon::sidebar, "sidebar", false},
    {Icon::signOut, "sign_out", false},
    {Icon::stop, "stop", false},
    {Icon::storage, "storage", false},
    {Icon::switchView, "switch_view", false},
    {Icon::systemUpdate, "system_update", false},
    {Icon::trash, "trash", false},
    {Icon::upload, "upload", false},
    {Icon::videoCamera, "video_camera", false},
    {Icon::visibility, "visibility", false},
    {Icon::visibilityOff, "visibility_off", false},
    {Icon::volumeOff, "volume_off", false},
    {Icon::volumeOn, "volume_on", false},
    {Icon::zipFolder, "zip_folder", false},
    {Icon::zippedFolder, "zipped_folder", true},
};

// Built at compile time from kEntries, so all() hands out a span over a fixed array with no
// allocation.
constexpr auto kAll = [] {
    std::array<Icon, std::size(kEntries)> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = kEntries[i].id;
    return ids;
}();

// The rows follow the enum, so an icon's row is found by its value.
constexpr bool rowsFollowTheEnum()
{
    for (std::size_t i = 0; i < std::size(kEntries); ++i)
        if (std::size_t(kEntries[i].id) != i)
            return false;
    return true;
}
// Together these make entryOf's plain indexing valid. An enum value added without its row, or a
// row out of order, stops the build.
static_assert(rowsFollowTheEnum(), "kEntries must list the icons in the order of enum Icon");
static_assert(std::size(kEntries) == std::size_t(Icon::count), "kEntries must hold a row for every icon");

const Entry& entryOf(Icon icon) { return kEntries[std::size_t(icon)]; }

// The colour the SVG files are drawn in; each rendering puts the asked colour in its place.
constexpr QLatin1StringView kInk = style::iconInk;

// Keeps each file's text for the program's run, keyed by path, so an icon's plain and _on_light
// files are separate entries. A file that cannot be opened is stored as empty, so it is not
// retried and its renderer comes out invalid.
const QByteArray& svgText(const QString& path)
{
    static QHash<QString, QByteArray> texts;
    auto it = texts.find(path);
    if (it == texts.end()) {
        QFile file(path);
        it = texts.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

QString fileFor(Icon icon, const QColor& color)
{
    const Entry& e = entryOf(icon);
    // lightness() runs from 0 to 255, so only near-white inks such as white (255) pick the
    // _on_light file, and only for icons whose row allows it.
    const bool light = e.hasOnLight && color.lightness() > 200;
    const QString suffix = light ? QStringLiteral("_on_light") : QString();
    return QStringLiteral(":/icons/%1%2.svg").arg(QLatin1String(e.file), suffix);
}

QImage render(Icon icon, QSize pixels, const QColor& color)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QByteArray text = svgText(fileFor(icon, color));
    // Every occurrence of the ink text becomes the colour as #rrggbb. HexRgb drops alpha, which is
    // applied instead through the painter's opacity.
    text.replace(QByteArray(kInk.data(), kInk.size()), color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(text);
    if (!renderer.isValid())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(color.alphaF());
    // The icon fills the largest centred square: a 40 x 30 image gets a 30 x 30 square starting at
    // x = 5.
    const double side = std::min(pixels.width(), pixels.height());
    renderer.render(&p, QRectF((pixels.width() - side) / 2, (pixels.height() - side) / 2, side, side));
    return image;
}

// Bounded by bytes, so hover fades that pass through many colours cannot grow it. Emptied
// with the application, since pixmaps must not outlive it.
QCache<QString, QPixmap>& pixmapCache()
{
    static QCache<QString, QPixmap>* cache = [] {
        auto* c = new QCache<QString, QPixmap>(16 * 1024 * 1024);
        qAddPostRoutine([] { pixmapCache().clear(); });
        return c;
    }();
    return *cache;
}

qreal screenRatio()
{
    // Without a screen, or with a ratio under 1, icons render at 1x.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::max<qreal>(1.0, screen->devicePixelRatio()) : 1.0;
}

} // namespace

namespace icons {

std::span<const Icon> all() { return kAll; }

QString resourcePath(Icon icon)
{
    return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(entryOf(icon).file));
}

QPixmap pixmap(Icon icon, QSize size, const QColor& color, qreal dpr)
{
    if (dpr <= 0)
        dpr = screenRatio();
    // Physical pixels are rounded up, so 18 logical px at 1.25 gives 22.5 and then 23. The 0.01
    // keeps floating-point error from adding a pixel when the product is a whole number, such as
    // 36.0000001 becoming 37.
    const QSize pixels(int(std::ceil(size.width() * dpr - 0.01)), int(std::ceil(size.height() * dpr - 0.01)));
    // A zero or negative size returns a null pixmap and caches nothing.
    if (pixels.isEmpty())
        return QPixmap();
    QCache<QString, QPixmap>& cache = pixmapCache();
    // The key holds every input that changes the pixels. For example, 17/36x36/ffffffff/2 is the
    // white download icon at 18 px and ratio 2. The colour's alpha is part of the key.
    const QString key = QStringLiteral("%1/%2x%3/%4/%5")
                            .arg(int(icon))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr);
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    auto* made = new QPixmap(QPixmap::fromImage(render(icon, pixels, color)));
    made->setDevicePixelRatio(dpr);
    // Copied before insert: QCache owns made from then on and may delete it at once if its cost
    // exceeds the limit, or evict it later.
    const QPixmap out = *made;
    // Cost is the image's bytes at 4 per pixel, so the 16 MiB limit holds about 3200 pixmaps of 36
    // x 36.
    cache.insert(key, made, std::max<qsizetype>(1, qsizetype(pixels.width()) * pixels.height() * 4));
    return out;
}

void paint(QPainter& painter, Icon icon, const QRectF& box, const QColor& color)
{
    const double side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const QTransform t = painter.combinedTransform();
    // The scale is the longer of the transform's two axis vectors, so a rotated or stretched
    // painter still gets enough pixels. A zero scale counts as 1.
    const qreal scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    const qreal ratio = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * (scale > 0 ? scale : 1.0);
    // The pixmap is made at ratio 1 with this many pixels and drawn into the logical square. An
    // 18-unit box on a 2x device with no scaling asks for 36 x 36.
    const int pixels = int(std::ceil(side * ratio - 0.01));
    const QPixmap pm = pixmap(icon, QSize(pixels, pixels), color, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(square, pm, QRectF(pm.rect()));
    painter.restore();
}

QIcon icon(Icon id, const QColor& color, int size, Disabled disabled)
{
    QIcon out;
    // Both 1x and 2x pixmaps are added so QIcon can pick the sharper one on high-density screens.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pm = pixmap(id, QSize(size, size), color, ratio);
        out.addPixmap(pm, QIcon::Normal);
        if (disabled == Disabled::same)
            out.addPixmap(pm, QIcon::Disabled);
    }
    return out;
}

} // namespace icons

IconView::IconView(Icon icon, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color), size_(size)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon)
{
    // The same icon again causes no repaint, whereas setColor repaints on every call.
    if (icon == icon_)
        return;
    icon_ = icon;
    update();
}

void IconView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    icons::paint(p, icon_, QRectF(rect()), color_);
}

IconTile::IconTile(Icon icon, int size, double iconSize, double radius, Fill fill, const QColor& fillColor,
                   const QColor& iconColor, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), iconSize_(iconSize), radius_(radius), fill_(fill),
      fillColor_(fillColor), iconColor_(iconColor)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (fill_ == Fill::accentGradient)
        p.setBrush(accentGradient(QRectF(rect())));
    else
        p.setBrush(fillColor_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    // The icon is centred by the tile's size: a 40 tile with a 24 icon places it at 8, 8.
    const QRectF iconBox((size_ - iconSize_) / 2.0, (size_ - iconSize_) / 2.0, iconSize_, iconSize_);
    icons::paint(p, icon_, iconBox, iconColor_);
}

} // namespace dovrin::ui_kit
