#pragma once
// Decoding pictures off the UI thread without ever making it wait for one. The decodes of
// the whole application run on one pool that outlives every screen; each reads its file
// through a device that fails its next read once the decode is no longer wanted, so a
// cancelled decode of a 50 MB picture stops within a read instead of running to its end.
// A cache that goes away cancels its decodes and returns at once: their results fall on
// the floor. When the application quits, the pool cancels what still runs and waits for
// it (a read's time), so no thread outlives the objects it uses.

#include <QFile>
#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

namespace dovrin::chat_viewer {

// The pool every picture decode runs on.
QThreadPool* pictureDecoders();

// Set to cancel a decode; shared by the requester and the decode.
using DecodeCancel = std::shared_ptr<std::atomic<bool>>;
inline DecodeCancel newDecodeCancel() { return std::make_shared<std::atomic<bool>>(false); }

// A file whose reads fail once its decode is cancelled or the application quits.
class CancellableFile : public QFile {
public:
    CancellableFile(const QString& path, DecodeCancel cancel) : QFile(path), cancel_(std::move(cancel)) {}
    bool isCancelled() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    DecodeCancel cancel_;
};

} // namespace dovrin::chat_viewer
