#include "my_app.h"

#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace dovrin {
namespace {

class GradientRoot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xFFF3F4F6));
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0.0, QColor(0xFFD0D7E1));
        g.setColorAt(0.4, QColor(0xFFE8E9EC));
        g.setColorAt(0.7, QColor(0xFFE6D6D6));
        g.setColorAt(1.0, QColor(0xFFCFD6DF));
        p.fillRect(rect(), g);
    }
};

} // namespace

void startApp(QWidget* contentArea)
{
    auto* root = new GradientRoot(contentArea);
    if (contentArea->layout())
        contentArea->layout()->addWidget(root);
}

} // namespace dovrin
