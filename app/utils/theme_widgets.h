#pragma once
// The theme's widget side: the page base and installing the theme on the application.

#include "utils/theme.h"

#include <QWidget>

class QApplication;

namespace dovrin {

// Installs the theme's palette and font on the application.
void applyTheme(const ThemeData& theme, QApplication& app);

// A page base: paints the page colour and backgroundGradient over its whole area.
// Subclasses that override paintEvent call GradientBackground::paintEvent first.
class GradientBackground : public QWidget {
    Q_OBJECT
public:
    explicit GradientBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dovrin
