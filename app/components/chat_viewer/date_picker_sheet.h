#pragma once
// The jump-to-date sheet: the chat's day labels grouped into collapsible years (newest
// first by text) and months (in the order met), each day a row. A click on a row
// closes the dialog, then hands that day's list position to the callback.
//
//   DatePickerSheet::show(context, items.dateIndex(), [list](int index) { list->jumpTo(index, 0.05); });

#include "model/date_groups.h"
#include "model/message_items.h"

#include "framework/backdrop_blur.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace dovrin {

class Route;

// A titled section that shows its children only while open; they are built the first
// time it opens. Closed at first.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(QVBoxLayout* into)>;
    CollapsibleSection(const QString& title, const QFont& titleFont, int indent, Builder buildChildren,
                       QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QWidget* header() const { return header_; }
    QWidget* childArea() const { return children_; }

private:
    QString title_;
    bool expanded_ = false;
    bool built_ = false;
    Builder buildChildren_;
    QWidget* header_ = nullptr;
    QWidget* children_ = nullptr;
};

class DatePickerSheet : public QWidget {
    Q_OBJECT
public:
    // The chat viewer's dialog: up to 460 × 560, 40 from the window's edges.
    static constexpr int kDialogMaxWidth = 460;
    static constexpr int kDialogMaxHeight = 560;
    static constexpr int kDialogInset = 40;

    DatePickerSheet(std::vector<model::DateEntry> dates, std::function<void(int index)> onDateSelected,
                    QWidget* parent = nullptr);

    // Shows a new sheet in the chat viewer's dialog above `context`.
    static Route* show(QWidget* context, std::vector<model::DateEntry> dates,
                       std::function<void(int index)> onDateSelected);

    const std::vector<model::DateEntry>& dates() const { return *dates_; }
    // The grouping the sheet shows, years in their listed order.
    model::date_picker::DateGroups _groupDates() const;

    // The year sections listed so far, in their order. A long chat's days are grouped
    // on a worker, and years beyond the first screenful are added over the next turns
    // of the event loop.
    std::vector<CollapsibleSection*> yearSections() const;
    bool listsAllYears() const { return !grouping_ && nextYear_ >= pendingYears_.size(); }

    // What a click on a row does: close the dialog, then report the position.
    void select(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    // Lists up to `count` more years, then asks for another turn while any are left.
    void addYears(std::size_t count);

    // Shared with the worker that groups a long chat's days.
    std::shared_ptr<const std::vector<model::DateEntry>> dates_;
    std::function<void(int)> onDateSelected_;
    QVBoxLayout* years_ = nullptr;
    model::date_picker::DateGroups pendingYears_;
    std::size_t nextYear_ = 0;
    bool grouping_ = false;
    BackdropSampler backdrop_;
    bool frostPending_ = false;
};

} // namespace dovrin
