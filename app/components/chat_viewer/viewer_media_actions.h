#pragma once
// What a click on a chat's link or attachment does: opens the link, the image, the video or
// the PDF, or copies the archive into a folder the user picks.

#include "components/chat_viewer/viewer_host.h"

#include <QCoroTask>
#include <QString>

namespace dovrin::chat_viewer {

class ViewerMediaActions {
public:
    explicit ViewerMediaActions(ViewerHost& host) : host_(host) {}

    void _launchUrl(const QString& url);
    void openImage(const QString& path);
    QCoro::Task<> _playVideo(QString path);
    QCoro::Task<> _openPdfViewer(QString path);
    QCoro::Task<> _downloadArchive(QString path, QString fileName);

private:
    void _showSuccess(const QString& text);

    ViewerHost& host_;
};

} // namespace dovrin::chat_viewer
