#pragma once
// Where the chat viewer hands over to the screens that open on top of it: the image,
// video and PDF viewers, the jump-to-date sheet and the media library. The viewer does
// its own checks (the file exists, the PDF's altered names, an empty index) and then calls
// the hook; an unset hook opens nothing. viewerHooks() starts out with the real screens
// (viewer_hooks.cpp); tests may replace them for a while.

#include "model/message_items.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace dovrin::chat_viewer {

struct ViewerHooks {
    // Opens a viewer for the file at `path` above `context`. A throw is reported by the
    // viewer ("Cannot open video: ..." and the like).
    using OpenFile = std::function<void(QWidget* context, const QString& path)>;
    OpenFile openImage;  // FullScreenImageView.open
    OpenFile openVideo;  // VideoPlayerScreen.open
    OpenFile openPdf;    // PDFViewerScreen.open

    // The jump-to-date sheet for the date index; it calls onSelected with an item index
    // after closing its dialog. The viewer shows it in its dialog frame.
    using DatePickerSheet = std::function<QWidget*(const std::vector<model::DateEntry>& dates,
                                                   std::function<void(int index)> onSelected)>;
    DatePickerSheet createDatePickerSheet;

    // The media library for the folder's media file names; shown in the viewer's dialog frame.
    using MediaLibrary = std::function<QWidget*(const QStringList& files, const QString& folderPath)>;
    MediaLibrary createMediaLibrary;
};

ViewerHooks& viewerHooks();

} // namespace dovrin::chat_viewer
