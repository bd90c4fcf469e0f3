/*
 * Places the parts of workspaces and pages. The helpers share no state, and each one acts only on
 * the widgets it is given or creates.
 */
#include "ui_kit/layouts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace dovrin::ui_kit {

QScrollArea* makeWorkspaceScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The style sheet clears the area's own background and the viewport stops filling its own, so
    // the page behind shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QVBoxLayout* addCentredColumn(QWidget* page, int maxWidth)
{
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(28, 28, 28, 28);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The column has factor 100 and each side stretch has 1, so the column takes the width up to
    // maxWidth. The two equal stretches then split what is left and keep it centred.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    return col;
}

void placeHeaderAndBody(QWidget* header, QWidget* body, QSize size, int headerHeight, int bodyTop)
{
    header->setGeometry(0, 0, size.width(), headerHeight);
    // Clamped at 0: a bodyTop of 80 in a 60 px tall size gives an empty body, not a negative
    // height.
    body->setGeometry(0, bodyTop, size.width(), std::max(0, size.height() - bodyTop));
}

} // namespace dovrin::ui_kit
