/*
 * Builds the incognito workspace: a header with viewer pills, an Open Another pill and a clear
 * button above a body that shows one of three pages, a progress card while an archive unpacks, an
 * empty card with a select button, or a chat viewer for the opened folder. refresh reads the
 * host's home state each time and chooses the page from it; the workspace keeps only its widgets
 * and the current viewer. The progress card follows the host's import observables and drives a
 * RoundProgress ring that fills to a fraction or spins while no fraction is known. The Open
 * Another, select and clear buttons reach the host only while a QPointer to the home window is
 * still set.
 */
#include "screens/home/macos_incognito_workspace.h"

#include "framework/app_engine.h"
#include "framework/still_shown.h"
#include "library/archive_checks.h"
#include "library/archive_import.h"
#include "library/incognito_folder.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/layouts.h"
#include "ui_kit/style.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QCoroFuture>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dovrin {

namespace {

constexpr int kHeaderHeight = 60;

// A widget that holds one child centred, at most maxWidth wide.
QWidget* centred(QWidget* child, int maxWidth, QWidget* parent)
{
    // Stretches above, below and to each side centre the child inside a 28 px margin.
    auto* page = new QWidget(parent);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    child->setMaximumWidth(maxWidth);
    // The child's stretch of 100 against 1 on each side lets it take nearly all spare width until
    // maxWidth caps it; past that the side stretches share what is left.
    row->addWidget(child, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return page;
}

} // namespace

namespace home {

namespace {
// A tick every 16 ms and 80 steps per turn make one full spin take 80 × 16 = 1280 ms.
constexpr int kTickMs = 16;
constexpr int kStepsPerTurn = 80;
} // namespace

RoundProgress::RoundProgress(int diameter, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("incognitoProgressIndicator"));
    setFixedSize(diameter, diameter);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The phase wraps at kStepsPerTurn, so it stays between 0 and 79.
        phase_ = (phase_ + 1) % kStepsPerTurn;
        update();
    });
}

void RoundProgress::setValue(std::optional<double> value)
{
    // Clamping comes before the comparison, so 1.4 draws as a full ring and two values that clamp
    // to the same number cause no repaint.
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    // Two empty optionals compare equal, so repeated calls without a value leave the timer and the
    // painting alone.
    if (value == value_)
        return;
    value_ = value;
    updateTimer();
    update();
}

// Showing and hiding keep the timer in step with visibility, so a hidden spinner does no work.
void RoundProgress::showEvent(QShowEvent*) { updateTimer(); }
void RoundProgress::hideEvent(QHideEvent*) { timer_.stop(); }

void RoundProgress::updateTimer()
{
    // Only a running indicator without a value turns, and only while it can be seen.
    if (!value_ && isVisible())
        timer_.start();
    else
        timer_.stop();
}

void RoundProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 4 px pen inset by half its width plus half a pixel stays fully inside the widget; a 48 px
    // indicator draws its circle in a 43 by 43 box starting at 2.5.
    const double stroke = 4;
    const double inset = stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(ui_kit::style::accentSoft, stroke));
    p.drawEllipse(box);
    // Qt measures arc angles in sixteenths of a degree with positive spans running
    // counter-clockwise, so the negative spans below run clockwise; a value of 0.25 gives a span
    // of −1440, a quarter turn.
    QPen pen(ui_kit::style::accent, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (value_) {
        // Clockwise from twelve o'clock.
        p.drawArc(box, 90 * 16, int(-*value_ * 360.0 * 16));
    } else {
        // Each step moves the start 4.5 degrees clockwise (360 / 80); at phase 20 the start is 0
        // degrees, three o'clock, and a 100 degree arc is drawn clockwise from there.
        const double start = 90.0 - 360.0 * phase_ / kStepsPerTurn;
        p.drawArc(box, int(start * 16), -100 * 16);
    }
}

IncognitoProgressCard::IncognitoProgressCard(Observable<double>& progress, Observable<QString>& status,
                                             QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("incognitoProgressCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    indicator_ = new RoundProgress(48, this);
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    percent_ = ui_kit::makeLabel(QString(), 15, QFont::Bold, ui_kit::style::text, this);
    percent_->setObjectName(QStringLiteral("incognitoPercent"));
    percent_->setAlignment(Qt::AlignCenter);
    column->addWidget(percent_);
    status_ = ui_kit::wrappedLabel(QString(), 13, QFont::Normal, ui_kit::style::muted, this);
    status_->setObjectName(QStringLiteral("incognitoStatus"));
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(status_);

    progress.follow([this](double v) { showProgress(v); }, this);
    status.follow([this](const QString& s) { status_->setText(s); }, this);
}

void IncognitoProgressCard::showProgress(double percent)
{
    // An empty result from barValue makes the ring spin; a fraction makes it fill that share of
    // the circle.
    indicator_->setValue(library::ImportProgress::barValue(percent));
    percent_->setText(library::ImportProgress::percentText(percent));
    percent_->setVisible(!percent_->text().isEmpty());
}

QString IncognitoProgressCard::percentText() const { return percent_->text(); }
QString IncognitoProgressCard::statusText() const { return status_->text(); }

MacOSIncognitoWorkspace::MacOSIncognitoWorkspace(IncognitoWorkspaceHost& host)
    : ViewerWorkspace(host, MacOSWorkspaceSection::incognito, kCompactHeaderWidth), host_(host)
{
    buildHeader(this, new ui_kit::IconView(ui_kit::Icon::privacy, ui_kit::style::accent, 24), QStringLiteral("Incognito Chat Viewer"),
                {QStringLiteral("incognitoHeader"), QStringLiteral("incognitoTitle"),
                 QStringLiteral("incognitoSubtitle")});
    addViewerPills({QStringLiteral("Search in Incognito Chat (%1)").arg(ui_kit::shortcutHint(ui_kit::HomeCommand::toggleSearch)), QStringLiteral("Jump to Date"),
                    QStringLiteral("Switch Sender / Receiver View")},
                   {"incognitoSearchPill", "incognitoMediaPill", "incognitoDatePill", "incognitoSwitchViewPill"});
    // The buttons capture this guard and a plain pointer to the host, and call the host only while
    // the guard still points to the home window.
    QPointer<QWidget> h(host.homeWindow());
    IncognitoWorkspaceHost* hostPtr = &host;
    addPill(_buildToolbarAction(
                ui_kit::Icon::folder, QStringLiteral("Open Another"),
                [h, hostPtr] {
                    if (h)
                        hostPtr->_pickIncognitoZip();
                },
                QStringLiteral("Select a different ZIP file")),
            "incognitoOpenAnotherPill");

    // The clear button is parented to the header and added to its row, so it sits with the title
    // rather than with the pills.
    clear_ = new ui_kit::IconButton(ui_kit::Icon::trash, ui_kit::style::danger, QStringLiteral("Clear & Close Incognito Chat"), 34, 19, header_);
    clear_->setObjectName(QStringLiteral("incognitoClearButton"));
    connect(clear_, &QAbstractButton::clicked, this, [h, hostPtr] {
        if (h)
            hostPtr->_cleanupIncognitoFolder();
    });
    header_->row()->addWidget(clear_);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("incognitoBody"));

    // The progress card is built once and kept in the body; it follows the host's observables for
    // every later import without being rebuilt.
    auto* progress = new IncognitoProgressCard(host._importProgress(), host._importStatus());
    progressPage_ = centred(_buildDesktopCard(progress, 28), 380, body_);

    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ui_kit::IconTile(ui_kit::Icon::privacy, 76, 38, 38, ui_kit::IconTile::Fill::solid, ui_kit::style::accentSoft, ui_kit::style::accent), 0,
                      Qt::AlignHCenter);
    auto* heading = ui_kit::makeLabel(QStringLiteral("Incognito Mode"), 22, QFont::Bold, ui_kit::style::accent);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = ui_kit::wrappedLabel(QStringLiteral("Read exported WhatsApp chats privately. Messages and media opened in "
                                                     "Incognito Mode are temporary and automatically wiped when you switch "
                                                     "tabs or quit Dovrin."),
                                      14, QFont::Normal, ui_kit::style::muted);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(6);
    auto* select = ui_kit::makeButton(QStringLiteral("Select Chat ZIP File\u2026"), ui_kit::ButtonLook::filled, nullptr, ui_kit::Icon::zipFolder);
    select->setObjectName(QStringLiteral("incognitoSelectButton"));
    connect(select, &QAbstractButton::clicked, this, [h, hostPtr] {
        if (h)
            hostPtr->_pickIncognitoZip();
    });
    column->addWidget(select, 0, Qt::AlignHCenter);
    QWidget* emptyCard = _buildDesktopCard(empty, 32);
    emptyCard->setObjectName(QStringLiteral("incognitoEmptyCard"));
    emptyPage_ = centred(emptyCard, 520, body_);
}

void MacOSIncognitoWorkspace::refresh(bool sidebarVisible, bool docked)
{
    const auto& s = host_.homeState();
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);

    // An open session is marked only by a set incognito path; the archive name is read just for
    // the subtitle.
    const bool open = s._incognitoPath.has_value();
    subtitle_->setText(open ? s._incognitoArchiveName + QStringLiteral(" \u2022 Temporary session")
                            : QStringLiteral("Chats opened here are automatically erased when you leave"));
    for (ui_kit::ToolbarAction* p : pills_)
        p->setVisible(open);
    clear_->setVisible(open);
    pills_[3]->setActive(s._isIncognitoSwapped);

    // Loading wins over an open path: while loading only the progress page shows; not loading with
    // a path shows the viewer; neither shows the empty page.
    progressPage_->setVisible(s._isIncognitoLoading);
    emptyPage_->setVisible(!s._isIncognitoLoading && !open);
    // The viewer exists only when not loading and a path is set; in every other case it is
    // dropped, so no viewer stays behind the progress or empty page.
    if (!s._isIncognitoLoading && open)
        showViewer(*s._incognitoPath);
    else
        dropViewer();
    // Layout runs after the page choice so a viewer made here gets the body's geometry at once.
    layoutChildren();
    updateCompact();
}

void MacOSIncognitoWorkspace::showViewer(const QString& folderPath)
{
    // For the same folder the current viewer is kept, so repeated refresh calls do not rebuild it.
    if (viewer_ && viewer_->widget().folderPath == folderPath)
        return;
    dropViewer();
    QPointer<QWidget> guard(host_.homeWindow());
    IncognitoWorkspaceHost* host = &host_;
    ChatViewer values{
        folderPath,
        true,
        host_.errorCallback(),
        [guard, host] {
            if (guard)
                host->toggleIncognitoSwapped();
        },
    };
    viewer_ = new ChatViewerState(std::move(values), body_);
    viewer_->setObjectName(QStringLiteral("incognitoViewer"));
    viewer_->show();
    // The new viewer is handed to the base class as the one this workspace shows.
    setViewer(viewer_);
}

void MacOSIncognitoWorkspace::layoutChildren()
{
    ui_kit::placeHeaderAndBody(header_, body_, size(), kHeaderHeight, kHeaderHeight);
    // All three pages and the viewer are given the whole body; only their visibility, set in
    // refresh, decides which one is seen.
    const QRect all(QPoint(0, 0), body_->size());
    progressPage_->setGeometry(all);
    emptyPage_->setGeometry(all);
    if (viewer_)
        viewer_->setGeometry(all);
    // The header stands beside the chat, not over it: stacked below it, its frost never
    // takes in the messages that scroll up to its edge.
    header_->lower();
}

} // namespace home

} // namespace dovrin
