#pragma once
// Building blocks shared by the cards and forms of the start-up screens and dialogs:
// rounded boxes, plain-text labels and the three button looks (filled, outlined, text).

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace dovrin {

// A box painted with a fill, an optional border and rounded corners; its layout holds
// the content.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(const QColor& fill, const QColor& border = QColor(), double radius = 12, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    void setBorder(const QColor& border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    double radius_;
};

// A label showing `text` as plain text (never as markup) in the look's font.
QLabel* styledLabel(const QString& text, double size, QFont::Weight weight, const QColor& color, bool wrap = false);

// The error message line of a form or dialog: the error symbol and an empty, wrapping
// label named "errorText" are added to `row`; returns the label.
QLabel* addErrorLine(QHBoxLayout* row);

// A filled button in `background` with `foreground` text (accentColor and white by default).
QPushButton* filledButton(const QString& text, const QIcon& icon = QIcon(), QWidget* parent = nullptr);
void styleFilledButton(QPushButton* button, const QColor& background, const QColor& foreground);
// A white button with a thin grey outline.
QPushButton* outlinedButton(const QString& text, const QIcon& icon = QIcon(), QWidget* parent = nullptr);
// A flat button whose text is in `color` (grey by default).
QPushButton* textButton(const QString& text, const QColor& color = QColor(), QWidget* parent = nullptr);

} // namespace dovrin
