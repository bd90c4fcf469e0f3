#pragma once
// The painted boxes content sits on: the page base with its gradient, the rounded box of the
// start-up cards, the home window's white card and the frosted band under a workspace's or
// page's header.

#include "framework/backdrop_blur.h"
#include "ui_kit/style.h"

#include <QColor>
#include <QWidget>

class QHBoxLayout;

namespace dovrin::ui_kit {

// A page base: paints the page colour and backgroundGradient over its whole area.
// Subclasses that override paintEvent call GradientBackground::paintEvent first.
class GradientBackground : public QWidget {
    Q_OBJECT
public:
    explicit GradientBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box painted with a fill, an optional border and rounded corners; its layout holds
// the content.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(const QColor& fill, const QColor& border = QColor(), double radius = 12, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    double radius_;
};

// A white rounded card with a thin border and a soft shadow; its layout holds the child.
class DesktopCard : public QWidget {
    Q_OBJECT
public:
    DesktopCard(QWidget* child, int padding, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* child_;
};

// What lies behind, blurred, under a light translucent fill, with a hairline at the
// bottom unless asked not to.
class FrostedBar : public QWidget {
    Q_OBJECT
public:
    explicit FrostedBar(QWidget* parent = nullptr, bool lineAtBottom = true);
    QHBoxLayout* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BackdropSampler backdrop_;
    QHBoxLayout* row_;
    bool lineAtBottom_;
};

} // namespace dovrin::ui_kit
