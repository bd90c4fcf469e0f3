#pragma once
// The PDF viewer: the lightbox for a PDF attachment. It does not render the document;
// its body names the file and offers "Open in Preview" (the default application) and
// "Save As…" (a copy where the user chooses), as the header's pills do. The file itself
// is touched only by those actions.
//
//   PDFViewerScreen::open(bubble, "/path/chat/report.pdf");   // not awaited

#include "components/chat_viewer/media/media_lightbox.h"

class QLabel;
class QPushButton;

namespace dovrin {

class PDFViewerScreen : public MediaLightbox {
    Q_OBJECT
public:
    explicit PDFViewerScreen(QString filePath, QWidget* parent = nullptr);

    // Pushes a new viewer for the file; completes once it has closed.
    static QCoro::Task<> open(QWidget* context, const QString& filePath);

    void _savePdfCopyOnMac() { saveCopy(); }

    QLabel* nameLabel() const { return nameLabel_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* saveAsButton() const { return saveAsButton_; }

protected:
    void saveFile() override { _savePdfCopyOnMac(); }

private:
    void _buildMacOSLightbox();

    QLabel* nameLabel_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveAsButton_ = nullptr;
};

} // namespace dovrin
