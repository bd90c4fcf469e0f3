/*
 * thumbnail() answers from a QCache bounded by cost, or starts one decode per path on the shared
 * picture decoder pool and records its cancel flag in pending_. The worker posts its result
 * through a WorkerInbox. The inbox handler on the UI thread clears the pending entry, caches the
 * image or marks the path failed, and emits thumbnailReady either way.
 */
#include "components/chat_viewer/library_thumbnails.h"

#include "framework/log.h"

#include <QImageReader>
#include <QThreadPool>

#include <cmath>

namespace dovrin {
namespace {

// About 130 thumbnails of 300 × 300; the cost is counted in kilobytes.
constexpr int kCacheKilobytes = 48 * 1024;

} // namespace

LibraryThumbnails::LibraryThumbnails(QObject* parent) : QObject(parent), images_(kCacheKilobytes) {}

LibraryThumbnails::~LibraryThumbnails()
{
    // Running decodes stop at their next read; their results have nowhere to go.
    for (const auto& cancel : std::as_const(pending_))
        cancel->store(true);
}

QImage LibraryThumbnails::decode(const QString& path, const chat_viewer::DecodeCancel& cancel)
{
    chat_viewer::CancellableFile file(path, cancel);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        // The height keeps the aspect ratio and is at least 1. Example: 4000 × 3000 gives 3000 ×
        // 300 / 4000 = 225.
        const int height = std::max(1, int(std::lround(double(size.height()) * kDecodeWidth / size.width())));
        reader.setScaledSize(QSize(kDecodeWidth, height));
    }
    QImage image = reader.read();
    // A cancelled read counts as a failure even when the reader returned an image.
    if (image.isNull() || file.isCancelled())
        return {};
    // Rescales when the reader did not apply the scaled size, for example because the size was
    // unknown.
    if (image.width() != kDecodeWidth)
        image = image.scaledToWidth(kDecodeWidth, Qt::SmoothTransformation);
    return image;
}

QImage LibraryThumbnails::thumbnail(const QString& path)
{
    if (QImage* cached = images_.object(path))
        return *cached;
    if (!failed_.contains(path) && !pending_.contains(path))
        load(path);
    return {};
}

void LibraryThumbnails::load(const QString& path)
{
    const chat_viewer::DecodeCancel cancel = chat_viewer::newDecodeCancel();
    pending_.insert(path, cancel);
    // Delivered only while this cache exists: the inbox goes with it, and `this` is only
    // used on the UI thread.
    chat_viewer::pictureDecoders()->start([path, cancel, inbox = inbox_.sender(), this] {
        // A decode that is cancelled before it starts skips reading the file.
        QImage decoded = cancel->load() ? QImage() : decode(path, cancel);
        inbox.post([this, path, cancel, image = std::move(decoded)]() mutable {
            pending_.remove(path);
            if (image.isNull()) {
                // Cancelled decodes are still marked failed, but without a log line.
                if (!cancel->load())
                    qCInfo(lcViewer).noquote() << "cannot decode a thumbnail of" << path;
                failed_.insert(path);
            } else {
                // The cost is in kilobytes and at least 1, matching kCacheKilobytes. A 32-bit 300
                // × 225 image costs about 263.
                const int cost = int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
                images_.insert(path, new QImage(std::move(image)), cost);
            }
            Q_EMIT thumbnailReady(path);
        });
    });
}

} // namespace dovrin
