// The table of message kinds against the layout and the painters: every kind has its row,
// and what the row says (content size, width cap, action area, hit kind) is what the
// layout does, and the row's painter keeps inside the frame the layout gives.

#include "components/chat_viewer/bubble_kinds.h"
#include "components/chat_viewer/bubble_painter.h"
#include "model/message_layout.h"
#include "model/message_list_builder.h"
#include "support/http_test_server.h"
#include "support/media_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <array>

using namespace dovrin::model;
using namespace dovrin::chat_viewer;
using namespace dovrin::testing;

namespace {

const QColor kTileColour(120, 180, 120);

// The painted item's pixels of the map tile's colour.
int tilePixels(MessageLayout& layout, int index, double width)
{
    QImage image(int(width), int(layout.itemHeight(index)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        BubblePainter painter(layout);
        painter.paintItem(p, index, 0, {});
    }
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == kTileColour;
    return n;
}

// A chat with every kind in it, on both sides.
std::shared_ptr<const MessageList> everyKind(const QTemporaryDir& dir)
{
    const QStringList files{"IMG-1.jpg", "voice.opus", "clip.mp4", "report.pdf", "backup.tar.gz"};
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QStringList entries{
        "12/31/20, 10:15 PM - Messages and calls are end-to-end encrypted. Nobody else can read them.",
        "12/31/20, 10:16 PM - Ann: Hello there",
        "12/31/20, 10:17 PM - Bo: hello, see https://example.com/page",
        "12/31/20, 10:18 PM - Bo: IMG-1.jpg (file attached)",
        "12/31/20, 10:19 PM - Ann: voice.opus (file attached)",
        "12/31/20, 10:20 PM - Ann: null",
        "12/31/20, 10:21 PM - Bo: clip.mp4 (file attached)",
        "12/31/20, 10:22 PM - Ann: report.pdf (file attached)",
        "12/31/20, 10:23 PM - Bo: backup.tar.gz (file attached)",
        "12/31/20, 10:24 PM - Ann: meet me at https://maps.google.com/?q=52.52,13.405&z=3 ok?",
    };
    MessageListBuilder builder(BuildInput{dir.path(), entries, files, false});
    builder.setFilePresence(MessageListBuilder::probeFiles(dir.path(), files));
    for (int c = 0; c < builder.chunkCount(); ++c)
        builder.buildChunk(c);
    return builder.list();
}

} // namespace

TEST(BubbleKinds, EachKindsRowIsWhatTheLayoutAndItsPainterDo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The map bubble's tiles come from a server of the test's own.
    HttpTestServer tiles;
    ASSERT_TRUE(tiles.start());
    tiles.setFallback([](const RecordedRequest&) {
        return HttpTestResponse::text(200, pngBytes(QSize(256, 256), kTileColour), "image/png");
    });
    qputenv("DOVRIN_MAP_TILE_URL", (tiles.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png")).toUtf8());
    struct UnsetTileUrl {
        ~UnsetTileUrl() { qunsetenv("DOVRIN_MAP_TILE_URL"); }
    } unsetTileUrl;
    const auto list = everyKind(dir);
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    layout.setList(list);
    layout.measureAppended();
    const double listWidth = 900;
    layout.setWidth(listWidth);

    std::array<bool, messageKindCount> seen{};
    int mapIndex = -1;
    for (int index = 0; index < list->size(); ++index) {
        const BubbleKind& row = bubbleKind(list->at(index).kind);
        const BubbleMetrics& m = row.metrics;
        SCOPED_TRACE("item " + std::to_string(index));
        ASSERT_EQ(row.kind, list->at(index).kind);
        seen[std::size_t(row.kind)] = true;
        // A link with a map link is its kind's map variant, clickable all over.
        const bool map = layout.locationOf(index) != nullptr;
        if (map)
            mapIndex = index;

        const ItemGeometry g = layout.geometry(index);
        const double height = layout.itemHeight(index);
        ASSERT_GT(height, 0);
        EXPECT_GE(g.frame.top(), 0);
        EXPECT_LE(g.frame.bottom(), height);
        if (isBubble(row.kind)) {
            EXPECT_GT(m.maxCapWidth, 0);
            EXPECT_DOUBLE_EQ(g.maxWidth, bubbleMaxWidth(layout.availableWidth(), m.maxCapWidth));
            EXPECT_LE(g.frame.width(), std::max(bubbleMinWidth, g.maxWidth));
        }
        if (m.measure == ContentMeasure::Fixed || m.measure == ContentMeasure::CallLabel
            || m.measure == ContentMeasure::FileCard) {
            EXPECT_DOUBLE_EQ(g.content.height(), m.contentHeight);
        }
        if (m.measure == ContentMeasure::Fixed) {
            EXPECT_DOUBLE_EQ(g.content.width(), m.contentWidth);
        }

        // The action area hits the row's kind; a bubble without one hits nothing on its
        // content, and a text hits the row's kind on its links only.
        const double top = layout.itemTop(index);
        auto hitAt = [&](QPointF local) { return layout.hitTest(local + QPointF(0, top)); };
        if (m.action != ActionArea::None || map) {
            EXPECT_TRUE(g.content.contains(g.action));
            const HitObject hit = hitAt(g.action.center());
            EXPECT_EQ(hit.kind, map ? HitKind::Location : m.hit);
            EXPECT_EQ(hit.item, index);
            if (!map) {
                EXPECT_EQ(hit.path, list->filePath(list->at(index)));
            }
        } else if (m.measure == ContentMeasure::Text) {
            for (const QRectF& link : layout.textPaint(index).linkRects())
                EXPECT_EQ(hitAt(link.center() + g.content.topLeft()).kind, m.hit);
        } else {
            EXPECT_EQ(m.hit, HitKind::None) << "a hit kind without an area to click";
            if (isBubble(row.kind)) {
                EXPECT_TRUE(hitAt(g.content.center()).isNone());
            }
        }

        // Alone in an image of its own: the row's painter draws inside the frame only.
        QImage image(int(listWidth), int(height), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            BubblePainter painter(layout);
            painter.paintItem(p, index, 0, {});
        }
        const QRect frame = g.frame.toAlignedRect().adjusted(-1, -1, 1, 1);
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    ++(frame.contains(x, y) ? inside : outside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
    for (std::size_t k = 0; k < messageKindCount; ++k)
        EXPECT_TRUE(seen[k]) << "the chat above lacks kind " << k;

    // The map's tile arrives and is painted; its fetch has then ended.
    ASSERT_GE(mapIndex, 0);
    ASSERT_EVENTUALLY(tilePixels(layout, mapIndex, listWidth) > 0, 10000);
}
