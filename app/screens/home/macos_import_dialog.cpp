/*
 * Builds the dialogs through which an archive enters the library from the home window: an import
 * dialog with a four-step export guide, a progress dialog whose card follows two observable
 * values, and the alerts that end a failed import. Each dialog lays its content out in a column,
 * wraps it in a DesktopCard through dialogCard and hands it to showDialog with options from
 * ui_kit::dialogOptions. Buttons close their own dialog through Navigator::closeDialogOf on that
 * card. The alert entry points do nothing once isStillShown reports the window gone.
 */
#include "screens/home/macos_import_dialog.h"

#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "library/archive_import.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "ui_kit/spinner.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dovrin::home {

namespace {


// One numbered step of the export guide.
QWidget* _buildStepRow(const QString& number, const QString& text, bool isLast = false)
{
    // Each step row gets a bottom margin of 10 px as its gap to the next step; the last row passes
    // isLast and gets 0, so only the guide box's own 16 px bottom margin lies below it.
    auto* row = new QWidget;
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, isLast ? 0 : 10);
    r->setSpacing(12);
    // The number label is fixed at 24 by 24 with a 12 px radius, half its side, so its background
    // draws as a circle around the centred digit.
    auto* circle = ui_kit::makeLabel(number, 12, QFont::Bold, ui_kit::style::accent);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(24, 24);
    circle->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(ui_kit::style::stepCircle.name()));
    // AlignTop keeps the circle beside the first line when the step text wraps onto several lines;
    // the label's stretch of 1 gives the text all the remaining width.
    r->addWidget(circle, 0, Qt::AlignTop);
    auto* label = ui_kit::wrappedLabel(text, ui_kit::style::bodyStyle);
    r->addWidget(label, 1);
    return row;
}

// A light grey rounded box.
class GuideBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui_kit::style::border, 1));
        p.setBrush(ui_kit::style::subtleSurface);
        // The rect is inset by half a pixel on every side so the antialiased 1 px border lies on
        // pixel centres and is not half cut off at the right and bottom edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The white card an alert or dialog is drawn on.
ui_kit::DesktopCard* dialogCard(QWidget* content, const QString& name)
{
    auto* card = new ui_kit::DesktopCard(content, 24);
    card->setObjectName(name);
    return card;
}

} // namespace

ImportProgressCard::ImportProgressCard(Observable<double>& progress, Observable<QString>& status, QWidget* parent)
    : QWidget(parent)
{
    // Title, bar, percent label and status label are stacked in one column; the card draws no
    // frame of its own and is wrapped in a DesktopCard by its caller.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(ui_kit::makeLabel(QStringLiteral("Importing Chat Archive"), 17, QFont::Bold, ui_kit::style::text));
    bar_ = ui_kit::makeProgressBar(QStringLiteral("importProgressBar"), this);
    column->addWidget(bar_);
    percent_ = ui_kit::makeLabel(QString(), 12.5, QFont::DemiBold, ui_kit::style::text, this);
    percent_->setObjectName(QStringLiteral("importPercent"));
    column->addWidget(percent_);
    status_ = ui_kit::wrappedLabel(QString(), 12.5, QFont::Normal, ui_kit::style::muted, this);
    status_->setObjectName(QStringLiteral("importStatus"));
    // The status label is capped at two lines plus 2 px, e.g. a line spacing of 15 px gives 32 px,
    // so a long status message cannot make the card grow while the import runs.
    status_->setMaximumHeight(status_->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(status_);

    // The card registers these callbacks itself, with itself as the second argument to follow, and
    // they touch only its own labels and bar.
    progress.follow([this](double v) { showProgress(v); }, this);
    status.follow([this](const QString& s) { status_->setText(s); }, this);
}

void ImportProgressCard::showProgress(double percent)
{
    // barValue gives a fraction or nothing; with a fraction the bar runs over 0 to 1000, so 0.4567
    // becomes lround(456.7) = 457 and the bar moves in steps of a tenth of a percent.
    const auto value = library::ImportProgress::barValue(percent);
    if (value) {
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::lround(*value * 1000)));
    } else {
        bar_->setRange(0, 0);  // a running bar without a value
    }
    percent_->setText(library::ImportProgress::percentText(percent));
    // When percentText returns an empty string the label is hidden, so no blank line is left in
    // the column.
    percent_->setVisible(!percent_->text().isEmpty());
}

QString ImportProgressCard::percentText() const { return percent_->text(); }
QString ImportProgressCard::statusText() const { return status_->text(); }

void _showImportDialog(QWidget* window, std::function<void()> pickAndImportZip)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new ui_kit::IconTile(ui_kit::Icon::zipFolder, 44, 24, 12, ui_kit::IconTile::Fill::accentGradient, QColor(), Qt::white),
                      0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(ui_kit::makeLabel(QStringLiteral("Import WhatsApp Chat"), ui_kit::style::titleStyle));
    auto* subtitle = ui_kit::wrappedLabel(QStringLiteral("Select an exported WhatsApp .zip archive (up to 1 GB)"), 13,
                                          QFont::Normal, ui_kit::style::muted);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* close = new ui_kit::IconButton(ui_kit::Icon::close, ui_kit::style::muted, QStringLiteral("Close"), 30, 16);
    close->setObjectName(QStringLiteral("importDialogClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui_kit::style::css(ui_kit::style::border)));
    column->addWidget(line);

    auto* guide = new GuideBox;
    auto* g = new QVBoxLayout(guide);
    g->setContentsMargins(16, 14, 16, 16);
    g->setSpacing(10);
    g->addWidget(ui_kit::makeLabel(QStringLiteral("How to export a chat from WhatsApp:"), 14, QFont::DemiBold, ui_kit::style::text));
    g->addWidget(_buildStepRow(QStringLiteral("1"),
                               QStringLiteral("Open WhatsApp on your phone and open the individual or group chat.")));
    g->addWidget(_buildStepRow(QStringLiteral("2"),
                               QStringLiteral("Tap the 3 dots (Android) or the contact/group name at the top (iOS).")));
    g->addWidget(_buildStepRow(
        QStringLiteral("3"), QStringLiteral("Choose \"More \u2192 Export Chat\" (Android) or \"Export Chat\" (iOS).")));
    g->addWidget(_buildStepRow(QStringLiteral("4"),
                               QStringLiteral("Select \"Include Media\" (or \"Without Media\") and AirDrop / save the "
                                              ".zip file to your Mac."),
                               /*isLast=*/true));
    column->addWidget(guide);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    auto* cancel = ui_kit::makeButton(QStringLiteral("Cancel"), ui_kit::ButtonLook::outlined);
    cancel->setObjectName(QStringLiteral("importDialogCancel"));
    auto* select = ui_kit::makeButton(QStringLiteral("Select Chat ZIP File\u2026"), ui_kit::ButtonLook::filled, nullptr, ui_kit::Icon::upload);
    select->setObjectName(QStringLiteral("importDialogSelect"));
    actions->addWidget(cancel);
    actions->addWidget(select);
    column->addLayout(actions);

    ui_kit::DesktopCard* card = dialogCard(content, QStringLiteral("importDialog"));
    // One closer captures the card, so Close, Cancel and Select all dismiss this same dialog.
    const auto closeDialog = [card] { Navigator::closeDialogOf(card); };
    // Each connection has the card as its context object, so it is dropped when the card is
    // destroyed.
    QObject::connect(close, &QAbstractButton::clicked, card, closeDialog);
    QObject::connect(cancel, &QAbstractButton::clicked, card, closeDialog);
    // The window is held by a QPointer; the select handler calls pickAndImportZip only if the
    // window still exists and a callable was given.
    QPointer<QWidget> self(window);
    QObject::connect(select, &QAbstractButton::clicked, card, [closeDialog, self, pickAndImportZip] {
        // The dialog is closed before the pick runs, so the pick starts with the import dialog
        // already dismissed.
        closeDialog();
        if (self && pickAndImportZip)
            pickAndImportZip();
    });

    // The dialog is 680 px wide; its barrier colour, blur and a 180 ms fade-and-scale transition
    // replace the values dialogOptions returns.
    DialogOptions options =
        ui_kit::dialogOptions(QStringLiteral("importDialog"), QStringLiteral("Dismiss Import Dialog"), QSize(680, 0));
    options.barrierColor = ui_kit::style::shade(97);
    options.blurSigma = 10;
    options.transition = RouteTransition::fadeScale(180);
    // The dialog's answer is ignored; the buttons do their work directly.
    showDialog(window, card, options, [](const QVariant&) {});
}

Route* showImportProgressDialog(QWidget* window, Observable<double>& progress, Observable<QString>& status)
{
    auto* card = dialogCard(new ImportProgressCard(progress, status), QStringLiteral("importProgressDialog"));
    // Dismiss::byAnswerOnly here and setCanPop returning false below together leave the user no
    // way to close this dialog; the caller closes it through the returned route.
    const DialogOptions options = ui_kit::dialogOptions(QStringLiteral("importProgressDialog"),
                                                        QStringLiteral("Importing Chat Archive"), QSize(380, 0),
                                                        ui_kit::Dismiss::byAnswerOnly);
    Route* route = showDialog(window, card, options, [](const QVariant&) {});
    // showDialog can return null; the null is then passed back to the caller and nothing is set on
    // it.
    if (route)
        route->setCanPop([] { return false; });
    return route;
}

namespace {

void showAlert(QWidget* home, const QString& title, const QColor& titleColor, const QString& message,
               const QString& name)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* t = ui_kit::wrappedLabel(title, 18, QFont::Bold, titleColor);
    t->setObjectName(QStringLiteral("alertTitle"));
    column->addWidget(t);
    auto* m = ui_kit::wrappedLabel(message, ui_kit::style::bodyStyle);
    m->setObjectName(QStringLiteral("alertMessage"));
    // The message can be selected with the mouse, so an error text can be copied out of the alert.
    m->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = ui_kit::makeButton(QStringLiteral("OK"), ui_kit::ButtonLook::text);
    ok->setObjectName(QStringLiteral("alertOk"));
    row->addWidget(ok);
    column->addLayout(row);
    ui_kit::DesktopCard* card = dialogCard(content, name);
    // The OK button's closer uses the card as its context, so it cannot outlive the alert.
    QObject::connect(ok, &QAbstractButton::clicked, card, [card] { Navigator::closeDialogOf(card); });
    const DialogOptions options = ui_kit::dialogOptions(name, title, QSize(460, 0));
    showDialog(home, card, options, [](const QVariant&) {});
}

} // namespace

void _showUserFriendlyError(QWidget* window, const QString& fileName)
{
    // The file name is turned into an alert title and message by the library, then shown through
    // the overload below.
    const library::AlertText alert = library::userFriendlyErrorAlert(fileName);
    _showUserFriendlyError(window, alert.title, alert.message);
}

void _showUserFriendlyError(QWidget* window, const QString& title, const QString& message)
{
    // An import can end after the window has been closed or hidden; then no alert is shown.
    if (!isStillShown(window))
        return;
    // Every user-friendly alert uses the object name notZipAlert and the strong warning colour,
    // whatever its message.
    showAlert(window, title, ui_kit::style::warningStrong, message, QStringLiteral("notZipAlert"));
}

void _showErrorDialog(QWidget* window, const QString& message)
{
    if (!isStillShown(window))
        return;
    // The generic error alert takes its title from library::kErrorTitle, draws it in the plain
    // text colour and is named errorAlert.
    showAlert(window, QString::fromUtf16(library::kErrorTitle), ui_kit::style::text, message, QStringLiteral("errorAlert"));
}

} // namespace dovrin::home
