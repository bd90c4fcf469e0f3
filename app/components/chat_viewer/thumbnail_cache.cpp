#include "components/chat_viewer/thumbnail_cache.h"

#include "framework/log.h"

#include <QImageReader>
#include <QThreadPool>

#include <cmath>

namespace dovrin::chat_viewer {

QImage decodeCover(const QString& path, QSize size, const DecodeCancel& cancel)
{
    if (size.isEmpty())
        return {};
    CancellableFile file(path, cancel);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QSize source = reader.size();
    // Orientation is applied after scaling, so the target is turned the other way first.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = turned ? size.transposed() : size;
    if (source.isValid() && !source.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const double scale = std::max(double(target.width()) / source.width(), double(target.height()) / source.height());
        const QSize scaled(std::max(target.width(), int(std::ceil(source.width() * scale))),
                           std::max(target.height(), int(std::ceil(source.height() * scale))));
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(QRect(QPoint((scaled.width() - target.width()) / 2,
                                              (scaled.height() - target.height()) / 2),
                                       target));
        QImage image = reader.read();
        if (file.isCancelled())
            return {};
        if (!image.isNull()) {
            if (image.size() != size)
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        if (file.isCancelled() || !file.seek(0))
            return {};
        // Start over without the scaling options.
        reader.setScaledSize({});
        reader.setScaledClipRect({});
        reader.setDevice(&file);
    }
    QImage full = reader.read();
    if (full.isNull() || file.isCancelled())
        return {};
    QImage cover = full.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    cover = cover.copy((cover.width() - size.width()) / 2, (cover.height() - size.height()) / 2, size.width(),
                       size.height());
    return cover.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

ThumbnailCache::ThumbnailCache(qint64 maxBytes, QObject* parent) : QObject(parent)
{
    // QCache counts in whole units: kilobytes keep large limits within an int.
    cache_.setMaxCost(qsizetype(std::max<qint64>(1, maxBytes >> 10)));
}

ThumbnailCache::~ThumbnailCache()
{
    // Running decodes stop at their next read; their results are not delivered to a
    // cache that is gone (the inbox goes with this object).
    for (auto& p : pending_)
        p.cancelled->store(true);
}

QString ThumbnailCache::keyOf(const QString& path, QSize size)
{
    return QString::number(size.width()) + u'x' + QString::number(size.height()) + u'|' + path;
}

ThumbnailCache::Result ThumbnailCache::request(const QString& path, QSize size)
{
    const QString key = keyOf(path, size);
    if (QImage* hit = cache_.object(key))
        return {State::Ready, *hit};
    if (failed_.contains(key))
        return {State::Failed, {}};
    if (auto it = pending_.find(key); it != pending_.end()) {
        it->frame = frame_;
        return {State::Pending, {}};
    }

    DecodeCancel cancelled = newDecodeCancel();
    pending_.insert(key, {cancelled, frame_});
    // The latest request goes first: what was asked for last is what is on screen.
    // Delivered only while this cache exists: the inbox goes with it, and `this` is only
    // used on the UI thread.
    const auto deliver = [inbox = inbox_.sender(), this, key, path, cancelled](QImage decoded) {
        inbox.post([this, key, path, cancelled, image = std::move(decoded)]() mutable {
            if (cancelled->load())
                return;
            pending_.remove(key);
            if (image.isNull()) {
                qCInfo(lcViewer).noquote() << "cannot decode a thumbnail of" << path;
                failed_.insert(key);
            } else {
                const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() >> 10);
                cache_.insert(key, new QImage(std::move(image)), cost);
            }
            Q_EMIT ready(path);
        });
    };
    pictureDecoders()->start(
        [path, size, cancelled, deliver] { deliver(cancelled->load() ? QImage() : decodeCover(path, size, cancelled)); },
        ++priority_);
    return {State::Pending, {}};
}

void ThumbnailCache::beginFrame() { ++frame_; }

void ThumbnailCache::endFrame()
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->frame != frame_) {
            it->cancelled->store(true);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void ThumbnailCache::clear()
{
    for (auto& p : pending_)
        p.cancelled->store(true);
    pending_.clear();
    cache_.clear();
    failed_.clear();
}

} // namespace dovrin::chat_viewer
