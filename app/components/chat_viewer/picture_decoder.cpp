#include "components/chat_viewer/picture_decoder.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace dovrin::chat_viewer {
namespace {

std::atomic<bool> quitting{false};

// Reads in slices, so a cancelled decode notices within one of them.
constexpr qint64 readSlice = qint64(256) << 10;

QThreadPool*& pool()
{
    static QThreadPool* p = nullptr;
    return p;
}

void drainDecoders()
{
    quitting.store(true);
    if (QThreadPool* p = pool()) {
        p->clear();
        p->waitForDone();
    }
}

} // namespace

QThreadPool* pictureDecoders()
{
    QThreadPool*& p = pool();
    if (!p) {
        // Lives as long as the process; drained while the application object goes away,
        // before the libraries the decoders use are.
        p = new QThreadPool;
        p->setObjectName(QStringLiteral("picture decoders"));
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        qAddPostRoutine(drainDecoders);
    }
    return p;
}

bool CancellableFile::isCancelled() const
{
    return quitting.load(std::memory_order_relaxed) || (cancel_ && cancel_->load(std::memory_order_relaxed));
}

qint64 CancellableFile::readData(char* data, qint64 maxSize)
{
    if (isCancelled())
        return -1;
    return QFile::readData(data, std::min(maxSize, readSlice));
}

} // namespace dovrin::chat_viewer
