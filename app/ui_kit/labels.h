#pragma once
// The labels of every screen: plain text (never markup, so names and texts from outside
// show as they are) in the look's font and a colour, and a label that elides.

#include "ui_kit/style.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace dovrin::ui_kit {

QLabel* makeLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent = nullptr);
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* makeLabel(const QString& text, const style::TextStyle& look, QWidget* parent = nullptr);
// A label that wraps its text over as many lines as it needs.
QLabel* wrappedLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                     QWidget* parent = nullptr);
QLabel* wrappedLabel(const QString& text, const style::TextStyle& look, QWidget* parent = nullptr);

// The error message line of a form or dialog: the error icon and an empty, wrapping
// label named "errorText" are added to `row`; returns the label.
QLabel* addErrorLine(QHBoxLayout* row);

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};

} // namespace dovrin::ui_kit
