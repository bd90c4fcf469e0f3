#pragma once

#include <functional>

#include <QPixmap>
// Small line symbols painted with QPainter (no icon font is shipped): the marks of
// buttons, tiles and fields. Each is drawn in a 24 × 24 design grid scaled to the box.
//
//   button->setIcon(symbolIcon(Symbol::download, Qt::white, 18));
//   row->addWidget(new SymbolView(Symbol::check, accentColor, 16));

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace dovrin {

enum class Symbol {
    rocket,
    close,
    arrowForward,
    check,
    checkCircle,
    error,
    info,
    download,
    restart,
    lock,
    search,
    photoLibrary,
    mail,
    visibility,
    visibilityOff,
    explore,
};

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

// A transparent pixmap of size x size logical pixels filled by `paint`, at the given
// device pixel ratio (the primary screen's, at least 1, when 0). Every painted icon
// set of the app renders through it.
QPixmap paintedPixmap(int size, const std::function<void(QPainter&, const QRectF&)>& paint, double dpr = 0);
// A square icon of `size` logical pixels, rendered for the screen's pixel ratio.
QIcon symbolIcon(Symbol symbol, const QColor& color, int size);

// A fixed-size widget that shows one symbol.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, const QColor& color, int size, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    void setSymbol(Symbol symbol);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    QColor color_;
};

} // namespace dovrin
