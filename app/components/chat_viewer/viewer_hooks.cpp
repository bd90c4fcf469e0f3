/*
 * Builds the default hook set once, on the first call to viewerHooks(), wiring each hook to the
 * real screen. Every caller gets the same mutable object, so replacing a member changes what every
 * later open does.
 */
#include "components/chat_viewer/viewer_hooks.h"

#include "components/chat_viewer/date_picker_sheet.h"
#include "components/chat_viewer/media/pdf_viewer_screen.h"
#include "components/chat_viewer/media/video_player_screen.h"
#include "components/chat_viewer/media_library_screen.h"
#include "components/fullscreen_image_view.h"

namespace dovrin::chat_viewer {

ViewerHooks& viewerHooks()
{
    static ViewerHooks hooks = [] {
        ViewerHooks h;
        // The viewers open on their own; nothing waits for them.
        h.openImage = [](QWidget* context, const QString& path) { auto t = FullScreenImageView::open(context, path); };
        h.openVideo = [](QWidget* context, const QString& path) { auto t = VideoPlayerScreen::open(context, path); };
        h.openPdf = [](QWidget* context, const QString& path) { auto t = PDFViewerScreen::open(context, path); };
        h.createDatePickerSheet = [](const std::vector<model::DateEntry>& dates,
                                     std::function<void(int)> onSelected) -> QWidget* {
            // The sheet and the library are created without a parent; the caller places them in
            // its dialog frame.
            return new DatePickerSheet(dates, std::move(onSelected));
        };
        h.createMediaLibrary = [](const QStringList& files, const QString& folderPath) -> QWidget* {
            return new MediaLibraryScreen(files, folderPath);
        };
        return h;
    }();
    return hooks;
}

} // namespace dovrin::chat_viewer
