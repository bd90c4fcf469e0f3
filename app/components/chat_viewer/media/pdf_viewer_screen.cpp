/*
 * Builds the PDF lightbox body. The document is never rendered: the body is a panel with a badge,
 * the file name, a hint and two buttons. Those buttons run the same actions as the header's pills:
 * openInDefaultApplication, and saveCopy through _savePdfCopyOnMac. open creates a viewer and
 * hands it to present, which owns or deletes it.
 */
#include "components/chat_viewer/media/pdf_viewer_screen.h"

#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dovrin {
namespace {


// The large PDF mark on its pale red circle.
class PdfBadge : public QWidget {
public:
    // The fixed 88 × 88 box matches the icon rectangle in paintEvent: a 48-pixel glyph with 20
    // pixels on each side.
    explicit PdfBadge(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::pdfPale);
        p.drawEllipse(QRectF(rect()));
        ui_kit::icons::paint(p, ui_kit::Icon::pdfDocument, QRectF(20, 20, 48, 48), ui_kit::style::pdf);
    }
};

} // namespace

PDFViewerScreen::PDFViewerScreen(QString filePath, QWidget* parent)
    : MediaLightbox(media_viewer::ViewerKind::Pdf, std::move(filePath), parent)
{
    // The body is built in the constructor, so setBody has run before present sizes the card.
    _buildMacOSLightbox();
}

QCoro::Task<> PDFViewerScreen::open(QWidget* context, const QString& filePath)
{
    // Created without a parent; present either passes it to the navigator or deletes it.
    auto* viewer = new PDFViewerScreen(filePath);
    co_await present(context, viewer);
}

void PDFViewerScreen::_buildMacOSLightbox()
{
    // Parentless here; setBody reparents the panel to the card.
    auto* panel = new LightboxPanel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(0);

    // AlignHCenter keeps the badge at its fixed size in the middle instead of stretching it across
    // the column.
    column->addWidget(new PdfBadge(panel), 0, Qt::AlignHCenter);
    column->addSpacing(18);

    // No fallback here, unlike the header: an empty name leaves an empty line.
    nameLabel_ = new QLabel(media_viewer::_displayName(filePath()), panel);
    nameLabel_->setObjectName(QStringLiteral("pdfName"));
    nameLabel_->setAlignment(Qt::AlignCenter);
    nameLabel_->setWordWrap(true);
    nameLabel_->setFont(dovrinFont(17, QFont::Bold));
    // The minimum of one line height stops the wrapped label from collapsing below a single line.
    nameLabel_->setMinimumHeight(nameLabel_->fontMetrics().height());
    QPalette dark = nameLabel_->palette();
    dark.setColor(QPalette::WindowText, ui_kit::style::text);
    nameLabel_->setPalette(dark);
    column->addWidget(nameLabel_);
    column->addSpacing(8);

    auto* hint = new QLabel(QStringLiteral("Open this PDF document in macOS Preview or save a copy to your Mac."), panel);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(dovrinFont(13));
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, ui_kit::style::muted);
    hint->setPalette(grey);
    column->addWidget(hint);
    column->addSpacing(22);

    // Equal stretches on both sides centre the pair of buttons in the panel.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    openButton_ =
        new QPushButton(ui_kit::icons::icon(ui_kit::Icon::openInNew, Qt::white, 16), QStringLiteral("Open in Preview"), panel);
    openButton_->setObjectName(QStringLiteral("pdfOpenButton"));
    openButton_->setCursor(Qt::PointingHandCursor);
    openButton_->setFont(dovrinFont(14, QFont::DemiBold));
    openButton_->setFixedHeight(40);
    // darker(110) divides the accent's brightness by 1.1 for the hover state.
    openButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                              " padding: 0 18px; }"
                                              "QPushButton:hover { background: %2; }")
                                   .arg(ui_kit::style::accent.name(), ui_kit::style::accent.darker(110).name()));
    saveAsButton_ = new QPushButton(ui_kit::icons::icon(ui_kit::Icon::download, ui_kit::style::text, 16), QStringLiteral("Save As…"), panel);
    saveAsButton_->setObjectName(QStringLiteral("pdfSaveAsButton"));
    saveAsButton_->setCursor(Qt::PointingHandCursor);
    saveAsButton_->setFont(dovrinFont(14, QFont::DemiBold));
    saveAsButton_->setFixedHeight(40);
    saveAsButton_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                                " border-radius: 10px; padding: 0 18px; }"
                                                "QPushButton:hover { background: %3; }")
                                     .arg(ui_kit::style::css(ui_kit::style::text), ui_kit::style::css(ui_kit::style::controlBorder),
                                          ui_kit::style::css(ui_kit::style::page)));
    // Mouse only, like the header's pills: the card keeps the keyboard focus.
    openButton_->setFocusPolicy(Qt::NoFocus);
    saveAsButton_->setFocusPolicy(Qt::NoFocus);
    // Both buttons reach the same code as the header's open and save pills, so the PDF's body and
    // header stay in step.
    connect(openButton_, &QPushButton::clicked, this, [this] { openInDefaultApplication(); });
    connect(saveAsButton_, &QPushButton::clicked, this, [this] { _savePdfCopyOnMac(); });
    buttons->addWidget(openButton_);
    buttons->addWidget(saveAsButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // No bar below, so bodyHeightForWidth counts only the panel.
    setBody(panel);
}

} // namespace dovrin
