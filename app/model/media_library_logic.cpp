/*
 * Computes the media library's content as arithmetic over names and counts, with no widgets. Names
 * go to a tab by extension. The scrolling lists map an item number either to an ad slot or to grid
 * row cells or a document index. A slot follows every three grid rows or every nine documents, and
 * each item count function is the inverse of its item function.
 */
#include "model/media_library_logic.h"

#include "model/media_kinds.h"

namespace dovrin::model::media_library {

CategorizedFiles _categorizeFiles(const QStringList& fileNames)
{
    CategorizedFiles out;
    for (const QString& name : fileNames) {
        const QString ext = fileExtension(name);
        // The order of tests decides the tab: image, then video, then document. PDFs land under
        // documents; audio and archive names match none and are dropped.
        if (isKind(MediaKind::Image, ext))
            out.photos.append(name);
        else if (isKind(MediaKind::Video, ext))
            out.videos.append(name);
        else if (isKind(MediaKind::Document, ext))
            out.documents.append(name);
    }
    return out;
}

bool isPdfDocument(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QString fullPath(const QString& folderPath, const QString& fileName)
{
    // Joins with a single "/" and does no normalising, so a folder path ending in "/" gives "//".
    return folderPath + QLatin1Char('/') + fileName;
}

PageForm pageForm(int count)
{
    // 0 or fewer names is Empty, 1 to 8 is Short, and 9 or more is Scrolling.
    if (count <= 0)
        return PageForm::Empty;
    return count < kScrollingFrom ? PageForm::Short : PageForm::Scrolling;
}

// Ceiling division: 7 names give (7 + 2) / 3 = 3 rows.
int gridRowCount(int count) { return count <= 0 ? 0 : (count + kGridColumns - 1) / kGridColumns; }

int gridListItemCount(int count)
{
    const int rows = gridRowCount(count);
    // One slot per three whole rows, so 6 rows give 8 items: rows at 0–2 and 4–6, slots at 3 and
    // 7.
    return rows + rows / 3;
}

GridListItem gridListItem(int count, int item)
{
    GridListItem out;
    if (item < 0 || item >= gridListItemCount(count))
        return out;
    // Items 3, 7, 11 and so on are slots.
    if (item % 4 == 3) {
        out.adSlot = true;
        return out;
    }
    // Subtracts the slots before the item: item 5 has one slot before it, so it is row 4.
    out.row = item - item / 4;
    for (int c = 0; c < kGridColumns; ++c) {
        const int index = out.row * kGridColumns + c;
        // With 7 names, row 2 covers indexes 6, 7 and 8, giving cells 6, -1, -1.
        out.names[size_t(c)] = index < count ? index : -1;
    }
    return out;
}

// 18 documents give 18 + 2 = 20 items, with slots at 9 and 19.
int docsListItemCount(int count) { return count <= 0 ? 0 : count + count / 9; }

DocsListItem docsListItem(int count, int item)
{
    DocsListItem out;
    if (item < 0 || item >= docsListItemCount(count))
        return out;
    if (item > 0 && item % 10 == 9) {
        out.adSlot = true;
        return out;
    }
    // Item 12 has one slot before it, so it is document 11.
    out.document = item - item / 10;
    return out;
}

} // namespace dovrin::model::media_library
