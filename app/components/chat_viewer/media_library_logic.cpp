/*
 * Pure helpers behind the media library. They sort file names into photos, videos and documents by
 * extension, and they turn an item count into a page form. For the scrolling lists they also work
 * out how many list items there are, with ad slots mixed in between the content items. Each index
 * function maps a list item number back to a grid row or a document, so the screen can build any
 * item from its number alone.
 */
#include "components/chat_viewer/media_library_logic.h"

#include <QStringView>

namespace dovrin::media_library {
namespace {

bool inSet(QStringView extension, std::initializer_list<const char16_t*> set)
{
    for (const char16_t* e : set) {
        if (extension == QStringView(e))
            return true;
    }
    return false;
}

// Example: "IMG.JPG" gives "jpg". A name with no dot gives the whole lowered name, which then
// matches none of the sets.
QString lowerExtension(const QString& name)
{
    const QString lower = name.toLower();
    const auto dot = lower.lastIndexOf(u'.');
    return dot < 0 ? lower : lower.mid(dot + 1);
}

} // namespace

CategorizedFiles _categorizeFiles(const QStringList& fileNames)
{
    CategorizedFiles out;
    // Names whose extension is in no set are dropped; the others keep their input order within
    // their category.
    for (const QString& name : fileNames) {
        const QString ext = lowerExtension(name);
        if (inSet(ext, {u"jpg", u"jpeg", u"png", u"webp", u"gif", u"heic", u"heif", u"bmp"}))
            out.photos.append(name);
        else if (inSet(ext, {u"mp4", u"mov", u"avi", u"mkv", u"3gp", u"webm", u"m4v"}))
            out.videos.append(name);
        else if (inSet(ext, {u"pdf", u"doc", u"docx", u"xls", u"xlsx", u"ppt", u"pptx"}))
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
    return folderPath + QLatin1Char('/') + fileName;
}

PageForm pageForm(int count)
{
    if (count <= 0)
        return PageForm::Empty;
    return count < kScrollingFrom ? PageForm::Short : PageForm::Scrolling;
}

int gridRowCount(int count) { return count <= 0 ? 0 : (count + kGridColumns - 1) / kGridColumns; }

int gridListItemCount(int count)
{
    const int rows = gridRowCount(count);
    // One ad slot follows every three rows, so 7 rows give 9 items and 6 rows give 8, the last of
    // which is an ad slot.
    return rows + rows / 3;
}

GridListItem gridListItem(int count, int item)
{
    GridListItem out;
    if (item < 0 || item >= gridListItemCount(count))
        return out;
    // Items 3, 7, 11 and so on are ad slots. Any other item is a row, found by subtracting the
    // slots before it: item 8 is row 6.
    if (item % 4 == 3) {
        out.adSlot = true;
        return out;
    }
    out.row = item - item / 4;
    for (int c = 0; c < kGridColumns; ++c) {
        const int index = out.row * kGridColumns + c;
        out.names[size_t(c)] = index < count ? index : -1;
    }
    return out;
}

int docsListItemCount(int count) { return count <= 0 ? 0 : count + count / 9; }

DocsListItem docsListItem(int count, int item)
{
    DocsListItem out;
    if (item < 0 || item >= docsListItemCount(count))
        return out;
    // Items 9, 19 and so on are ad slots, one after every nine documents. With 20 documents there
    // are 22 items, and item 21 is document 21 − 2 = 19.
    if (item > 0 && item % 10 == 9) {
        out.adSlot = true;
        return out;
    }
    out.document = item - item / 10;
    return out;
}

} // namespace dovrin::media_library
