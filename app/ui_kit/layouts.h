#pragma once
// How workspaces and pages place their parts: header over body, a transparent vertical
// scroll area and a centred column.

#include <QSize>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace dovrin::ui_kit {

// Sets a workspace's header across its top and its body below it from bodyTop down
// (0 when the body runs under the header).
void placeHeaderAndBody(QWidget* header, QWidget* body, QSize size, int headerHeight, int bodyTop);

// A body that scrolls up and down only, without a frame or a background of its own.
QScrollArea* makeWorkspaceScroll(QWidget* parent);

// Lays out page as one column at most maxWidth wide, centred within 28 px margins;
// returns the column's layout.
QVBoxLayout* addCentredColumn(QWidget* page, int maxWidth);

} // namespace dovrin::ui_kit
