#pragma once
// Photo thumbnails of the media library: decoded off the UI thread at a width of 300
// pixels (height in proportion), a few at a time, and kept in a bounded memory cache.
// A file that cannot be decoded is remembered as such and never tried again.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

namespace dovrin {

class LibraryThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 300;

    explicit LibraryThumbnails(QObject* parent = nullptr);
    ~LibraryThumbnails() override;

    // The thumbnail when it is ready; otherwise a null image, and decoding starts
    // (once) unless the file already failed.
    QImage thumbnail(const QString& path);
    bool hasFailed(const QString& path) const { return failed_.contains(path); }
    int pendingCount() const { return int(pending_.size()); }

    // The image at `path` decoded at kDecodeWidth wide; null when unreadable.
    static QImage decode(const QString& path);

Q_SIGNALS:
    // A thumbnail arrived or failed.
    void thumbnailReady(const QString& path);

private:
    QCoro::Task<> load(QString path);

    QThreadPool pool_;
    QCache<QString, QImage> images_;
    QSet<QString> pending_;
    QSet<QString> failed_;
};

} // namespace dovrin
