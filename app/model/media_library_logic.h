#pragma once
// What the media library shows, without the widgets: which tab a file goes to, and how
// the photo and video grids and the document list interleave items with ad slots.

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

namespace dovrin::model::media_library {

inline constexpr const char* kTitle = "Media, Links, and Docs";
inline constexpr const char* kPhotosTab = "Photos";
inline constexpr const char* kVideosTab = "Videos";
inline constexpr const char* kDocsTab = "Docs";
inline constexpr const char* kNoPhotos = "No photos in this chat";
inline constexpr const char* kNoVideos = "No videos in this chat";
inline constexpr const char* kNoDocuments = "No documents in this chat";
inline constexpr const char* kUnsupportedDocument = "Document viewing is not yet supported for this file type.";
inline constexpr int kUnsupportedNoticeMs = 4000;

// The slot under a short page: a 300 × 250 box with 20 above and below.
inline constexpr QSize kShortPageSlot{300, 250};
inline constexpr int kShortPageSlotMargin = 20;
// The slot between list items: 60 high, 8 above and below.
inline constexpr int kListSlotHeight = 60;
inline constexpr int kListSlotMargin = 8;

inline constexpr int kGridColumns = 3;
inline constexpr int kGridSpacing = 2;
// From this many names on, a page is a lazily built scrolling list.
inline constexpr int kScrollingFrom = 9;

struct CategorizedFiles {
    QStringList photos;
    QStringList videos;
    QStringList documents;
};

// Sorts base names into the three tabs by extension, keeping their order; audio,
// archives, logs and anything else are left out.
CategorizedFiles _categorizeFiles(const QStringList& fileNames);

// A document shows the PDF tile and opens in the PDF viewer when its name ends in
// ".pdf" in any case; a file named just "pdf" does not.
bool isPdfDocument(const QString& fileName);

QString fullPath(const QString& folderPath, const QString& fileName);

enum class PageForm { Empty, Short, Scrolling };
PageForm pageForm(int count);

// Rows of a grid of count names, three to a row.
int gridRowCount(int count);

// One item of the scrolling photo or video list: an ad slot after every third row.
struct GridListItem {
    bool adSlot = false;
    int row = -1;                         // -1 for a slot
    std::array<int, kGridColumns> names{-1, -1, -1};  // name index per cell, -1 when the cell is empty
};
int gridListItemCount(int count);
GridListItem gridListItem(int count, int item);

// One item of the scrolling document list: a slot after every nine documents.
struct DocsListItem {
    bool adSlot = false;
    int document = -1;  // -1 for a slot
};
int docsListItemCount(int count);
DocsListItem docsListItem(int count, int item);

} // namespace dovrin::model::media_library
