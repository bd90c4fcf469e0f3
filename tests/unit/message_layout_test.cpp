// The chat list's geometry without a widget: exact heights per width, running tops and
// the binary search over them, bubble frames and sides, and hit testing.

#include "components/chat_viewer/bubble_kinds.h"
#include "components/chat_viewer/bubble_painter.h"
#include "model/message_layout.h"
#include "model/message_list_builder.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <memory>

using namespace dovrin::model;
using namespace dovrin::chat_viewer;

namespace {

// Five one-byte files are created, so the builder's file probe finds each attachment present.
class MessageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"IMG-1.jpg", "voice.opus", "report.pdf", "backup.tar.gz", "clip.mp4"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }

    // build runs every chunk at once, after the presence probe over the same five names. switched
    // is passed to the builder, and ASwapMovesTheLocalUsersBubblesLeft shows it swaps the sides.
    std::shared_ptr<const MessageList> build(const QStringList& entries, bool switched = false)
    {
        const QStringList files{"IMG-1.jpg", "voice.opus", "report.pdf", "backup.tar.gz", "clip.mp4"};
        MessageListBuilder builder(BuildInput{dir.path(), entries, files, switched});
        builder.setFilePresence(MessageListBuilder::probeFiles(dir.path(), files));
        for (int c = 0; c < builder.chunkCount(); ++c)
            builder.buildChunk(c);
        return builder.list();
    }

    // The entries do not map one to one onto list items: the tests find "Hi" at item 2 and the
    // long text at item 4.
    QStringList sampleChat() const
    {
        return {
            QStringLiteral("12/31/20, 10:15 PM - Messages and calls are end-to-end encrypted. Nobody else can read them."),
            QStringLiteral("12/31/20, 10:16 PM - Ann: Hi"),
            QStringLiteral("12/31/20, 10:17 PM - Bo: IMG-1.jpg (file attached)"),
            QStringLiteral("12/31/20, 10:18 PM - Bo: ") + QStringLiteral("a rather long message that goes on ").repeated(12),
            QStringLiteral("1/1/21, 9:00 AM - Bo: null"),
            QStringLiteral("1/1/21, 9:01 AM - Ann: look at https://example.com/some/page and more"),
            QStringLiteral("1/1/21, 9:02 AM - Ann: voice.opus (file attached)"),
            QStringLiteral("1/1/21, 9:03 AM - Bo: report.pdf (file attached)"),
            QStringLiteral("1/1/21, 9:04 AM - Bo: backup.tar.gz (file attached)"),
        };
    }

    // A linear scan from from, returning -1 when no item of that kind follows. Callers pass the
    // previous hit plus 1 to find the next one.
    int indexOfKind(const MessageList& list, MessageKind kind, int from = 0)
    {
        for (int i = from; i < list.size(); ++i)
            if (list.at(i).kind == kind)
                return i;
        return -1;
    }

    QTemporaryDir dir;
};

// Tops start at listTopPadding and each next top adds the previous height. With a padding of p and
// heights h0 and h1, the tops are p and p+h0. itemAt must return an item for both its first and
// its last pixel row, and it clamps: a point above the list gives item 0, one far past the end
// gives the last item.
TEST_F(MessageLayoutTest, TopsAreRunningSumsOfExactHeightsAndTheSearchFindsEachItem)
{
    // Most tests follow the same order: setList, then measureAppended for the items appended so
    // far, then setWidth to break lines.
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    layout.setList(build(sampleChat()));
    layout.measureAppended();
    layout.setWidth(800);
    const int n = layout.count();
    ASSERT_EQ(n, 11);
    int y = int(listTopPadding);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(layout.itemTop(i), y);
        ASSERT_GT(layout.itemHeight(i), 0);
        EXPECT_EQ(layout.itemAt(y), i);
        EXPECT_EQ(layout.itemAt(y + layout.itemHeight(i) - 1), i);
        y += layout.itemHeight(i);
    }
    // The content height is the last item's bottom plus listBottomPadding.
    EXPECT_EQ(layout.contentHeight(), y + int(listBottomPadding));
    EXPECT_EQ(layout.itemAt(-100), 0);
    EXPECT_EQ(layout.itemAt(1e7), n - 1);
}

// A narrower width rebreaks text only. The long text grows by whole line heights, while the image
// keeps its height.
TEST_F(MessageLayoutTest, AWidthChangeRebreaksOnlyTextAndTheHeightMatchesThePaintedLines)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(sampleChat());
    layout.setList(list);
    layout.measureAppended();
    const int longText = 4;
    ASSERT_EQ(list->at(longText).kind, MessageKind::Text);
    const int image = indexOfKind(*list, MessageKind::Image);

    layout.setWidth(1200);
    const int wideText = layout.itemHeight(longText);
    const int wideImage = layout.itemHeight(image);
    const int wideLines = int(layout.textPaint(longText).lines.size());
    layout.setWidth(400);
    const int narrowText = layout.itemHeight(longText);
    // Taken after the narrow setWidth, so it describes the 400-wide breaking.
    const auto& tp = layout.textPaint(longText);
    EXPECT_GT(narrowText, wideText);
    EXPECT_EQ(layout.itemHeight(image), wideImage) << "media keep their size";
    // If the narrow width gives 9 lines and the wide one 3, the height grows by exactly 6 ×
    // textLineHeight, truncated to int.
    EXPECT_EQ(narrowText - wideText, int((int(tp.lines.size()) - wideLines) * layout.textLineHeight()));
    // The painted layouts hold one line each, with the computed line's characters.
    QString joined;
    // Each line is held in its own QTextLayout of one line, and the lines' texts joined together
    // give back the whole rich text, with no gap or overlap.
    for (std::size_t i = 0; i < tp.lines.size(); ++i) {
        const QTextLayout& line = tp.lineLayout(int(i));
        EXPECT_EQ(line.lineCount(), 1);
        EXPECT_EQ(line.text(), tp.rich.text.mid(tp.lines[i].start, tp.lines[i].length));
        joined += line.text();
    }
    EXPECT_EQ(joined, tp.rich.text);
    // The text width stays within the bubble's maximum for 400 less both side paddings, capped at
    // 520, minus 24. The 0.01 allows for floating-point rounding.
    EXPECT_LE(tp.width, bubbleMaxWidth(400 - 2 * listSidePadding, 520) - 24 + 0.01);
}

TEST_F(MessageLayoutTest, FramesStandOnTheirSideWithinTheWidthRule)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(sampleChat());
    layout.setList(list);
    layout.measureAppended();
    // An available width of 552 makes the expected numbers easy to check.
    layout.setWidth(552 + 2 * listSidePadding);  // 552 available

    // The local user's bubble ends exactly at the right edge of the available width, and is no
    // narrower than bubbleMinWidth.
    const ItemGeometry hi = layout.geometry(2);  // Ann (the local user): "Hi"
    ASSERT_TRUE(list->at(2).rightSide);
    EXPECT_DOUBLE_EQ(hi.frame.right(), listSidePadding + 552);
    EXPECT_GE(hi.frame.width(), bubbleMinWidth);

    const ItemGeometry longText = layout.geometry(4);  // Bo, on the left
    EXPECT_DOUBLE_EQ(longText.frame.left(), listSidePadding);
    // 397.44 is 0.72 × 552, so at this width the maximum width is that share of the available
    // width, not the 520 cap.
    EXPECT_DOUBLE_EQ(longText.maxWidth, 397.44);
    EXPECT_LE(longText.frame.width(), 397.44);
    EXPECT_GT(longText.frame.width(), 380) << "a long text takes the room it may";

    const ItemGeometry image = layout.geometry(indexOfKind(*list, MessageKind::Image));
    // An image's content has the fixed size MessageLayout declares, whatever the width.
    EXPECT_DOUBLE_EQ(image.content.width(), MessageLayout::imageWidth);
    EXPECT_DOUBLE_EQ(image.content.height(), MessageLayout::imageHeight);
    EXPECT_LE(image.frame.width(), 280);

    // At 200 available, every bubble kind must fit within 160.
    layout.setWidth(200 + 2 * listSidePadding);
    for (int i = 0; i < layout.count(); ++i) {
        if (isBubble(list->at(i).kind)) {
            EXPECT_LE(layout.geometry(i).frame.width(), 160) << "item " << i;
        }
    }
}

// With switched set, own stays as it was, but the sides flip: Bo's call goes right and Ann's "Hi"
// starts at the left padding.
TEST_F(MessageLayoutTest, ASwapMovesTheLocalUsersBubblesLeft)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(sampleChat(), true);
    layout.setList(list);
    layout.measureAppended();
    layout.setWidth(800);
    const int call = indexOfKind(*list, MessageKind::Call);
    EXPECT_FALSE(list->at(call).own);
    EXPECT_TRUE(list->at(call).rightSide) << "Bo's call goes right after a swap";
    EXPECT_DOUBLE_EQ(layout.geometry(2).frame.left(), listSidePadding) << "Ann's Hi goes left";
}

TEST_F(MessageLayoutTest, HitTestingReturnsTheObjectUnderThePoint)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(sampleChat());
    layout.setList(list);
    layout.measureAppended();
    layout.setWidth(800);

    // Geometry is relative to the item vertically, so hit points add the item's top to reach
    // content coordinates.
    auto contentPoint = [&](int index, QPointF local) { return local + QPointF(0, layout.itemTop(index)); };

    const int link = indexOfKind(*list, MessageKind::Link);
    const TextPaint& tp = layout.textPaint(link);
    ASSERT_EQ(tp.linkRects().size(), 1u);
    const ItemGeometry lg = layout.geometry(link);
    // Link rectangles are relative to the content rectangle's top-left, so that corner is added
    // before the item's top.
    const HitObject onLink = layout.hitTest(contentPoint(link, tp.linkRects()[0].center() + lg.content.topLeft()));
    EXPECT_EQ(onLink.kind, HitKind::Link);
    EXPECT_EQ(onLink.url, "https://example.com/some/page");
    EXPECT_TRUE(onLink.isClickable());
    // A point 3,3 inside the content lies on the words before the URL, which are not clickable.
    const HitObject onWords = layout.hitTest(contentPoint(link, lg.content.topLeft() + QPointF(3, 3)));
    EXPECT_TRUE(onWords.isNone()) << "plain words are not a link";
    // The time hit carries the entry's timestamp as its tooltip and is not clickable.
    const HitObject onTime = layout.hitTest(contentPoint(link, lg.time.center()));
    EXPECT_EQ(onTime.kind, HitKind::Time);
    EXPECT_EQ(onTime.tooltip, "1/1/21, 9:01 AM");
    EXPECT_FALSE(onTime.isClickable());

    struct MediaCase {
        MessageKind kind;
        HitKind hit;
        QString name;
    };
    // Each media kind maps to its own hit kind at the centre of its action rectangle. It carries
    // the full path in dir, the bare file name and the item index.
    for (const MediaCase& c : {MediaCase{MessageKind::Image, HitKind::Image, "IMG-1.jpg"},
                               MediaCase{MessageKind::Audio, HitKind::AudioButton, "voice.opus"},
                               MediaCase{MessageKind::Pdf, HitKind::Pdf, "report.pdf"},
                               MediaCase{MessageKind::Archive, HitKind::Archive, "backup.tar.gz"}}) {
        const int i = indexOfKind(*list, c.kind);
        ASSERT_GE(i, 0);
        const ItemGeometry g = layout.geometry(i);
        const HitObject hit = layout.hitTest(contentPoint(i, g.action.center()));
        EXPECT_EQ(hit.kind, c.hit) << c.name.toStdString();
        EXPECT_EQ(hit.path, dir.path() + u'/' + c.name);
        EXPECT_EQ(hit.fileName, c.name);
        EXPECT_EQ(hit.item, i);
    }
    // Outside every frame: nothing.
    EXPECT_TRUE(layout.hitTest(QPointF(2, layout.itemTop(2) + 5)).isNone());
}

// Only map links of the recognised hosts become location bubbles. The whole preview is clickable,
// and the URL it answers with leaves out the zoom part: "&z=3" in the query form, ",15z" in the
// "@" form.
TEST_F(MessageLayoutTest, AMapLinkIsALocationBubbleClickableAllOver)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build({
        QStringLiteral("1/1/21, 9:00 AM - Ann: meet me at https://maps.google.com/?q=52.52,13.405&z=3 ok?"),
        QStringLiteral("1/1/21, 9:01 AM - Bo: https://maps.example.org/?q=52.52,13.405"),
        QStringLiteral("1/1/21, 9:02 AM - Bo: https://www.google.com/maps/@-33.8688,151.2093,15z"),
    });
    layout.setList(list);
    layout.measureAppended();
    layout.setWidth(800);

    // The three entries become three Link items, found in order by searching from just past the
    // previous one.
    const int own = indexOfKind(*list, MessageKind::Link);
    const int other = indexOfKind(*list, MessageKind::Link, own + 1);
    const int theirs = indexOfKind(*list, MessageKind::Link, other + 1);
    ASSERT_GE(theirs, 0);
    const auto* place = layout.locationOf(own);
    ASSERT_NE(place, nullptr);
    EXPECT_DOUBLE_EQ(place->latitude, 52.52);
    // isOutgoing follows the side: Ann's link is the local user's, Bo's is not.
    EXPECT_TRUE(place->isOutgoing);  // on the local user's side
    EXPECT_EQ(layout.locationOf(other), nullptr) << "a map link of another host stays text";
    ASSERT_NE(layout.locationOf(theirs), nullptr);
    EXPECT_FALSE(layout.locationOf(theirs)->isOutgoing);

    // The preview has its fixed size, whatever the width, as long as it fits.
    const ItemGeometry g = layout.geometry(own);
    // The preview size comes from LocationPreviewPainter, and widening to 1000 leaves the height
    // alone.
    EXPECT_EQ(g.content.size(), dovrin::LocationPreviewPainter::contentSize());
    const int height = layout.itemHeight(own);
    layout.setWidth(1000);
    EXPECT_EQ(layout.itemHeight(own), height);
    layout.setWidth(800);

    auto at = [&](int index, QPointF local) { return layout.hitTest(local + QPointF(0, layout.itemTop(index))); };
    // Points near both corners and at the centre all hit the location, so the whole content area
    // is one target.
    for (QPointF p : {g.content.topLeft() + QPointF(2, 2), g.content.center(), g.content.bottomRight() - QPointF(2, 2)}) {
        const HitObject hit = at(own, p);
        EXPECT_EQ(hit.kind, HitKind::Location);
        EXPECT_EQ(hit.url, "https://maps.google.com/?q=52.52,13.405");
        EXPECT_TRUE(hit.isClickable());
    }
    EXPECT_EQ(at(own, g.time.center()).kind, HitKind::Time);
    EXPECT_EQ(at(theirs, layout.geometry(theirs).content.center()).url,
              "https://www.google.com/maps/@-33.8688,151.2093");
    // The other host's link is an ordinary link in its text.
    const TextPaint& tp = layout.textPaint(other);
    ASSERT_EQ(tp.linkRects().size(), 1u);
    EXPECT_EQ(at(other, tp.linkRects()[0].center() + layout.geometry(other).content.topLeft()).kind, HitKind::Link);
}

// The audio button stops being clickable only while its own file plays. Playing any other path
// makes it clickable again.
TEST_F(MessageLayoutTest, APlayingAudioButtonIgnoresClicks)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(sampleChat());
    layout.setList(list);
    layout.measureAppended();
    layout.setWidth(800);
    const int audio = indexOfKind(*list, MessageKind::Audio);
    const QPointF at = layout.geometry(audio).action.center() + QPointF(0, layout.itemTop(audio));
    EXPECT_TRUE(layout.hitTest(at).isClickable());
    layout.setAudioState(true, dir.path() + QStringLiteral("/voice.opus"));
    EXPECT_FALSE(layout.hitTest(at).isClickable());
    layout.setAudioState(true, dir.path() + QStringLiteral("/other.opus"));
    EXPECT_TRUE(layout.hitTest(at).isClickable());
}

// "long" appears once in each of the 12 repeats of the phrase, so the upper-case query finding 12
// shows the match ignores case. The unchanged content height shows highlighting never rebreaks.
TEST_F(MessageLayoutTest, HighlightChangesThePaintNotTheHeights)
{
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(sampleChat());
    layout.setList(list);
    layout.measureAppended();
    layout.setWidth(500);
    const int before = layout.contentHeight();
    const int longText = 4;
    EXPECT_TRUE(layout.textPaint(longText).rich.highlights.empty());
    layout.setHighlightQuery(QStringLiteral("LONG"));
    EXPECT_EQ(layout.textPaint(longText).rich.highlights.size(), 12u);
    EXPECT_EQ(layout.contentHeight(), before);
}

// Three copies of the sample plus one entry make 28 entries, which the builder splits into 2
// chunks. The width is set before any chunk is built.
TEST_F(MessageLayoutTest, ItemsArrivingInChunksExtendTheTops)
{
    QStringList entries;
    for (int i = 0; i < 3; ++i)
        entries += sampleChat();
    entries += QStringLiteral("1/2/21, 9:00 AM - Ann: the last one");
    MessageListBuilder builder(BuildInput{dir.path(), entries, {}, false});
    ASSERT_EQ(builder.chunkCount(), 2);
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    layout.setList(builder.list());
    layout.setWidth(700);
    for (int c = 0; c < builder.chunkCount(); ++c) {
        builder.buildChunk(c);
        layout.measureAppended();
        EXPECT_EQ(layout.count(), builder.list()->size());
        // Asking for the height between chunks lays out the partial list, so the next chunk has to
        // extend tops already computed.
        layout.contentHeight();  // lays out what has arrived so far
    }

    // A layout measured once over the finished list is the reference: every top must match.
    MessageLayout fresh(bubbleMetrics(), bubbleTextColors());
    fresh.setList(builder.list());
    fresh.measureAppended();
    fresh.setWidth(700);
    EXPECT_EQ(fresh.contentHeight(), layout.contentHeight());
    for (int i = 0; i < fresh.count(); ++i)
        ASSERT_EQ(fresh.itemTop(i), layout.itemTop(i)) << i;
}

// Texts whose measuring has pitfalls: clusters of several code points, right-to-left
// runs, words wider than a line, forced breaks, links, map links, notices, placeholders.
QStringList awkwardTexts()
{
    // The tests use these texts in turn: entries pick texts[i % size] or take them in order.
    return {
        QString::fromUtf8("Hi \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD family "
                          "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 ok"),
        QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and "
                          "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 "
                          "mixed 123"),
        QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitaensmuetzenabzeichen ")
            + QStringLiteral("unbreakable").repeated(30),
        QStringLiteral("first line\nsecond\r\nthird\n\n\tafter a tab\n"),
        // Blank runs too long or too wide for an atom's compact form.
        QStringLiteral("wide") + QString(300, u' ') + QStringLiteral("gap and more words after it"),
        QStringLiteral("tabs") + QString(24, u'\t') + QStringLiteral("spaced out"),
        QString::fromUtf8("e\xCC\x81\xCC\x81\xCC\x81 combining and \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"),
        QStringLiteral("see https://example.com/a/very/long/path/that/wraps/around/the/bubble and more"),
        QStringLiteral("meet me at https://maps.google.com/?q=52.52,13.405&z=3 ok?"),
        QStringLiteral("<Media omitted>"),
        QStringLiteral("This message was deleted"),
        QStringLiteral("null"),
        QStringLiteral("a rather long message that goes on ").repeated(9),
    };
}

// Both layouts must agree on heights, location bubbles and every line's start, length and width at
// each of three widths.
TEST_F(MessageLayoutTest, TextsMeasuredAsideWhileTheListGrowsGetTheHeightsMeasuredInline)
{
    // Thousands of entries, each with words of its own, so the list's stores grow by many
    // pages while workers read them and the workers' width tables grow as they go.
    const QStringList texts = awkwardTexts();
    QStringList entries;
    for (int i = 0; i < 3000; ++i) {
        // For i = 5 this gives "1/1/21, 9:15 AM - ". Every 97th entry is a subject-change notice,
        // and the rest alternate senders.
        const QString time = QStringLiteral("%1/%2/21, 9:%3 AM - ").arg(1 + i / 600).arg(1 + i / 100 % 6).arg(10 + i % 50);
        if (i % 97 == 0)
            entries << time + QStringLiteral("Ann changed the subject from \"x\" to \"y%1\"").arg(i);
        else
            entries << time + (i % 2 ? QStringLiteral("Ann: ") : QStringLiteral("Bo: "))
                           + texts[i % texts.size()] + QStringLiteral(" w%1x%2").arg(i).arg(i * 7919 % 1000);
    }
    MessageListBuilder builder(BuildInput{dir.path(), entries, {}, false});
    MessageLayout aside(bubbleMetrics(), bubbleTextColors());
    aside.setList(builder.list());
    for (int c = 0; c < builder.chunkCount(); ++c) {
        builder.buildChunk(c);
        // Aside measuring may trail the list, so the count is only bounded by the list size until
        // it completes.
        aside.measureAppendedAside();
        ASSERT_LE(aside.count(), builder.list()->size());
    }
    const auto list = builder.list();
    // Each chunk was handed aside as it arrived, so the workers must finish everything before the
    // comparison.
    ASSERT_EVENTUALLY(aside.isComplete(), 20000);

    MessageLayout inline_(bubbleMetrics(), bubbleTextColors());
    inline_.setList(list);
    inline_.measureAppended();
    ASSERT_EQ(inline_.count(), list->size());
    for (double width : {900.0, 420.0, 180.0}) {
        aside.setWidth(width);
        inline_.setWidth(width);
        ASSERT_EQ(aside.contentHeight(), inline_.contentHeight()) << width;
        for (int i = 0; i < list->size(); ++i) {
            ASSERT_EQ(aside.itemHeight(i), inline_.itemHeight(i)) << "item " << i << " at " << width;
            ASSERT_EQ(aside.locationOf(i) != nullptr, inline_.locationOf(i) != nullptr) << "item " << i;
            const MessageKind kind = list->at(i).kind;
            // Only text kinds and notices have lines to compare.
            if (!isTextKind(kind) && kind != MessageKind::SystemNotice)
                continue;
            const auto& a = aside.textPaint(i).lines;
            const auto& b = inline_.textPaint(i).lines;
            ASSERT_EQ(a.size(), b.size()) << "item " << i << " at " << width;
            for (std::size_t k = 0; k < a.size(); ++k) {
                ASSERT_EQ(a[k].start, b[k].start) << "item " << i << " line " << k << " at " << width;
                ASSERT_EQ(a[k].length, b[k].length) << "item " << i << " line " << k << " at " << width;
                ASSERT_EQ(a[k].width, b[k].width) << "item " << i << " line " << k << " at " << width;
            }
        }
    }
    // 229 of the entries carry the map-link text (index 8 of the 13 texts, less the two entries
    // where a notice takes its place), so more than 100 is a loose bound.
    int places = 0;
    for (int i = 0; i < list->size(); ++i)
        places += aside.locationOf(i) != nullptr;
    EXPECT_GT(places, 100) << "map links became location bubbles aside too";
}

TEST_F(MessageLayoutTest, EveryTextBreaksAsItsAtomsMeasuredInOneGo)
{
    // The layout keeps a chat's atoms in a compact form where they fit: what it breaks
    // must be what the measured atoms themselves break into.
    QStringList entries;
    int minute = 10;
    for (const QString& text : awkwardTexts())
        entries << QStringLiteral("1/1/21, 9:%1 AM - Ann: ").arg(minute++) + text;
    // One entry per awkward text, with minutes 10 to 22 keeping the timestamps apart.
    const auto list = build(entries);
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    layout.setList(list);
    layout.measureAppended();
    ASSERT_EQ(layout.count(), list->size());
    const TextMeasurer measurer(layout.fonts().text);
    for (double width : {900.0, 420.0, 180.0}) {
        layout.setWidth(width);
        for (int i = 0; i < list->size(); ++i) {
            // Location bubbles are skipped: they show a preview, not broken lines.
            if (!isTextKind(list->at(i).kind) || layout.locationOf(i))
                continue;
            std::vector<TextAtom> atoms;
            measurer.measure(layout.displayedText(i), atoms);
            std::vector<TextLine> expected;
            // The reference breaking uses the same maximum width as the layout: the bubble maximum
            // for the available width, capped at 520, less 24.
            breakLines(atoms, bubbleMaxWidth(layout.availableWidth(), 520) - 24, &expected);
            const auto& lines = layout.textPaint(i).lines;
            ASSERT_EQ(lines.size(), expected.size()) << "item " << i << " at " << width;
            for (std::size_t k = 0; k < lines.size(); ++k) {
                ASSERT_EQ(lines[k].start, expected[k].start) << "item " << i << " line " << k << " at " << width;
                ASSERT_EQ(lines[k].length, expected[k].length) << "item " << i << " line " << k << " at " << width;
                ASSERT_EQ(lines[k].width, expected[k].width) << "item " << i << " line " << k << " at " << width;
            }
        }
    }
}

// The old list's 20,000 entries keep workers busy when the new list replaces it.
TEST_F(MessageLayoutTest, ANewListDropsWhatIsStillMeasuredAsideForTheOldOne)
{
    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("1/1/21, 9:00 AM - Ann: message number %1 of the old chat").arg(i);
    const auto old = build(many);
    const auto fresh = build(sampleChat());
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    int changed = 0;
    layout.onChanged = [&] { ++changed; };
    layout.setList(old);
    layout.measureAppendedAside();
    layout.setList(fresh);
    layout.measureAppendedAside();
    ASSERT_EVENTUALLY(layout.isComplete(), 20000);
    // Every worker is done with the old list once nothing holds it but this test; what
    // they send then is delivered too.
    ASSERT_EVENTUALLY(old.use_count() == 1, 20000);
    // Several turns of the event loop deliver results the workers queued. Whatever arrives for the
    // old list must not change the new one.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    MessageLayout reference(bubbleMetrics(), bubbleTextColors());
    reference.setList(fresh);
    reference.measureAppended();
    layout.setWidth(600);
    reference.setWidth(600);
    EXPECT_EQ(layout.count(), fresh->size());
    EXPECT_EQ(layout.contentHeight(), reference.contentHeight());
    for (int i = 0; i < fresh->size(); ++i)
        EXPECT_EQ(layout.itemHeight(i), reference.itemHeight(i)) << i;
    // Aside results reach the view through onChanged.
    EXPECT_GT(changed, 0) << "the view hears of what arrived";
}

TEST_F(MessageLayoutTest, ChatsOpenedSwappedAndClosedBackToBackGetEachBatchOnceAndOnlyTheirOwn)
{
    // Chats of a few entries with next to nothing to measure: a batch is done on a worker in
    // a moment, often while it is still being handed on. And a long chat, whose layout is
    // closed halfway through its build and which later opens are swapped away from.
    const QStringList files{"IMG-1.jpg", "voice.opus", "report.pdf", "backup.tar.gz", "clip.mp4"};
    // One presence probe serves every builder, since all lists name the same files.
    const std::vector<bool> present = MessageListBuilder::probeFiles(dir.path(), files);
    auto builderOf = [&](const QStringList& entries, bool switched) {
        auto builder = std::make_unique<MessageListBuilder>(BuildInput{dir.path(), entries, files, switched});
        builder->setFilePresence(present);
        return builder;
    };
    const QStringList pictures{QStringLiteral("1/1/21, 9:00 AM - Ann: IMG-1.jpg (file attached)"),
                               QStringLiteral("1/1/21, 9:01 AM - Bo: report.pdf (file attached)")};
    const QStringList words{QStringLiteral("1/1/21, 9:00 AM - Ann: Hi"), QStringLiteral("1/1/21, 9:01 AM - Bo: ok"),
                            QStringLiteral("1/2/21, 9:02 AM - Ann: https://example.com")};
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << QStringLiteral("%1/%2/21, 9:%3 AM - %4: message %5 of the long chat")
                    .arg(1 + i / 9000)
                    .arg(1 + i / 400 % 28)
                    .arg(10 + i % 50)
                    .arg(i % 3 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                    .arg(i);

    auto layout = std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors());
    // The long chat is built as the viewer builds it, a slice of chunks per turn of the
    // event loop, measured aside as it grows; its layout goes when half of it is built.
    auto longBuilder = builderOf(many, false);
    // The long list is measured aside every 50 chunks, with an event-loop turn after each. At the
    // middle chunk the layout is replaced, and the rest of the build happens with no layout
    // measuring it.
    layout->setList(longBuilder->list());
    for (int c = 0; c < longBuilder->chunkCount(); ++c) {
        longBuilder->buildChunk(c);
        if (c % 50 == 49) {
            layout->measureAppendedAside();
            QCoreApplication::processEvents();
        }
        if (c == longBuilder->chunkCount() / 2)
            layout = std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors());
    }
    // The list outlives its builder through this shared pointer, and is reopened below.
    const auto longList = longBuilder->list();
    longBuilder.reset();
    ASSERT_GT(longList->size(), 100000);

    // Many views opening the same small chat at once, none of them going meanwhile: each
    // batch lands once, at its own view.
    auto smallBuilder = builderOf(pictures, false);
    smallBuilder->buildChunk(0);
    const auto smallList = smallBuilder->list();
    // 3000 views of one small list, all alive at once: each must complete, and each must hold
    // exactly the list's items.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<MessageLayout>> views;
        for (int v = 0; v < 3000; ++v) {
            views.push_back(std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors()));
            views.back()->setList(smallList);
            views.back()->measureAppendedAside();
        }
        ASSERT_EVENTUALLY(std::all_of(views.begin(), views.end(), [](const auto& v) { return v->isComplete(); }),
                          20000);
        QCoreApplication::processEvents();
        for (const auto& view : views)
            ASSERT_EQ(view->count(), smallList->size());
    }

    // In each round, k gives pictures when k % 3 is nonzero and words otherwise, switched when k
    // is odd. Round 0 does everything: it reopens the long list, replaces the layout and runs the
    // event loop.
    for (int round = 0; round < 300; ++round) {
        for (int k = 0; k < 12; ++k) {
            // Opens and swaps: every one a new list, built a chunk per call and measured aside.
            auto builder = builderOf(k % 3 ? pictures : words, k % 2 == 1);
            layout->setList(builder->list());
            for (int c = 0; c < builder->chunkCount(); ++c) {
                builder->buildChunk(c);
                layout->measureAppendedAside();
            }
        }
        if (round % 10 == 0) {
            layout->setList(longList);
            layout->measureAppendedAside();
        }
        if (round % 3 == 0)
            layout = std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors());  // closed mid-build
        if (round % 2 == 0)
            QCoreApplication::processEvents();
    }

    // The last open gets the heights measured inline, and nothing late changes them.
    auto builder = builderOf(words + pictures, true);
    int changed = 0;
    layout->onChanged = [&] { ++changed; };
    layout->setList(builder->list());
    for (int c = 0; c < builder->chunkCount(); ++c) {
        builder->buildChunk(c);
        layout->measureAppendedAside();
    }
    ASSERT_EVENTUALLY(layout->isComplete(), 20000);
    // Every worker done and what it sent delivered (or dropped).
    ASSERT_EVENTUALLY(longList.use_count() == 1, 20000);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    MessageLayout reference(bubbleMetrics(), bubbleTextColors());
    reference.setList(builder->list());
    reference.measureAppended();
    layout->setWidth(500);
    reference.setWidth(500);
    ASSERT_EQ(layout->count(), reference.count());
    EXPECT_EQ(layout->contentHeight(), reference.contentHeight());
    for (int i = 0; i < reference.count(); ++i)
        EXPECT_EQ(layout->itemHeight(i), reference.itemHeight(i)) << i;

    // And the long chat opened once more is measured whole.
    layout->setList(longList);
    layout->measureAppendedAside();
    ASSERT_EVENTUALLY(layout->isComplete(), 60000);
    EXPECT_EQ(layout->count(), longList->size());
}

// The look is chosen by extension regardless of case, as "a.RAR" shows. "notes.tar.gz" gets the
// same tint as "a.tar", and only .zip and .7z show a zipped folder.
TEST(ArchiveLook, FollowsTheLastExtension)
{
    struct Case {
        const char* name;
        bool folder;
        QRgb tint;
    };
    for (const Case& c : {Case{"a.zip", true, 0xFFFF9800}, Case{"a.RAR", false, 0xFF9C27B0},
                          Case{"a.7z", true, 0xFF2196F3}, Case{"a.tar", false, 0xFF795548},
                          Case{"notes.tar.gz", false, 0xFF795548}}) {
        const ArchiveLook look = archiveLookFor(QString::fromUtf8(c.name));
        EXPECT_EQ(look.zippedFolder, c.folder) << c.name;
        EXPECT_EQ(look.tint.rgba(), c.tint) << c.name;
    }
}

TEST_F(MessageLayoutTest, PaintsAViewportIntoAnImage)
{
    // Painting needs no widget; every kind paints without touching what is outside.
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    layout.setList(build(sampleChat()));
    layout.measureAppended();
    layout.setWidth(800);
    // The image is as wide as the layout, and paintRange is given the whole content height.
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        BubblePainter painter(layout);
        painter.paintRange(p, QRectF(0, 0, 800, layout.contentHeight()), 0, {});
    }
    // The right side's gradient bubble of "Hi" is there.
    const ItemGeometry hi = layout.geometry(2);
    // The sample is taken 6 pixels inside Hi's right edge. The frame's y is relative to the item,
    // so the item's top is added.
    const QColor c = image.pixelColor(QPoint(int(hi.frame.right()) - 6, layout.itemTop(2) + int(hi.frame.center().y())));
    EXPECT_GT(c.green(), c.red() + 60) << "accent green";
}

TEST_F(MessageLayoutTest, LinesLaidOutAheadInSlicesAreAllThatAPaintOfTheirBandDraws)
{
    // Texts of several lines with colour emoji, a notice and media between them.
    QStringList entries = sampleChat();
    // 40 messages of 2 to 8 repeated lines plus a link, alternating senders.
    for (int i = 0; i < 40; ++i)
        entries << QStringLiteral("1/2/21, 9:%1 AM - %2: ").arg(10 + i).arg(i % 2 ? QStringLiteral("Ann") : QStringLiteral("Bo"))
                       + QStringLiteral("a line of a longer message \U0001F600 with more words\n").repeated(2 + i % 7)
                       + QStringLiteral("see https://example.com/%1").arg(i);
    entries << QStringLiteral("1/2/21, 10:00 AM - Bo: IMG-1.jpg (file attached)");
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    const auto list = build(entries);
    layout.setList(list);
    layout.measureAppended();
    layout.setWidth(700);
    const auto hasText = [&](int i) { return layout.paintsText(i); };
    const auto laidOut = [&] {
        std::size_t n = 0;
        for (int i = 0; i < layout.count(); ++i)
            n += hasText(i) ? layout.textPaint(i).laidOutLines() : 0;
        return n;
    };

    // A band that cuts through texts at both ends, off the lines' edges.
    const double top = layout.itemTop(14) + layout.itemHeight(14) / 2.0 + 0.3;
    const double bottom = top + 600;
    int steps = 0;
    int slices = 1;
    // The callback says when a slice's time is up. Returning true on every third call stops each
    // slice after a few steps, at steps 3, 6 and 9, and the call returns true only once the band
    // is done.
    while (!layout.layOutLinesIn(top, bottom, [&] { return ++steps % 3 == 0; }))
        ++slices;
    EXPECT_GT(slices, 5) << "each slice stops when its time is up and the next goes on from there";
    const std::size_t ahead = laidOut();
    ASSERT_GT(ahead, 20u);
    EXPECT_TRUE(layout.layOutLinesIn(top, bottom, [] { return true; })) << "nothing left to do";
    // Only the band's lines: the texts beyond it wait.
    for (const double y : {top - 200, bottom + 200}) {
        const int beyond = layout.itemAt(y);
        ASSERT_TRUE(hasText(beyond)) << y;
        EXPECT_EQ(layout.textPaint(beyond).laidOutLines(), 0u) << y;
    }

    // Painted twice, the band draws the very layouts laid out ahead, their glyphs kept.
    std::vector<const QTextLayout*> before;
    // The pointers are collected in item and line order; the loop after the painting walks the
    // same order.
    for (int i = layout.itemAt(top); i <= layout.itemAt(bottom); ++i)
        for (int line = 0; hasText(i) && line < int(layout.textPaint(i).lines.size()); ++line)
            if (layout.textPaint(i).isLaidOut(line))
                before.push_back(&layout.textPaint(i).lineLayout(line));
    ASSERT_EQ(before.size(), ahead);
    for (int pass = 0; pass < 2; ++pass) {
        QImage image(700, int(bottom - top), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        BubblePainter(layout).paintRange(p, QRectF(0, top, 700, bottom - top), top, {});
        p.end();
        // Painting twice lays out no line beyond those done ahead.
        EXPECT_EQ(laidOut(), ahead) << "pass " << pass;
    }
    std::size_t k = 0;
    for (int i = layout.itemAt(top); i <= layout.itemAt(bottom); ++i)
        for (int line = 0; hasText(i) && line < int(layout.textPaint(i).lines.size()); ++line)
            if (layout.textPaint(i).isLaidOut(line)) {
                const QTextLayout& l = layout.textPaint(i).lineLayout(line);
                ASSERT_LT(k, before.size());
                EXPECT_EQ(&l, before[k++]);
                // The same QTextLayout objects are drawn, with their cache on, so their glyphs are
                // not shaped again.
                EXPECT_TRUE(l.cacheEnabled());
            }
}


// --- texts too long to measure between two frames --------------------------------------

class LongTextLayoutTest : public MessageLayoutTest {
protected:
    // out grows by whole pieces until it reaches chars. The first piece always ends in a newline,
    // since out is empty then, and a further newline follows when the size lands within one piece
    // past a multiple of 7000.
    static QString prose(int chars)
    {
        const QString part = QStringLiteral("the meeting moved to Thursday, see https://example.com/room/plan and ");
        QString out;
        while (out.size() < chars)
            out += part + (out.size() % 7000 < part.size() ? QStringLiteral("\n") : QString());
        return out;
    }
    // A 28-character word repeated chars / 28 times, so the length rounds down to a multiple of 28
    // and there is no break point anywhere.
    static QString oneWord(int chars) { return QStringLiteral("abcdefghijklmnopqrstuvwxyzWM").repeated(chars / 28); }

    // The prose carries a link, so its item is a Link. The single word is 12 times the long-text
    // threshold, and short entries stand around both.
    QStringList chat()
    {
        return {QStringLiteral("12/31/20, 10:15 PM - Ann: Hi"),
                QStringLiteral("12/31/20, 10:16 PM - Bo: ") + prose(3 * int(longTextFrom)),
                QStringLiteral("12/31/20, 10:17 PM - Ann: after"),
                QStringLiteral("12/31/20, 10:18 PM - Bo: ") + oneWord(12 * int(longTextFrom)),
                QStringLiteral("12/31/20, 10:19 PM - Ann: Hi")};
    }

    // The lines the text breaks into when measured in one go, as short texts are.
    int linesMeasuredAtOnce(const MessageLayout& layout, int index, double available)
    {
        std::vector<TextAtom> atoms;
        TextMeasurer(layout.fonts().text).measure(layout.displayedText(index), atoms);
        // This overload returns only the number of lines.
        return breakLines(atoms, bubbleMaxWidth(available, 520) - 24);
    }
};

TEST_F(LongTextLayoutTest, ItemsWaitForALongTextAndThenGetTheExactHeights)
{
    const auto list = build(chat());
    const int first = indexOfKind(*list, MessageKind::Link);
    // Searching from two past the prose skips "after" and finds the long word.
    const int word = indexOfKind(*list, MessageKind::Text, first + 2);
    const int shortText = indexOfKind(*list, MessageKind::Text);
    ASSERT_TRUE(first > 0 && word > first && shortText >= 0);
    // The word is long enough to take the long-text path.
    ASSERT_GE(list->at(word).text.length, std::uint32_t(longTextFrom));

    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    int grown = 0;
    layout.onChanged = [&] { ++grown; };
    layout.setList(list);
    layout.measureAppended();
    // Items up to the long text appear at once, and the rest arrive from workers with onChanged.
    EXPECT_EQ(layout.count(), first) << "the items before the long text are there at once";
    EXPECT_TRUE(layout.isMeasuring());
    ASSERT_EVENTUALLY(layout.count() == list->size(), 20000);
    EXPECT_FALSE(layout.isMeasuring());
    EXPECT_GT(grown, 0);

    for (double width : {800.0, 400.0}) {
        layout.setWidth(width);
        const double available = width - 2 * listSidePadding;
        for (int index : {first, word}) {
            const int lines = linesMeasuredAtOnce(layout, index, available);
            ASSERT_GT(lines, 10);
            // "Hi" takes one line, so a text of 40 lines is exactly 39 line heights taller.
            EXPECT_EQ(layout.itemHeight(index) - layout.itemHeight(shortText),
                      int((lines - 1) * layout.textLineHeight()))
                << "item " << index << " at " << width;
            EXPECT_EQ(int(layout.textPaint(index).lines.size()), lines);
        }
        int y = int(listTopPadding);
        for (int i = 0; i < layout.count(); ++i) {
            EXPECT_EQ(layout.itemTop(i), y);
            y += layout.itemHeight(i);
        }
    }
}

// A viewport of 700 painted from the middle of the prose lays out at most its lines plus the two
// partly shown at its edges, far fewer than a quarter of all lines.
TEST_F(LongTextLayoutTest, OnlyTheLinesInViewAreLaidOutAndTheirLinksStillAnswer)
{
    const auto list = build(chat());
    const int first = indexOfKind(*list, MessageKind::Link);
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    layout.setList(list);
    layout.measureAppended();
    ASSERT_EVENTUALLY(layout.count() == list->size(), 20000);
    layout.setWidth(900);

    const int viewport = 700;
    const double y = layout.itemTop(first) + layout.itemHeight(first) / 2.0;
    QImage image(900, viewport, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    BubblePainter painter(layout);
    painter.paintRange(p, QRectF(0, y, 900, viewport), y, {});
    p.end();
    const TextPaint& tp = layout.textPaint(first);
    EXPECT_GT(tp.laidOutLines(), 0u);
    EXPECT_LE(tp.laidOutLines(), std::size_t(viewport / layout.textLineHeight()) + 2);
    EXPECT_GT(tp.lines.size(), 4 * tp.laidOutLines());

    // A link on a line in the middle of the text is found where it is painted.
    const ItemGeometry g = layout.geometry(first);
    const int line = int(tp.lines.size()) / 2;
    // Link areas are asked for a window of seven lines around the text's middle.
    const auto areas = tp.linkAreas(line - 3, line + 3);
    ASSERT_FALSE(areas.empty());
    const QPointF at = areas.front().first.center() + g.content.topLeft() + QPointF(0, layout.itemTop(first));
    const HitObject hit = layout.hitTest(at);
    EXPECT_EQ(hit.kind, HitKind::Link);
    EXPECT_EQ(hit.url, QStringLiteral("https://example.com/room/plan"));
}

// Highlights for a long text are searched on a worker. Right after a query none are shown, and a
// newer query replaces one still being searched.
TEST_F(LongTextLayoutTest, HighlightsOfALongTextArriveFromAWorkerForTheLatestQuery)
{
    const auto list = build(chat());
    const int first = indexOfKind(*list, MessageKind::Link);
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    int changed = 0;
    layout.onChanged = [&] { ++changed; };
    layout.setList(list);
    layout.measureAppended();
    ASSERT_EVENTUALLY(layout.count() == list->size(), 20000);
    layout.setWidth(800);
    const int height = layout.itemHeight(first);
    const QString raw = list->displayText(list->at(first));

    layout.setHighlightQuery(QStringLiteral("plan"));
    EXPECT_TRUE(layout.textPaint(first).rich.highlights.empty()) << "not found on the UI thread";
    // A newer query overtakes the one being searched for.
    layout.setHighlightQuery(QStringLiteral("Thursday"));
    // The highlights expected are those the rich-text builder finds for the raw text. Every prose
    // piece contains the word, so there are more than 100.
    const auto expected = _buildMacOSClickableText(raw, QStringLiteral("Thursday")).highlights;
    ASSERT_GT(expected.size(), 100u);
    changed = 0;
    ASSERT_EVENTUALLY(!layout.textPaint(first).rich.highlights.empty(), 20000);
    EXPECT_EQ(layout.textPaint(first).rich.highlights, expected);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(layout.itemHeight(first), height) << "highlights never move a line";

    // Painted where they are: the line of the first one shows the highlight's yellow.
    const TextPaint& tp = layout.textPaint(first);
    const TextRange mark = tp.rich.highlights.front();
    int line = 0;
    while (tp.lines[std::size_t(line)].start + tp.lines[std::size_t(line)].length <= mark.start)
        ++line;
    // Content y is the item's top plus the content's top plus whole line heights.
    const double y = layout.itemTop(first) + layout.geometry(first).content.top() + line * layout.textLineHeight();
    QImage image(800, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    BubblePainter(layout).paintRange(p, QRectF(0, y, 800, 40), y, {});
    p.end();
    int yellow = 0;
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px)
            yellow += QColor(image.pixel(px, py)) == QColor(0xFF, 0xEB, 0x3B);
    EXPECT_GT(yellow, 20);

    // An empty query clears the highlights at once, with no worker involved.
    layout.setHighlightQuery({});
    EXPECT_TRUE(layout.textPaint(first).rich.highlights.empty());
}

TEST_F(LongTextLayoutTest, AMeasurementInFlightIsDroppedByANewListAndByTheLayoutsEnd)
{
    const auto longList = build(chat());
    const auto shortList = build(sampleChat());
    MessageLayout layout(bubbleMetrics(), bubbleTextColors());
    int grown = 0;
    layout.onChanged = [&] { ++grown; };
    layout.setList(longList);
    layout.measureAppended();
    ASSERT_TRUE(layout.isMeasuring());
    layout.setList(shortList);
    layout.measureAppended();
    // Replacing the list drops the long measurement, and the short list is measured inline at
    // once.
    EXPECT_EQ(layout.count(), shortList->size());

    {
        auto gone = std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors());
        gone->setList(longList);
        gone->measureAppended();
        ASSERT_TRUE(gone->isMeasuring());
    }
    // Every worker done and its result delivered: nothing arrives at either layout.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(layout.count(), shortList->size());
    EXPECT_FALSE(layout.isMeasuring());
    EXPECT_EQ(grown, 0);
}

} // namespace
