/*
 * Shows a chat's dates in a bottom sheet as collapsible years, months and day rows, and reports
 * the index of the picked day. Dates are grouped on the GUI thread when there are few of them, or
 * on a worker thread watched by a QFutureWatcher when there are many. Year sections are then added
 * twelve per event-loop turn. Each CollapsibleSection builds its children only on its first
 * expansion, so month and day widgets exist only for years and months that were opened. Picking a
 * row pops the dialog and then calls the callback. The frosted panel behind everything is prepared
 * one turn after the first paint.
 */
#include "components/chat_viewer/date_picker_sheet.h"

#include "components/chat_viewer/lazy_list_view.h"
#include "framework/navigator.h"
#include "framework/painting.h"
#include "ui_kit/clickable.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

#include <algorithm>

namespace dovrin {
namespace {

// Only the top two corners are rounded; the bottom corners are square.
constexpr double kPanelRadius = 20;
constexpr double kFrostBlur = 15;
// Year headers are 48 high and the sheet at most 560: a dozen fill its first screen.
constexpr std::size_t kYearsAtOnce = 12;
constexpr std::size_t kYearsPerTurn = 12;
// Up to this many dates are grouped on the GUI thread; more go to a worker.
constexpr std::size_t kDatesGroupedAtOnce = 2000;

// Paints a rounded shade only while the mouse is over it; WA_Hover makes Qt repaint on enter and
// leave, so the shade appears and clears.
class ClickRow : public ui_kit::Clickable {
public:
    ClickRow(std::function<void()> onClick, QWidget* parent = nullptr) : ui_kit::Clickable(std::move(onClick), parent)
    {
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::shade(12));
        // The 4 px side and 1 px vertical inset keep the highlights of adjacent rows apart.
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------

CollapsibleSection::CollapsibleSection(const QString& title, const QFont& titleFont, int indent, Builder buildChildren,
                                       QWidget* parent)
    : QWidget(parent), title_(title), buildChildren_(std::move(buildChildren))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new ClickRow([this] { setExpanded(!expanded_); }, this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFixedHeight(48);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16 + indent, 0, 16, 0);
    row->addWidget(ui_kit::makeLabel(title, titleFont, ui_kit::style::text, header), 1);
    // setExpanded finds this icon again with findChild on the header and takes the first IconView
    // it meets.
    auto* chevron = new ui_kit::IconView(ui_kit::Icon::expandMore, ui_kit::style::faint, 20, header);
    row->addWidget(chevron);
    header_ = header;
    column->addWidget(header_);

    // Stays hidden and empty until the first expansion runs the builder into its layout.
    children_ = new QWidget(this);
    children_->hide();
    auto* inner = new QVBoxLayout(children_);
    inner->setContentsMargins(0, 0, 0, 4);
    inner->setSpacing(0);
    column->addWidget(children_);
}

// Only the first expansion runs the builder; the built_ flag keeps it from running again, so later
// toggles just show or hide. updateGeometry lets the enclosing layout and scroll area pick up the
// new height.
void CollapsibleSection::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    if (expanded_ && !built_) {
        built_ = true;
        if (buildChildren_)
            buildChildren_(static_cast<QVBoxLayout*>(children_->layout()));
    }
    children_->setVisible(expanded_);
    // The chevron turns up while open.
    if (auto* chevron = header_->findChild<ui_kit::IconView*>())
        chevron->setIcon(expanded_ ? ui_kit::Icon::expandLess : ui_kit::Icon::expandMore);
    header_->update();
    updateGeometry();
}

// ---------------------------------------------------------------------------------------

DatePickerSheet::DatePickerSheet(std::vector<model::DateEntry> dates, std::function<void(int)> onDateSelected,
                                 QWidget* parent)
    : QWidget(parent), dates_(std::make_shared<const std::vector<model::DateEntry>>(std::move(dates))),
      onDateSelected_(std::move(onDateSelected))
{
    setObjectName(QStringLiteral("datePickerSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    build();
}

Route* DatePickerSheet::show(QWidget* context, std::vector<model::DateEntry> dates,
                             std::function<void(int)> onDateSelected)
{
    Navigator* nav = context ? Navigator::rootOf(context) : nullptr;
    if (!nav)
        return nullptr;
    DialogOptions o = ui_kit::dialogOptions(QStringLiteral("date_picker"), QStringLiteral("Dismiss"),
                                            QSize(kDialogMaxWidth, kDialogMaxHeight));
    o.insets = QMargins(kDialogInset, kDialogInset, kDialogInset, kDialogInset);
    auto owned = std::make_unique<DatePickerSheet>(std::move(dates), std::move(onDateSelected));
    DatePickerSheet* sheet = owned.get();
    // The sheet is 0.75 of the window's height; it is measured once it is in the window.
    Route* route = nav->pushDialog(std::move(owned), o);
    // sizeHint depends on window(), which is the navigator's window only after the push, so the
    // size is recomputed here.
    sheet->updateGeometry();
    return route;
}

// Gives the same grouping and order as the worker path in build().
model::date_picker::DateGroups DatePickerSheet::_groupDates() const
{
    return model::date_picker::sortedForSheet(model::date_picker::_groupDates(*dates_));
}

void DatePickerSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);

    auto* handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->setFixedSize(40, 4);
    handle->setAutoFillBackground(true);
    QPalette hp = handle->palette();
    hp.setColor(QPalette::Window, ui_kit::style::sheetHandle);
    handle->setPalette(hp);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto* title = ui_kit::makeLabel(QString::fromUtf8(model::date_picker::kTitle), dovrinFont(20, QFont::Bold), ui_kit::style::text, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setContentsMargins(20, 0, 20, 0);
    column->addWidget(title);
    column->addSpacing(8);

    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    useSlimScrollBar(area);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    years_ = new QVBoxLayout(list);
    years_->setContentsMargins(0, 0, 0, 12);
    years_->setSpacing(0);

    // Added before any year, so in addYears the stretch is always the layout's last item and years
    // go in above it.
    years_->addStretch(1);
    if (dates_->size() <= kDatesGroupedAtOnce) {
        pendingYears_ = _groupDates();
        // What the first screen shows is built now; a long chat's other years follow.
        addYears(kYearsAtOnce);
    } else {
        // Some ten thousand days take a few milliseconds to group: the sheet shows at
        // once and its years come a turn later.
        grouping_ = true;
        // The watcher is parented to the sheet and connected with the sheet as context. If the
        // sheet goes away first, finished never reaches it, and the worker still holds its own
        // shared copy of dates_.
        auto* watcher = new QFutureWatcher<model::date_picker::DateGroups>(this);
        connect(watcher, &QFutureWatcher<model::date_picker::DateGroups>::finished, this, [this, watcher] {
            pendingYears_ = watcher->result();
            grouping_ = false;
            watcher->deleteLater();
            addYears(kYearsAtOnce);
        });
        watcher->setFuture(QtConcurrent::run([dates = dates_] {
            return model::date_picker::sortedForSheet(model::date_picker::_groupDates(*dates));
        }));
    }
    area->setWidget(list);
    // setWidget() turns the widget's background on; the sheet's frost shows through.
    list->setAutoFillBackground(false);
    column->addWidget(area, 1);
}

void DatePickerSheet::addYears(std::size_t count)
{
    const QFont yearFont = dovrinFont(17, QFont::Bold);
    const QFont monthFont = dovrinFont(15, QFont::DemiBold);
    const QFont rowFont = dovrinFont(14);
    QPointer<DatePickerSheet> self(this);
    QWidget* list = years_->parentWidget();
    // Each year's months are moved into a shared vector owned by its builder, leaving that
    // pendingYears_ entry without months. With 30 years, 12 are added now, 12 on the next turn and
    // 6 on the turn after.
    for (const std::size_t end = std::min(pendingYears_.size(), nextYear_ + count); nextYear_ < end; ++nextYear_) {
        auto& year = pendingYears_[nextYear_];
        auto months = std::make_shared<std::vector<model::date_picker::MonthGroup>>(std::move(year.months));
        auto* section = new CollapsibleSection(
            year.year, yearFont, 0,
            [self, months, monthFont, rowFont](QVBoxLayout* into) {
                for (const auto& month : *months) {
                    auto rows = month.rows;
                    into->addWidget(new CollapsibleSection(
                        month.month, monthFont, 16,
                        [self, rows, rowFont](QVBoxLayout* monthInto) {
                            for (const auto& r : rows) {
                                const int index = r.index;
                                auto* row = new ClickRow([self, index] {
                                    if (self)
                                        self->select(index);
                                });
                                row->setObjectName(QStringLiteral("dateRow"));
                                row->setProperty("displayDate", r.displayDate);
                                row->setFixedHeight(40);
                                auto* line = new QHBoxLayout(row);
                                // The 56 px left margin sets day rows deeper than month headers
                                // (32 px) and year headers (16 px).
                                line->setContentsMargins(56, 0, 20, 0);
                                line->addWidget(ui_kit::makeLabel(r.displayDate, rowFont, ui_kit::style::text, row), 1);
                                line->addWidget(new ui_kit::IconView(ui_kit::Icon::chevronRight, ui_kit::style::faint, 14, row));
                                monthInto->addWidget(row);
                            }
                        }));
                }
            },
            list);
        section->setObjectName(QStringLiteral("yearSection"));
        // Before the stretch that keeps the years at the top.
        years_->insertWidget(years_->count() - 1, section);
    }
    if (!listsAllYears())
        QTimer::singleShot(0, this, [this] { addYears(kYearsPerTurn); });
}

std::vector<CollapsibleSection*> DatePickerSheet::yearSections() const
{
    std::vector<CollapsibleSection*> out;
    // The stretch item has no widget, and qobject_cast on null gives null, so only year sections
    // are returned, in display order.
    for (int i = 0; i < years_->count(); ++i)
        if (auto* s = qobject_cast<CollapsibleSection*>(years_->itemAt(i)->widget()))
            out.push_back(s);
    return out;
}

void DatePickerSheet::select(int index)
{
    // The dialog goes first; the callback may delete the sheet's host.
    auto callback = onDateSelected_;
    // Works on a copy of the callback, so it still exists if popping the route destroys the sheet.
    if (Navigator* nav = Navigator::rootOf(this))
        nav->pop();
    if (callback)
        callback(index);
}

QSize DatePickerSheet::sizeHint() const
{
    const QWidget* win = window();
    // Before the sheet is in a window, window() is the sheet itself, and 747 stands in: 747 × 0.75
    // = 560.25, which gives 560.
    const int windowHeight = win && win != this ? win->height() : 747;
    return {kDialogMaxWidth, int(windowHeight * 0.75)};
}

void DatePickerSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel =
        roundedRectPath(QRectF(rect()), BorderRadius{kPanelRadius, kPanelRadius, 0, 0});
    // Both the backdrop and the glass fill are clipped to the panel's rounded top.
    p.setClipPath(panel);
    // Under the panel's near-opaque white the frost barely shows, so the sheet's first
    // frame goes without it and the grab and blur take a turn of their own.
    if (backdrop_.isReady(this, rect(), kFrostBlur))
        backdrop_.paint(p, this, rect(), kFrostBlur);
    else if (!frostPending_) {
        // frostPending_ lets repeated paints before the timer fires queue only one prepare.
        frostPending_ = true;
        QTimer::singleShot(0, this, [this] {
            frostPending_ = false;
            backdrop_.prepare(this, rect(), kFrostBlur);
            update();
        });
    }
    p.fillPath(panel, ui_kit::style::glass(232));
}

} // namespace dovrin
