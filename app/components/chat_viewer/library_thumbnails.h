#pragma once
// Photo thumbnails of the media library: decoded off the UI thread at a width of 300
// pixels (height in proportion), a few at a time, and kept in a bounded memory cache.
// A file that cannot be decoded is remembered as such and never tried again. Going away
// cancels the decodes still running and never waits for them (see picture_decoder.h).

#include "components/chat_viewer/picture_decoder.h"
#include "framework/worker_inbox.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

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

    // The image at `path` decoded at kDecodeWidth wide; null when unreadable or cancelled.
    static QImage decode(const QString& path, const chat_viewer::DecodeCancel& cancel = {});

Q_SIGNALS:
    // A thumbnail arrived or failed.
    void thumbnailReady(const QString& path);

private:
    void load(const QString& path);

    QCache<QString, QImage> images_;
    QHash<QString, chat_viewer::DecodeCancel> pending_;
    QSet<QString> failed_;
    WorkerInbox inbox_;  // last, so it closes first
};

} // namespace dovrin
