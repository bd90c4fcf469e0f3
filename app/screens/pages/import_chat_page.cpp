/*
 * Builds the import page: a scrolling, centred panel with the "Select Chat File" button and five
 * export steps, and the progress panel that a run shows inside a dialog. The constructor starts
 * the chat index's folder check without waiting and shows any notice it leaves. pickAndUnzipFile
 * hands the page's ImportProgress, a host (a shown-check and a progress-dialog opener) and import
 * rules to library::_pickAndImportZipWith. It then closes the progress dialog and turns the
 * outcome into an error dialog, silence, or an interstitial followed by the success dialog.
 * QPointer guards stop each step that follows an await once the page is gone.
 */
#include "screens/pages/import_chat_page.h"

#include "components/glass_container.h"
#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "library/archive_import.h"
#include "library/page_alerts.h"
#include "library/page_chat_index.h"
#include "screens/pages/page_chrome.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "utils/ad_helper.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dovrin {

namespace pages {

// Both observables are followed from construction on, so the bar, the percent and the status text
// track every later change of the run.
ImportProgressPanel::ImportProgressPanel(Observable<double>& progress, Observable<QString>& status, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    bar_ = ui_kit::makeProgressBar(QStringLiteral("importProgressBar"), this);
    column->addWidget(bar_);
    percent_ = ui_kit::makeLabel(QString(), 14, QFont::DemiBold, ui_kit::style::text);
    percent_->setObjectName(QStringLiteral("importPercent"));
    percent_->setAlignment(Qt::AlignCenter);
    column->addWidget(percent_);
    status_ = new TwoLineText(13, ui_kit::style::muted, Qt::AlignHCenter, this);
    status_->setObjectName(QStringLiteral("importStatus"));
    column->addWidget(status_);

    progress.follow([this](double v) { showProgress(v); }, this);
    status.follow([this](const QString& s) { status_->setText(s); }, this);
}

void ImportProgressPanel::showProgress(double percent)
{
    // barValue yields an optional fraction, which is scaled to thousandths so the bar moves
    // smoothly; for example 0.4237 becomes lround(423.7) = 424 on the 0..1000 range.
    if (const auto value = library::ImportProgress::barValue(percent)) {
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::lround(*value * 1000)));
    } else {
        // With no value a 0..0 range makes QProgressBar show a busy indicator instead of a fill.
        bar_->setRange(0, 0);
    }
    // The percent text comes from the raw value in both cases, so it stays in step with the bar.
    percent_->setText(library::ImportProgress::percentText(percent));
}

QString ImportProgressPanel::percentText() const { return percent_->text(); }

} // namespace pages

Importchatpage::Importchatpage(QWidget* parent)
    : PageFrame(QStringLiteral("Import New Chat"), Back::shown, parent), _chatIndex(library::PageChatIndex::create()),
      import_(new library::ImportProgress(this))
{
    setObjectName(QStringLiteral("importChatPage"));
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(16);
    auto* intro = ui_kit::wrappedLabel(QStringLiteral("Upload WhatsApp Chat Export file as a ZIP (less than 1GB)"), 16,
                                       QFont::DemiBold, ui_kit::style::text);
    intro->setAlignment(Qt::AlignCenter);
    c->addWidget(intro);
    auto* select = ui_kit::makeButton(QStringLiteral("Select Chat File"), ui_kit::ButtonLook::filled);
    select->setObjectName(QStringLiteral("selectChatFileButton"));
    c->addWidget(select, 0, Qt::AlignHCenter);
    // The returned task is not kept; the run goes on by itself after the click handler returns.
    connect(select, &QAbstractButton::clicked, this, [this] { pickAndUnzipFile(); });
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui_kit::style::css(ui_kit::style::pageDivider)));
    c->addSpacing(4);
    c->addWidget(divider);
    c->addSpacing(4);
    c->addWidget(ui_kit::makeLabel(QStringLiteral("How to export a chat from WhatsApp:"), 16, QFont::Bold, ui_kit::style::text));
    c->addWidget(_buildInstructionStep(QStringLiteral("1"),
                                       QStringLiteral("Open WhatsApp on your phone and open the chat you want to export.")));
    c->addWidget(_buildInstructionStep(
        QStringLiteral("2"), QStringLiteral("Tap the 3 dots (Android) or the contact name (iOS) at the top of the chat.")));
    c->addWidget(_buildInstructionStep(
        QStringLiteral("3"), QStringLiteral("Select 'More' \u2794 'Export Chat' (Android) or simply 'Export Chat' (iOS).")));
    c->addWidget(_buildInstructionStep(
        QStringLiteral("4"),
        QStringLiteral("Choose 'Attach Media' to include photos and videos, or 'Without Media' for just text.")));
    c->addWidget(_buildInstructionStep(
        QStringLiteral("5"), QStringLiteral("Save the exported ZIP file to your device and select it using the button above!")));

    auto* panel = new GlassContainer(content, QMargins(24, 24, 24, 24), std::nullopt, BorderRadius::all(24), 15);
    panel->setObjectName(QStringLiteral("importPanel"));
    panel->setMaximumWidth(640);

    // Centred at most 640 wide; a box layout (not an alignment flag) gives the panel the
    // height its wrapped texts need at the width it gets.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("importHolder"));
    auto* h = new QVBoxLayout(holder);
    h->setContentsMargins(20, appBarHeight + 20, 20, 20);  // scrolls on under the app bar
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(panel, 100);
    centred->addStretch(1);
    h->addLayout(centred);
    h->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("importScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(holder);
    // Transparent all the way down to the page's gradient.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, #importHolder{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    setBody(scroll);

    // QCoro tasks start eagerly, so the folder check begins here and finishes later on its own.
    _checkAndCreateChatsFolder();
}

Importchatpage::~Importchatpage()
{
    // A dialog of a run that outlives the page must not stay over the app.
    if (progressRoute_)
        progressRoute_->close();
}

void Importchatpage::showEvent(QShowEvent* event)
{
    PageFrame::showEvent(event);
    // The back control only while there is a page to go back to.
    Route* r = Route::of(this);
    backButton()->setVisible(r && !r->isFirst());
}

Observable<double>& Importchatpage::_importProgress() { return import_->progress; }
Observable<QString>& Importchatpage::_importStatus() { return import_->status; }

QCoro::Task<> Importchatpage::_checkAndCreateChatsFolder()
{
    // Started without waiting: the page is usable at once.
    QPointer<Importchatpage> self(this);
    // A copy of the shared pointer keeps the index alive across the await even if the page is
    // destroyed meanwhile; self then decides whether a notice may still be shown.
    auto index = _chatIndex;
    auto load = index->_checkAndCreateChatsFolder();
    co_await std::move(load);
    if (!self)
        co_return;
    // A notice left behind by the folder check is surfaced as an error dialog.
    if (const auto notice = index->takeNotice())
        _showErrorDialog(*notice);
}

// One numbered step: a 26x26 badge with a 13px radius, which makes it a circle, next to wrapped
// text that takes all the remaining width.
QWidget* Importchatpage::_buildInstructionStep(const QString& number, const QString& text)
{
    auto* row = new QWidget;
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(12);
    auto* badge = ui_kit::makeLabel(number, 13, QFont::Bold, Qt::white);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(26, 26);
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:13px;").arg(ui_kit::style::accent.name()));
    // AlignTop keeps the badge level with the first line when the text wraps onto several lines.
    r->addWidget(badge, 0, Qt::AlignTop);
    auto* label = ui_kit::wrappedLabel(text, ui_kit::style::messageStyle);
    label->setObjectName(QStringLiteral("instructionText"));
    r->addWidget(label, 1);
    return row;
}

// The panel follows the same observables as the run, so the dialog needs no updates of its own; it
// can only be closed from code.
void Importchatpage::_showProgressDialog()
{
    auto* panel = new pages::ImportProgressPanel(import_->progress, import_->status);
    QWidget* card = pages::pageDialogCard(QString(), ui_kit::style::text, panel, {}, QStringLiteral("importProgressDialog"));
    const DialogOptions options = ui_kit::dialogOptions(QStringLiteral("importProgressDialog"),
                                                        QStringLiteral("Importing chat"), QSize(400, 0),
                                                        ui_kit::Dismiss::byAnswerOnly);
    Route* route = showDialog(this, card, options, [](const QVariant&) {});
    if (route)
        route->setCanPop([] { return false; });  // nor the back action
    // Kept as a QPointer, so the destructor and _dismissDialog see null once the route is gone.
    progressRoute_ = route;
    _isProgressDialogShown = true;
}

// Does nothing unless a dialog was recorded and the page is still shown; in that case the route
// stays for the destructor to close.
void Importchatpage::_dismissDialog()
{
    if (!_isProgressDialogShown || !isStillShown(this))
        return;
    if (progressRoute_)
        progressRoute_->close();
    // Both are cleared, so a second call is a no-op.
    progressRoute_ = nullptr;
    _isProgressDialogShown = false;
}

void Importchatpage::_showErrorDialog(const QString& message)
{
    if (isStillShown(this))
        pages::showPageErrorDialog(this, message);
}

void Importchatpage::_showUserFriendlyError(const QString& fileName)
{
    if (isStillShown(this))
        pages::showPageNotZipDialog(this, fileName);
}

void Importchatpage::_showCompletedDialog()
{
    if (!isStillShown(this))
        return;
    auto* message = ui_kit::makeLabel(QStringLiteral("Chat imported successfully!"), ui_kit::style::messageStyle);
    message->setObjectName(QStringLiteral("dialogMessage"));
    auto* view = ui_kit::makeButton(QStringLiteral("View Chat"), ui_kit::ButtonLook::text);
    view->setObjectName(QStringLiteral("viewChatButton"));
    QWidget* card =
        pages::pageDialogCard(QStringLiteral("Success!"), ui_kit::style::text, message, {view}, QStringLiteral("importSuccessDialog"));
    QPointer<Importchatpage> self(this);
    // The card is the connection's context, so the handler goes with the card; self guards the
    // page, which may already be gone when the button is pressed.
    connect(view, &QAbstractButton::clicked, card, [card, self] {
        // The dialog, then the page: back to whoever opened the import.
        Navigator::closeDialogOf(card);
        if (self)
            Navigator::closeRouteOf(self);
    });
    const DialogOptions options = ui_kit::dialogOptions(QStringLiteral("importSuccessDialog"),
                                                        QStringLiteral("Success!"), QSize(400, 0),
                                                        ui_kit::Dismiss::byAnswerOnly);
    showDialog(this, card, options, [](const QVariant&) {});
}

// The flow runs in order: configure the host and rules, await the library run, record the folder,
// close the progress dialog, then report by outcome kind.
QCoro::Task<> Importchatpage::pickAndUnzipFile()
{
    StillShown shown(this);
    QPointer<Importchatpage> self(this);
    library::ImportHost host;
    // Lets the library ask whether the page is still shown at any point of the run.
    host.isShown = [shown] { return bool(shown); };
    host.showProgressDialog = [self] {
        if (self)
            self->_showProgressDialog();
    };
    library::ImportRules rules;
    // This page does not take the chat title from the archive's file name.
    rules.titleFromArchiveName = false;
    rules.notZipAlert = &library::pageUserFriendlyErrorAlert;
    auto index = _chatIndex;
    // Recording captures the shared index, not the page, so an entry can still be added after the
    // page is destroyed.
    rules.record = [index](library::ChatMapEntry entry) { return index->_addNewChat(std::move(entry)); };
    auto run = library::_pickAndImportZipWith(import_, std::move(host), std::move(rules));
    const library::ImportOutcome outcome = co_await std::move(run);
    if (!self)
        co_return;
    // An empty folder leaves the previous run's value in place.
    if (!outcome.folder.isEmpty())
        _newChatFolder = outcome.folder;
    // The progress dialog is closed before any result dialog, and only when the run reports having
    // opened one.
    if (outcome.progressDialogShown)
        _dismissDialog();
    // Results are shown only to a page that was still shown throughout the run.
    if (!shown)
        co_return;

    switch (outcome.kind) {
    // A cancelled file dialog is reported as an error with the no-file-selected message.
    case library::ImportOutcome::Kind::Cancelled:
        _showErrorDialog(QString::fromUtf16(library::kNoFileSelectedMessage));
        co_return;
    // A stopped run ends silently.
    case library::ImportOutcome::Kind::Stopped:
        co_return;
    case library::ImportOutcome::Kind::Alerted:
        // A not-zip alert gets the dialog naming the file; any other alert shows its own message;
        // a missing alert shows nothing.
        if (outcome.alert && outcome.alert->kind == library::ImportAlert::Kind::NotZip)
            _showUserFriendlyError(outcome.fileName);
        else if (outcome.alert)
            _showErrorDialog(outcome.alert->text.message);
        co_return;
    case library::ImportOutcome::Kind::Imported:
        break;
    }
    // On success the interstitial runs first and the success dialog follows it; self is checked
    // again because the ad can outlast the page.
    AdHelper::showInterstitialThen([self] {
        if (self)
            self->_showCompletedDialog();
    });
}

} // namespace dovrin
