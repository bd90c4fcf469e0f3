#pragma once
// The media library: the chat's photos, videos and documents under the title
// "Media, Links, and Docs", in the tabs "Photos", "Videos" and "Docs". Photos and
// videos are square tiles three to a row, documents a list; blank ad slots
// (AdMobBanner) sit under short pages and between the items of long ones. A click opens
// the image viewer, the video player or, for a PDF, the PDF viewer over the library.
//
//   MediaLibraryScreen::show(context, extractedFiles, folderPath);   // the chat viewer's dialog

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace dovrin {

class Route;
class LibraryThumbnails;

// The three tab labels over the pages: the selected one and its indicator in the
// accent colour, the others grey.
class LibraryTabBar : public QWidget {
    Q_OBJECT
public:
    explicit LibraryTabBar(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    int count() const { return int(labels_.size()); }
    QString label(int index) const { return labels_.value(index); }
    // Where the tab's label sits, for tests that click it.
    QRect tabRect(int index) const;

    QSize sizeHint() const override { return {360, 46}; }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList labels_;
    int current_ = 0;
};

class MediaLibraryScreen : public QWidget {
    Q_OBJECT
public:
    // The chat viewer's dialog: up to 780 × 600, 40 from the window's edges, closed by
    // a click outside it or the back control.
    static constexpr int kDialogMaxWidth = 780;
    static constexpr int kDialogMaxHeight = 600;
    static constexpr int kDialogInset = 40;

    MediaLibraryScreen(QStringList fileNames, QString folderPath, QWidget* parent = nullptr);
    ~MediaLibraryScreen() override;

    // Shows a new library in the chat viewer's dialog above `context`.
    static Route* show(QWidget* context, const QStringList& fileNames, const QString& folderPath);

    const QStringList& fileNames() const { return fileNames_; }
    const QString& folderPath() const { return folderPath_; }
    const QStringList& photos() const { return _photos; }
    const QStringList& videos() const { return _videos; }
    const QStringList& documents() const { return _documents; }

    LibraryTabBar* tabController() const { return _tabController; }
    // The page of a tab: 0 photos, 1 videos, 2 documents.
    QWidget* page(int tab) const;
    QWidget* backButton() const { return backButton_; }
    LibraryThumbnails* thumbnails() const { return thumbnails_; }

    QSize sizeHint() const override { return {kDialogMaxWidth, kDialogMaxHeight}; }

private:
    void _categorizeFiles();
    QWidget* _buildPhotosGrid();
    QWidget* _buildVideosGrid();
    QWidget* _buildDocsList();
    // The photo and video pages share their rules; `photos` picks the tile kind.
    QWidget* buildGridPage(const QStringList& names, bool photos, const QString& emptyText);
    QWidget* buildTile(const QString& name, bool photo);
    QWidget* buildDocumentRow(const QString& name, bool divider);
    void openDocument(const QString& name);

    QStringList fileNames_;
    QString folderPath_;
    QStringList _photos;
    QStringList _videos;
    QStringList _documents;
    LibraryTabBar* _tabController = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* backButton_ = nullptr;
    LibraryThumbnails* thumbnails_ = nullptr;
};

} // namespace dovrin
