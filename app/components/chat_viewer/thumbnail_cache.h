#pragma once
// Pictures for image bubbles, decoded off the UI thread at the size they are shown and
// kept in a bounded least-recently-used cache. A paint asks for a picture; while it is
// being decoded the paint draws a placeholder and `ready` says when to paint again.
// Requests that no paint repeated are cancelled, so scrolling fast through a chat decodes
// only what stays in view. Going away never waits for a decode (see picture_decoder.h).

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include "components/chat_viewer/picture_decoder.h"
#include "framework/worker_inbox.h"

#include <atomic>
#include <memory>

namespace dovrin::chat_viewer {

// Reads the picture at `path` scaled to cover `size` (device pixels) and cut to it, centred,
// applying the file's orientation. A null image when the file cannot be read or the decode
// was cancelled on the way.
QImage decodeCover(const QString& path, QSize size, const DecodeCancel& cancel = {});

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailCache(qint64 maxBytes = qint64(48) << 20, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    enum class State { Ready, Pending, Failed };
    struct Result {
        State state = State::Pending;
        QImage image;  // when Ready
    };

    // The picture for that size; starts a decode when none is cached or running.
    Result request(const QString& path, QSize size);

    // Paints call these around their requests: a pending decode not requested during
    // the last frame is no longer wanted.
    void beginFrame();
    void endFrame();

    int pendingCount() const { return int(pending_.size()); }
    void clear();

Q_SIGNALS:
    void ready(const QString& path);

private:
    struct Pending {
        DecodeCancel cancelled;
        quint64 frame = 0;
    };
    static QString keyOf(const QString& path, QSize size);

    QCache<QString, QImage> cache_;
    QSet<QString> failed_;
    QHash<QString, Pending> pending_;
    quint64 frame_ = 0;
    int priority_ = 0;
    WorkerInbox inbox_;  // last, so it closes first
};

} // namespace dovrin::chat_viewer
