#pragma once
// What the import and incognito pages share: the frosted title bar with its back
// control, the text that stops at two lines, the round progress indicator, and the
// "Error" and not-a-ZIP dialogs both pages show on the root navigation stack.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace dovrin {

class Route;

namespace macos {
class FrostedBar;
enum class Icon;
} // namespace macos

namespace pages {

// A borderless icon button of the title bar; `color()` is the colour its icon is drawn in.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    // Without an icon it draws the back arrow.
    TitleBarButton(std::optional<macos::Icon> icon, const QColor& color, const QString& toolTip,
                   QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    std::optional<macos::Icon> icon_;
    QColor color_;
};

// The page's transparent frosted title bar: an optional back control, the title at the
// leading edge in the app bar's font, and actions at the trailing end.
class PageTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    explicit PageTitleBar(const QString& title, QWidget* parent = nullptr);

    TitleBarButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Appended after the ones added before it.
    void addAction(QWidget* action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    macos::FrostedBar* bar_;
    TitleBarButton* back_;
    QLabel* title_;
    QHBoxLayout* actions_;
};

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

// A round progress indicator: an arc of the value when it has one, else a turning arc.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 48, QWidget* parent = nullptr);
    // 0..1, or none for a ring without a value.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }
    QSize sizeHint() const override { return QSize(diameter_, diameter_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    std::optional<double> value_;
    int phase_ = 0;
    int timerId_ = 0;
    void timerEvent(QTimerEvent* event) override;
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

inline const QColor kNotZipTitleColor = QColor::fromRgba(0xFFFF9800);

// The "Error" dialog: the message and "OK"; a click outside closes it too.
Route* showPageErrorDialog(QWidget* context, const QString& message);
// The not-a-ZIP dialog of the pages' own table: the title orange and bold, the message
// and "OK" in the accent colour; a click outside closes it too.
Route* showPageNotZipDialog(QWidget* context, const QString& fileName);

// A dialog card of the pages: title (none when empty), content, buttons at the end.
QWidget* pageDialogCard(const QString& title, const QColor& titleColor, QWidget* content,
                        const std::vector<QAbstractButton*>& buttons, const QString& name);

// Removes the dialog route holding `w`, once.
void closeDialogOf(QWidget* w);

} // namespace pages
} // namespace dovrin
