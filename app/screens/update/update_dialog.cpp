/*
 * Shows one update offer and drives its installation. The constructor builds every part once;
 * rebuild() then only shows, hides and fills them from five pieces of state: forced, running,
 * completed, progress with its status text, and the last error. The update button starts
 * _startSeamlessUpdate, whose callbacks write that state and call rebuild(). On each show the
 * dialog hooks its route so popping asks canClose(). The release notes sit in a scroll box whose
 * height follows its width.
 */
#include "screens/update/update_dialog.h"

#include "framework/navigator.h"
#include "services/in_app_updater_service.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dovrin {

namespace {

// The width sizeHint reports and the width its height is computed for.
constexpr int kMaxWidth = 480;
constexpr int kNotesMaxHeight = 150;


// The box of the release notes: as tall as the notes are at the width it is given, up to
// the limit, beyond which it scrolls. The height follows the width, so a note that fits
// beside its check mark is sized as one line and not as a guess made before the dialog
// had a width.
class NotesBox : public QScrollArea {
public:
    NotesBox() { setMaximumHeight(kNotesMaxHeight); }

    bool hasHeightForWidth() const override { return true; }

    // Notes height at the given width plus the frame's top and bottom, capped: if the notes need
    // 90 at that width the box asks for 90, if they need 300 it asks for 150 and scrolls. With no
    // notes widget set it asks for 0.
    int heightForWidth(int width) const override
    {
        const QWidget* notes = widget();
        if (!notes)
            return 0;
        const QMargins frame = contentsMargins();
        const int inner = std::max(0, width - frame.left() - frame.right());
        // Notes that cannot trade height for width fall back to their preferred height.
        const int h = notes->hasHeightForWidth() ? notes->heightForWidth(inner) : notes->sizeHint().height();
        return std::min(kNotesMaxHeight, h + frame.top() + frame.bottom());
    }

    QSize sizeHint() const override
    {
        const int width = QScrollArea::sizeHint().width();
        return QSize(width, heightForWidth(width));
    }

    // A zero minimum height lets a layout give the box less than its notes need; the remainder is
    // reached by scrolling.
    QSize minimumSizeHint() const override { return QSize(QScrollArea::minimumSizeHint().width(), 0); }
};

} // namespace

UpdateDialog::UpdateDialog(UpdateInfo updateInfo, std::function<void()> onSkipVersion, QWidget* parent)
    : QWidget(parent), updateInfo_(std::move(updateInfo)), onSkipVersion_(std::move(onSkipVersion))
{
    setObjectName(QStringLiteral("UpdateDialog"));
    // paintEvent draws only the rounded white card, so the corners outside it are left unpainted.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    _buildMacOSDialog();
    // Sets the initial visibility, since every part is created visible.
    rebuild();
}

UpdateDialog::~UpdateDialog() = default;

bool UpdateDialog::canClose() const { return !updateInfo_.isForced && !_isUpdating; }

void UpdateDialog::guardRoute(Route* route)
{
    // A null route, or the one already guarded, is ignored, so repeated shows install the pop
    // check once per route.
    if (!route || route == guardedRoute_)
        return;
    guardedRoute_ = route;
    // Once the dialog is destroyed the check lets the route pop.
    route->setCanPop([self = QPointer<UpdateDialog>(this)] { return !self || self->canClose(); });
}

void UpdateDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The route is looked up at show time, when the dialog is placed in one, rather than at
    // construction.
    guardRoute(Route::of(this));
}

QSize UpdateDialog::sizeHint() const
{
    // Height is taken at the full 480 width when the layout can compute height from width.
    const int h = hasHeightForWidth() ? heightForWidth(kMaxWidth) : QWidget::sizeHint().height();
    return QSize(kMaxWidth, h);
}

void UpdateDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui_kit::style::border, 1));
    p.setBrush(Qt::white);
    // The half-pixel inset keeps the 1-pixel border line inside the widget instead of half clipped
    // at its edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

void UpdateDialog::_buildMacOSDialog()
{
    // Only titles and button labels depend on forced here; which parts show is left to rebuild().
    const bool forced = updateInfo_.isForced;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    // The rocket 0.24 of the tile's side in from each edge.
    header->addWidget(new ui_kit::IconTile(ui_kit::Icon::rocket, 48, 48 - 2 * (48 * 0.24), 14, ui_kit::IconTile::Fill::accentGradient, QColor(),
                                           Qt::white),
                      0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = ui_kit::wrappedLabel(forced ? QStringLiteral("New Update Ready") : QStringLiteral("New Version Available"),
                                       20, QFont::Bold, ui_kit::style::text);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    titles->addWidget(ui_kit::wrappedLabel(QStringLiteral("Dovrin v") + updateInfo_.latestVersion +
                                           QStringLiteral(" is ready to install"),
                               13, QFont::Normal, ui_kit::style::muted));
    header->addLayout(titles, 1);
    closeButton_ = new QToolButton;
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setToolTip(QStringLiteral("Close"));
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    closeButton_->setIcon(ui_kit::icons::icon(ui_kit::Icon::close, ui_kit::style::muted, 18, ui_kit::icons::Disabled::same));
    closeButton_->setIconSize(QSize(18, 18));
    closeButton_->setAutoRaise(true);
    closeButton_->setCursor(Qt::PointingHandCursor);
    connect(closeButton_, &QToolButton::clicked, this, [this] { _close(); });
    header->addWidget(closeButton_, 0, Qt::AlignTop);
    column->addLayout(header);

    // 2. The message.
    column->addWidget(ui_kit::wrappedLabel(updateInfo_.message, ui_kit::style::messageStyle));

    // 3. Installed and latest versions.
    auto* versions = new ui_kit::RoundedBox(ui_kit::style::subtleSurface, ui_kit::style::border, 12);
    auto* versionRow = new QHBoxLayout(versions);
    versionRow->setContentsMargins(16, 12, 16, 12);
    // A caption over "v" plus the version; each column stretches equally beside the arrow.
    auto versionColumn = [](const QString& caption, const QString& version, const QColor& color) {
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* cap = ui_kit::makeLabel(caption, 10, QFont::DemiBold, ui_kit::style::muted);
        QFont f = cap->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        cap->setFont(f);
        col->addWidget(cap);
        col->addWidget(ui_kit::makeLabel(QStringLiteral("v") + version, 16, QFont::Bold, color));
        return col;
    };
    versionRow->addLayout(versionColumn(QStringLiteral("INSTALLED VERSION"), updateInfo_.runningVersion, ui_kit::style::text), 1);
    versionRow->addWidget(new ui_kit::IconView(ui_kit::Icon::arrowForward, ui_kit::style::muted, 20));
    auto* latestCol = versionColumn(QStringLiteral("LATEST VERSION"), updateInfo_.latestVersion, ui_kit::style::accent);
    versionRow->addSpacing(12);
    versionRow->addLayout(latestCol, 1);
    column->addWidget(versions);

    // 4. Release notes.
    if (!updateInfo_.notes.isEmpty()) {
        column->addWidget(ui_kit::makeLabel(QStringLiteral("What's New in This Release"), 14, QFont::Bold, ui_kit::style::text));
        auto* notes = new QWidget;
        notes->setObjectName(QStringLiteral("notes"));
        auto* list = new QVBoxLayout(notes);
        list->setContentsMargins(12, 10, 12, 10);
        list->setSpacing(8);
        for (const QString& note : updateInfo_.notes) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            // Top alignment keeps the check beside the first line of a wrapped note.
            row->addWidget(new ui_kit::IconView(ui_kit::Icon::check, ui_kit::style::accent, 16), 0, Qt::AlignTop);
            row->addWidget(ui_kit::wrappedLabel(note, ui_kit::style::noteStyle), 1);
            list->addLayout(row);
        }
        auto* scroll = new NotesBox;
        scroll->setObjectName(QStringLiteral("notesScroll"));
        scroll->setWidget(notes);
        // A resizable widget follows the viewport's width, the width heightForWidth measures with;
        // no horizontal bar means long notes wrap instead.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border-radius: 12px; }"
                                             "QScrollArea > QWidget > QWidget { background: transparent; }")
                                  .arg(ui_kit::style::css(ui_kit::style::subtleSurface)));
        column->addWidget(scroll);
    }

    // 5. The forced note.
    auto* forcedNote = new ui_kit::RoundedBox(ui_kit::style::successFill, ui_kit::style::successBorder, 12);
    auto* forcedRow = new QHBoxLayout(forcedNote);
    forcedRow->setContentsMargins(14, 10, 14, 10);
    forcedRow->addWidget(new ui_kit::IconView(ui_kit::Icon::info, ui_kit::style::successText, 18), 0, Qt::AlignTop);
    forcedRow->addWidget(ui_kit::wrappedLabel(QStringLiteral("Please update to continue enjoying the latest features and "
                                                             "improvements."),
                                              13, QFont::Medium, ui_kit::style::successText),
                         1);
    // Built in every case; rebuild() shows it only while forced and not running.
    forcedNote_ = forcedNote;
    column->addWidget(forcedNote_);

    // 6. The failure of the last attempt.
    auto* errorBox = new ui_kit::RoundedBox(ui_kit::style::dangerFill, ui_kit::style::dangerBorder, 12);
    errorBox->setObjectName(QStringLiteral("errorBox"));
    auto* errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(14, 10, 14, 10);
    // The label's text comes from _errorText in rebuild().
    errorLabel_ = ui_kit::addErrorLine(errorRow);
    errorBox_ = errorBox;
    column->addWidget(errorBox_);

    // 7. Progress while running.
    auto* progressBox = new ui_kit::RoundedBox(ui_kit::style::successFill, ui_kit::style::successBorder, 12);
    progressBox->setObjectName(QStringLiteral("progressBox"));
    auto* progressColumn = new QVBoxLayout(progressBox);
    progressColumn->setContentsMargins(14, 12, 14, 12);
    progressColumn->setSpacing(8);
    auto* progressHead = new QHBoxLayout;
    progressTitle_ = ui_kit::makeLabel(QString(), 14, QFont::Bold, ui_kit::style::successText);
    progressTitle_->setObjectName(QStringLiteral("progressTitle"));
    percentLabel_ = ui_kit::makeLabel(QString(), 14, QFont::Bold, ui_kit::style::accent);
    percentLabel_->setObjectName(QStringLiteral("percent"));
    progressHead->addWidget(progressTitle_, 1);
    progressHead->addWidget(percentLabel_);
    progressColumn->addLayout(progressHead);
    progressBar_ = new ui_kit::ProgressLine(ui_kit::style::successTrack, ui_kit::style::accent);
    progressColumn->addWidget(progressBar_);
    statusLabel_ = ui_kit::wrappedLabel(QString(), 12, QFont::Normal, ui_kit::style::successText);
    statusLabel_->setObjectName(QStringLiteral("status"));
    progressColumn->addWidget(statusLabel_);
    progressBox_ = progressBox;
    column->addWidget(progressBox_);

    // 8. Buttons, right-aligned.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    skipButton_ = ui_kit::makeButton(QStringLiteral("Skip Version"), ui_kit::ButtonLook::largeText);
    connect(skipButton_, &QPushButton::clicked, this, [this] {
        // The button is also hidden without a callback, so this check only guards a click that
        // cannot happen.
        if (onSkipVersion_)
            onSkipVersion_();
    });
    remindButton_ = ui_kit::makeButton(QStringLiteral("Remind Me Later"), ui_kit::ButtonLook::largeText);
    // Going through _close means the canClose check applies here as well.
    connect(remindButton_, &QPushButton::clicked, this, [this] { _close(); });
    updateButton_ = ui_kit::makeButton(forced ? QStringLiteral("Update Now") : QStringLiteral("Update"),
                                       ui_kit::ButtonLook::largeFilled, nullptr,
                                       ui_kit::icons::icon(ui_kit::Icon::downloadTray, Qt::white, 18,
                                                           ui_kit::icons::Disabled::same));
    connect(updateButton_, &QPushButton::clicked, this, [this] { _startSeamlessUpdate(); });
    relaunchButton_ = ui_kit::makeButton(QStringLiteral("Relaunch Now"), ui_kit::ButtonLook::largeFilled, nullptr,
                                         ui_kit::icons::icon(ui_kit::Icon::restart, Qt::white, 18,
                                                             ui_kit::icons::Disabled::same));
    connect(relaunchButton_, &QPushButton::clicked, this, [] { InAppUpdaterService::relaunchNow(); });
    installing_ = new QWidget;
    installing_->setObjectName(QStringLiteral("installing"));
    auto* installingRow = new QHBoxLayout(installing_);
    installingRow->setContentsMargins(0, 0, 0, 0);
    installingRow->setSpacing(8);
    installingRow->addWidget(new ui_kit::ProgressSpinner(ui_kit::style::accent, 16, 2));
    installingRow->addWidget(ui_kit::makeLabel(QStringLiteral("Installing…"), 13, QFont::Medium, ui_kit::style::muted));
    // All five share one right-aligned row; rebuild() shows the subset for the current state.
    for (QWidget* w : {static_cast<QWidget*>(skipButton_), static_cast<QWidget*>(remindButton_),
                       static_cast<QWidget*>(updateButton_), static_cast<QWidget*>(relaunchButton_), installing_})
        buttons->addWidget(w);
    column->addLayout(buttons);
}

void UpdateDialog::rebuild()
{
    // Not running and optional: Close, Remind, Update, and Skip when given. Not running and
    // forced: the forced note and Update. Running: the progress box with the spinner, then
    // Relaunch once completed.
    const bool forced = updateInfo_.isForced;
    const bool running = _isUpdating;

    closeButton_->setVisible(!forced && !running);
    forcedNote_->setVisible(forced && !running);

    errorBox_->setVisible(_errorText.has_value());
    errorLabel_->setText(_errorText.value_or(QString()));

    progressBox_->setVisible(running);
    progressTitle_->setText(_isCompleted ? QStringLiteral("Update Complete") : QStringLiteral("Updating Dovrin…"));
    // The integer part, so a bar short of its mark never reads as reached.
    percentLabel_->setText(QString::number(static_cast<long long>(std::floor(_progress * 100))) + QLatin1Char('%'));
    progressBar_->setValue(_progress);
    statusLabel_->setText(_statusText);

    skipButton_->setVisible(!running && !forced && onSkipVersion_);
    remindButton_->setVisible(!running && !forced);
    updateButton_->setVisible(!running);
    // The spinner and Relaunch never show together: they split on _isCompleted.
    relaunchButton_->setVisible(running && _isCompleted);
    installing_->setVisible(running && !_isCompleted);

    // Visibility changes alter the preferred height, so the enclosing layout is told to recompute.
    updateGeometry();
}

void UpdateDialog::_close()
{
    // Forced or running dialogs ignore Close and Remind, matching the route's pop check.
    if (!canClose())
        return;
    Navigator::closeRouteOf(this);
}

QCoro::Task<> UpdateDialog::_startSeamlessUpdate()
{
    // A second click while running does nothing, so only one update runs.
    if (_isUpdating)
        co_return;
    _isUpdating = true;
    _errorText.reset();
    // The running view shows at once, with the bar at 0.02, a starting text and any earlier
    // failure cleared.
    _progress = 0.02;
    _statusText = QStringLiteral("Starting update process…");
    rebuild();

    // The callbacks outlive nothing: once the dialog is gone they do nothing.
    QPointer<UpdateDialog> self(this);
    auto onProgress = [self](double fraction, const QString& text) {
        if (!self)
            return;
        self->_progress = fraction;
        self->_statusText = text;
        self->rebuild();
    };
    // _isUpdating stays true, so canClose stays false and the dialog cannot be left; only Relaunch
    // remains.
    auto onComplete = [self] {
        if (!self)
            return;
        self->_isCompleted = true;
        self->_progress = 1;
        self->_statusText = QStringLiteral("Update installed! Ready to relaunch.");
        self->rebuild();
    };
    // Clearing _isUpdating brings back the update button, and for an optional update Close and
    // Remind, with the error box shown above them.
    auto onError = [self](const QString& error) {
        if (!self)
            return;
        self->_isUpdating = false;
        self->_errorText = error;
        self->rebuild();
    };
    // State changes reach the dialog only through the three callbacks; nothing follows the await.
    co_await InAppUpdaterService::performSeamlessUpdate(updateInfo_, onProgress, onComplete, onError);
}

} // namespace dovrin
