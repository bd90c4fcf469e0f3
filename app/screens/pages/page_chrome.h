#include "ui_kit/style.h"
#pragma once
// What the import and incognito pages share beyond the page frame: the text that stops
// at two lines, the views that cross-fade, and the "Error" and not-a-ZIP dialogs both
// pages show on the root navigation stack.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace dovrin {

class Route;

namespace pages {

// Text cut with an ellipsis after its second line.
class TwoLineText : public QWidget {
    Q_OBJECT
public:
    TwoLineText(double pixelSize, const QColor& color, Qt::Alignment alignment, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The lines as painted at the current width: two at most, the last one cut.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    QColor color_;
    Qt::Alignment alignment_;
};

// Views stacked on one another, one shown at a time: a change cross-fades over 400 ms,
// the new view easing out as it comes in, the old one easing in as it goes.
class FadingViews : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 400;

    explicit FadingViews(QWidget* parent = nullptr);
    ~FadingViews() override;
    int addView(QWidget* view);
    void setCurrent(QWidget* view);
    QWidget* current() const { return current_; }
    bool isFading() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Fade;
    void endFade();

    std::vector<QPointer<QWidget>> views_;
    QPointer<QWidget> current_;
    Fade* fade_ = nullptr;
};

inline const QColor kNotZipTitleColor = ui_kit::style::warning;

// The "Error" dialog: the message and "OK"; a click outside closes it too.
Route* showPageErrorDialog(QWidget* context, const QString& message);
// The not-a-ZIP dialog of the pages' own table: the title orange and bold, the message
// and "OK" in the accent colour; a click outside closes it too.
Route* showPageNotZipDialog(QWidget* context, const QString& fileName);

// A dialog card of the pages: title (none when empty), content, buttons at the end.
QWidget* pageDialogCard(const QString& title, const QColor& titleColor, QWidget* content,
                        const std::vector<QAbstractButton*>& buttons, const QString& name);

} // namespace pages
} // namespace dovrin
