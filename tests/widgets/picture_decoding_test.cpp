// Picture caches never make the UI wait for a decode: closing the media library or the
// image viewer, or dropping the pictures of a chat list, returns while a decode still
// runs, and that decode's result goes nowhere. A decode is held up for real: its "picture" is a named
// pipe that the test feeds only after the owner is gone.

#include "components/chat_viewer/library_thumbnails.h"
#include "components/chat_viewer/media_library_screen.h"
#include "components/chat_viewer/picture_decoder.h"
#include "components/chat_viewer/thumbnail_cache.h"
#include "components/fullscreen_image_view.h"
#include "framework/navigator.h"
#include "support/media_files.h"
#include "support/media_test_window.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace dovrin;
using namespace dovrin::chat_viewer;
using namespace dovrin::testing;

namespace {

using dovrin::testing::pngBytes;

// Noise stored uncompressed: far more bytes than one read takes.
QByteArray bigPngBytes()
{
    QImage image(512, 512, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return bytes;
}

// A pipe standing for a picture file: a decode that opens it waits for its bytes.
class HeldPicture {
public:
    explicit HeldPicture(QString path) : path_(std::move(path))
    {
        // A cancelled decode closes its end early; writing on then is no reason to die.
        std::signal(SIGPIPE, SIG_IGN);
        ok_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
    }
    ~HeldPicture()
    {
        if (writer_ >= 0)
            ::close(writer_);
    }
    bool isValid() const { return ok_; }
    const QString& path() const { return path_; }

    // True once a decoder has the pipe open (a writer can only open it then); from then
    // on the decoder is blocked in its read until feed() runs.
    bool decoderIsReading()
    {
        if (writer_ < 0)
            writer_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        return writer_ >= 0;
    }

    // True once a thread of this process waits inside read() on the pipe. Only then is the
    // decode surely held: between its open and its first read it may still see a cancel
    // and end by itself, which would leave nothing running to show that an end waits.
    bool decoderIsBlockedInRead() const
    {
        const QString target = QFileInfo(path_).canonicalFilePath();
        QStringList readerFds;  // as /proc prints a call's arguments
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
            if (entry.toInt() != writer_ && QFileInfo(fds.filePath(entry)).symLinkTarget() == target)
                readerFds << QStringLiteral("0x") + QString::number(entry.toInt(), 16);
        }
        const QString readCall = QString::number(SYS_read);
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile call(tasks.filePath(task) + QStringLiteral("/syscall"));
            if (!call.open(QIODevice::ReadOnly))
                continue;
            const QStringList fields = QString::fromLatin1(call.readAll()).split(u' ');
            if (fields.size() > 1 && fields[0] == readCall && readerFds.contains(fields[1]))
                return true;
        }
        return false;
    }

    void feed(const QByteArray& bytes)
    {
        ::fcntl(writer_, F_SETFL, ::fcntl(writer_, F_GETFL) & ~O_NONBLOCK);
        qint64 done = 0;
        while (done < bytes.size()) {
            const auto n = ::write(writer_, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(writer_);
        writer_ = -1;
    }

private:
    QString path_;
    bool ok_ = false;
    int writer_ = -1;
};

class PictureCacheEnd;

struct Owner {
    const char* name;
    // Starts a decode of the picture; returns the object whose end must not wait for it.
    std::function<QPointer<QObject>(PictureCacheEnd& fixture, const QString& folder, const QString& fileName)> start;
    // Ends the owner the way the application does.
    std::function<void(QObject* owner)> end;
};
void PrintTo(const Owner& o, std::ostream* os) { *os << o.name; }

class PictureCacheEnd : public MediaTestWindow, public ::testing::WithParamInterface<Owner> {
public:
    QWidget* homePage() { return home; }
    Navigator* navigator() { return nav; }
    template <typename T>
    T* shownOnTop() const { return topContent<T>(); }
};

TEST_P(PictureCacheEnd, ReturnsWhileADecodeRunsAndDropsItsResult)
{
    const Owner& owner = GetParam();
    HeldPicture picture(path(QStringLiteral("held.png")));
    ASSERT_TRUE(picture.isValid());
    // Made before any decode starts: a decoder probing a format holds the picture
    // readers' lock, which writing a picture needs too.
    const QByteArray bytes = pngBytes(QSize(64, 48), QColor(10, 200, 30));

    QPointer<QObject> cache = owner.start(*this, files.path(), QStringLiteral("held.png"));
    ASSERT_TRUE(cache);
    ASSERT_EVENTUALLY(picture.decoderIsReading() && picture.decoderIsBlockedInRead(), 10000);

    // Should the end wait for the decode, a feeder unblocks it late, and the order shows it.
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    std::atomic<bool> fedFirst{false};
    std::thread feeder([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }))
            fedFirst = true;
        lock.unlock();
        picture.feed(bytes);
    });

    owner.end(cache);
    deliverEvents();
    ASSERT_TRUE(cache.isNull());
    EXPECT_GT(pictureDecoders()->activeThreadCount(), 0) << "the decode still runs after the end";
    {
        std::lock_guard lock(m);
        ended = true;
    }
    cv.notify_all();
    feeder.join();
    EXPECT_FALSE(fedFirst) << owner.name << " waited for its decode";

    // The decode finishes with nobody to take its picture.
    pictureDecoders()->waitForDone();
    deliverEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PictureCacheEnd,
    ::testing::Values(
        Owner{"theMediaLibraryCloses",
              [](PictureCacheEnd& self, const QString& folder, const QString& name) -> QPointer<QObject> {
                  Route* route = MediaLibraryScreen::show(self.homePage(), {name}, folder);
                  deliverEvents();
                  return route ? qobject_cast<MediaLibraryScreen*>(route->content()) : nullptr;
              },
              [](QObject* screen) {
                  static_cast<QAbstractButton*>(static_cast<MediaLibraryScreen*>(screen)->backButton())->click();
              }},
        Owner{"theImageViewerCloses",
              [](PictureCacheEnd& self, const QString& folder, const QString& name) -> QPointer<QObject> {
                  FullScreenImageView::open(self.homePage(), folder + u'/' + name);
                  deliverEvents();
                  return self.shownOnTop<FullScreenImageView>();
              },
              [](QObject* viewer) { Navigator::rootOf(static_cast<QWidget*>(viewer))->maybePop(); }},
        Owner{"theLibraryThumbnailsGo",
              [](PictureCacheEnd&, const QString& folder, const QString& name) -> QPointer<QObject> {
                  auto* thumbs = new LibraryThumbnails;
                  thumbs->thumbnail(folder + u'/' + name);
                  return thumbs;
              },
              [](QObject* thumbs) { delete thumbs; }},
        Owner{"theBubblePicturesGo",
              [](PictureCacheEnd&, const QString& folder, const QString& name) -> QPointer<QObject> {
                  auto* pictures = new ThumbnailCache;
                  pictures->request(folder + u'/' + name, QSize(240, 220));
                  return pictures;
              },
              [](QObject* pictures) { delete pictures; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaTestWindow, ACancelledDecodeStopsAtItsNextReadAndGivesNoPicture)
{
    HeldPicture picture(path(QStringLiteral("held.png")));
    ASSERT_TRUE(picture.isValid());
    const QByteArray bytes = bigPngBytes();
    const DecodeCancel cancel = newDecodeCancel();
    QFuture<QImage> decoding = QtConcurrent::run(pictureDecoders(), [p = picture.path(), cancel] {
        return decodeCover(p, QSize(32, 32), cancel);
    });
    ASSERT_EVENTUALLY(picture.decoderIsReading(), 10000);
    cancel->store(true);
    picture.feed(bytes);
    decoding.waitForFinished();
    EXPECT_TRUE(decoding.result().isNull());

    // The same picture, not cancelled, decodes.
    const QString real = writeBytes(QStringLiteral("real.png"), bytes);
    ASSERT_GT(bytes.size(), 512 * 1024);
    EXPECT_EQ(decodeCover(real, QSize(32, 32), newDecodeCancel()).size(), QSize(32, 32));
}

// Decodes that fail at once (there is no such file, or the cache went before they began)
// often end while their delivery is still being arranged: each result still arrives
// exactly once, and a cache that goes with decodes on their way hears nothing more.
TEST_F(MediaTestWindow, DecodesThatEndAtOnceAreDeliveredOnceEach)
{
    constexpr int requests = 100;
    for (int round = 0; round < 20; ++round) {
        LibraryThumbnails thumbs;
        ThumbnailCache pictures;
        int thumbsReady = 0;
        int picturesReady = 0;
        QObject::connect(&thumbs, &LibraryThumbnails::thumbnailReady, [&] { ++thumbsReady; });
        QObject::connect(&pictures, &ThumbnailCache::ready, [&] { ++picturesReady; });
        for (int i = 0; i < requests; ++i) {
            const QString missing = path(QStringLiteral("missing-%1.png").arg(i));
            thumbs.thumbnail(missing);
            pictures.request(missing, QSize(40, 30));
            // Caches that go at once: their decodes end as they begin.
            auto goneThumbs = std::make_unique<LibraryThumbnails>();
            auto gonePictures = std::make_unique<ThumbnailCache>();
            goneThumbs->thumbnail(missing);
            gonePictures->request(missing, QSize(40, 30));
        }
        ASSERT_EVENTUALLY(thumbs.pendingCount() == 0 && pictures.pendingCount() == 0, 10000);
        pictureDecoders()->waitForDone();
        deliverEvents();
        ASSERT_EQ(thumbsReady, requests);
        ASSERT_EQ(picturesReady, requests);
        for (int i = 0; i < requests; ++i) {
            const QString missing = path(QStringLiteral("missing-%1.png").arg(i));
            ASSERT_TRUE(thumbs.hasFailed(missing)) << i;
            ASSERT_EQ(pictures.request(missing, QSize(40, 30)).state, ThumbnailCache::State::Failed) << i;
        }
    }
}

} // namespace
