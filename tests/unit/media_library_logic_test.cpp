// The media library's tabs and the way its pages interleave items with ad slots.

#include "model/media_library_logic.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dovrin::model::media_library;

namespace {

TEST(MediaLibraryCategorizeTest, SortsByExtensionIgnoringCaseAndKeepsOrder)
{
    const QStringList names{
        QStringLiteral("IMG.JPG"),       QStringLiteral("voice.opus"),   QStringLiteral("clip.MOV"),
        QStringLiteral("Scan.PDF"),      QStringLiteral("backup.zip"),   QStringLiteral("pdf"),
        QStringLiteral("a.png"),         QStringLiteral("notes.txt"),    QStringLiteral("report.docx"),
        QStringLiteral("noextension"),   QStringLiteral("b.webm"),       QStringLiteral("photo.jpg.txt"),
        QStringLiteral("archive.tar.gz"), QStringLiteral("c.heic"),      QStringLiteral("jpg"),
    };
    const CategorizedFiles files = _categorizeFiles(names);
    EXPECT_EQ(files.photos, (QStringList{QStringLiteral("IMG.JPG"), QStringLiteral("a.png"), QStringLiteral("c.heic"),
                                         QStringLiteral("jpg")}));
    EXPECT_EQ(files.videos, (QStringList{QStringLiteral("clip.MOV"), QStringLiteral("b.webm")}));
    EXPECT_EQ(files.documents,
              (QStringList{QStringLiteral("Scan.PDF"), QStringLiteral("pdf"), QStringLiteral("report.docx")}));
}

TEST(MediaLibraryCategorizeTest, OnlyAudioLeavesThreeEmptyPages)
{
    const CategorizedFiles files =
        _categorizeFiles({QStringLiteral("PTT-1.opus"), QStringLiteral("song.mp3"), QStringLiteral("chat 2.txt")});
    EXPECT_TRUE(files.photos.isEmpty());
    EXPECT_TRUE(files.videos.isEmpty());
    EXPECT_TRUE(files.documents.isEmpty());
    EXPECT_EQ(pageForm(0), PageForm::Empty);
}

TEST(MediaLibraryCategorizeTest, PdfGlyphAndViewerNeedTheDotPdfEnding)
{
    EXPECT_TRUE(isPdfDocument(QStringLiteral("Scan.PDF")));
    EXPECT_TRUE(isPdfDocument(QStringLiteral("a.b.pdf")));
    EXPECT_FALSE(isPdfDocument(QStringLiteral("pdf")));
    EXPECT_FALSE(isPdfDocument(QStringLiteral("report.docx")));
    EXPECT_EQ(fullPath(QStringLiteral("/lib/chats/17"), QStringLiteral("Scan.PDF")),
              QStringLiteral("/lib/chats/17/Scan.PDF"));
}

TEST(MediaLibraryPagesTest, EightOrFewerIsAShortPageNineOrMoreScrolls)
{
    EXPECT_EQ(pageForm(1), PageForm::Short);
    EXPECT_EQ(pageForm(8), PageForm::Short);
    EXPECT_EQ(pageForm(9), PageForm::Scrolling);
    // 8 photos: rows of 3, 3 and 2 cells.
    EXPECT_EQ(gridRowCount(8), 3);
}

// Item i of a scrolling grid as text: "slot" or the name indices of its three cells.
std::string describe(const GridListItem& item)
{
    if (item.adSlot)
        return "slot";
    std::string out = "row" + std::to_string(item.row) + ":";
    for (int n : item.names)
        out += n < 0 ? std::string("_") : std::to_string(n);
    return out;
}

struct GridCase {
    int count;
    std::vector<std::string> items;
};

// Cases by what they are about, not as bytes, in the test listings.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.count << " items"; }

class MediaLibraryGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(MediaLibraryGridTest, ItemsAndSlots)
{
    const auto& c = GetParam();
    ASSERT_EQ(gridListItemCount(c.count), int(c.items.size()));
    for (int i = 0; i < int(c.items.size()); ++i)
        EXPECT_EQ(describe(gridListItem(c.count, i)), c.items[size_t(i)]) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MediaLibraryGridTest,
    ::testing::Values(GridCase{9, {"row0:012", "row1:345", "row2:678", "slot"}},
                      GridCase{10, {"row0:012", "row1:345", "row2:678", "slot", "row3:9__"}},
                      GridCase{11, {"row0:012", "row1:345", "row2:678", "slot", "row3:910_"}},
                      GridCase{18, {"row0:012", "row1:345", "row2:678", "slot", "row3:91011", "row4:121314",
                                    "row5:151617", "slot"}}));

TEST(MediaLibraryGridTest, EveryNameOnceAndASlotAfterEveryThirdRow)
{
    for (int n = 9; n <= 300; ++n) {
        std::vector<int> seen;
        int rowsSinceSlot = 0;
        const int items = gridListItemCount(n);
        for (int i = 0; i < items; ++i) {
            const GridListItem item = gridListItem(n, i);
            if (item.adSlot) {
                ASSERT_EQ(rowsSinceSlot, 3) << n << " item " << i;
                rowsSinceSlot = 0;
                continue;
            }
            ASSERT_GE(item.names[0], 0) << "an empty row for " << n << " at item " << i;
            ++rowsSinceSlot;
            for (int name : item.names) {
                if (name >= 0)
                    seen.push_back(name);
            }
        }
        ASSERT_EQ(int(seen.size()), n);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(seen[size_t(k)], k);
        // The list ends with a slot exactly when the rows come in threes.
        EXPECT_EQ(gridListItem(n, items - 1).adSlot, gridRowCount(n) % 3 == 0) << n;
    }
}

TEST(MediaLibraryDocsTest, EighteenDocumentsAlternateNineAndASlot)
{
    ASSERT_EQ(docsListItemCount(18), 20);
    for (int i = 0; i < 20; ++i) {
        const DocsListItem item = docsListItem(18, i);
        if (i == 9 || i == 19) {
            EXPECT_TRUE(item.adSlot) << i;
        } else {
            EXPECT_FALSE(item.adSlot) << i;
            EXPECT_EQ(item.document, i < 9 ? i : i - 1) << i;
        }
    }
}

TEST(MediaLibraryDocsTest, EveryDocumentOnceInOrder)
{
    for (int n = 9; n <= 300; ++n) {
        std::vector<int> seen;
        const int items = docsListItemCount(n);
        for (int i = 0; i < items; ++i) {
            const DocsListItem item = docsListItem(n, i);
            if (!item.adSlot)
                seen.push_back(item.document);
        }
        ASSERT_EQ(int(seen.size()), n) << n;
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(seen[size_t(k)], k) << n;
        EXPECT_EQ(docsListItem(n, items - 1).adSlot, n % 9 == 0) << n;
    }
}

} // namespace
