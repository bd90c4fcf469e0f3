#pragma once
// What the pages reached from the home page share: the page look (page colour and
// backgroundGradient under everything, a transparent app bar over a frosted strip with
// the title at the leading edge) and the round icon buttons of their app bars.
//
//   auto* page = new PageFrame(QStringLiteral("Storage Info"), PageFrame::Back::shown);
//   page->addAction(pages::appBarButton(Icon::refresh, "Refresh"));
//   page->setBody(content);   // fills the page; the app bar lies over its top

#include "ui_kit/icon_button.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace dovrin::ui_kit {
class FrostedBar;
}

namespace dovrin::pages {

// A round icon button of an app bar; its tooltip names what it does.
ui_kit::IconButton* appBarButton(ui_kit::Icon icon, const QString& toolTip, const QColor& color = ui_kit::style::text, int size = 40,
                                 int iconSize = 22, QWidget* parent = nullptr);

class PageFrame : public ui_kit::GradientBackground {
    Q_OBJECT
public:
    enum class Back { shown, none };
    static constexpr int appBarHeight = 64;
    // The amber of a switched view's indicator.
    static inline const QColor switchedColor = ui_kit::style::switched;

    PageFrame(const QString& title, Back back, QWidget* parent = nullptr);

    // Appends a control at the app bar's trailing end.
    void addAction(QWidget* action);
    // The page's content: it fills the page and runs under the app bar, or, for content
    // that cannot keep its top clear, starts below it.
    enum class BodyTop { underAppBar, belowAppBar };
    void setBody(QWidget* body, BodyTop top = BodyTop::underAppBar);
    QWidget* body() const { return body_; }
    QLabel* titleLabel() const { return title_; }
    QAbstractButton* backButton() const { return back_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    ui_kit::FrostedBar* appBar_;
    QLabel* title_;
    QAbstractButton* back_ = nullptr;
    QHBoxLayout* actions_;
    QPointer<QWidget> body_;
    BodyTop bodyTop_ = BodyTop::underAppBar;
};

// The delete confirmation of the home and storage pages: "Delete Chat" over a black
// delete icon beside `text`, with "Cancel" and a red "Delete". The dialog closes first;
// then, on "Delete" only, onDelete runs (on the next turn of the event loop).
void showDeleteChatDialog(QWidget* context, const QString& text, std::function<void()> onDelete);

// A frameless vertical scroll area that lets the page background show through it and
// through `content`, which it holds.
QScrollArea* transparentScrollArea(QWidget* content);

// Shows `text` as the red notice of a page for `durationMs`, if the page is still shown.
void showRedNotice(QWidget* page, const QString& text, int durationMs = 3000);

} // namespace dovrin::pages
