#include "components/chat_viewer/library_thumbnails.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

#include <cmath>

namespace dovrin {
namespace {

// About 130 thumbnails of 300 × 300; the cost is counted in kilobytes.
constexpr int kCacheKilobytes = 48 * 1024;

} // namespace

LibraryThumbnails::LibraryThumbnails(QObject* parent) : QObject(parent), images_(kCacheKilobytes)
{
    // Two decoders keep the grid filling while leaving the rest of the machine be.
    pool_.setMaxThreadCount(2);
}

LibraryThumbnails::~LibraryThumbnails()
{
    pool_.clear();
    pool_.waitForDone();
}

QImage LibraryThumbnails::decode(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        const int height = std::max(1, int(std::lround(double(size.height()) * kDecodeWidth / size.width())));
        reader.setScaledSize(QSize(kDecodeWidth, height));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() != kDecodeWidth)
        image = image.scaledToWidth(kDecodeWidth, Qt::SmoothTransformation);
    return image;
}

QImage LibraryThumbnails::thumbnail(const QString& path)
{
    if (QImage* cached = images_.object(path))
        return *cached;
    if (!failed_.contains(path) && !pending_.contains(path)) {
        pending_.insert(path);
        load(path);
    }
    return {};
}

QCoro::Task<> LibraryThumbnails::load(QString path)
{
    QPointer<LibraryThumbnails> self(this);
    QFuture<QImage> decoding = QtConcurrent::run(&pool_, &LibraryThumbnails::decode, path);
    QImage image = co_await decoding;
    if (!self)
        co_return;
    pending_.remove(path);
    if (image.isNull()) {
        failed_.insert(path);
    } else {
        const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        images_.insert(path, new QImage(std::move(image)), cost);
    }
    Q_EMIT thumbnailReady(path);
}

} // namespace dovrin
