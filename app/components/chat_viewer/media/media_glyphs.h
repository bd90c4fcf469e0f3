#pragma once
// The line glyphs of the media viewers, the media library, the date sheet and the
// location bubble, painted with QPainter in a 24 × 24 design grid scaled to the box.
//
//   button->setIcon(glyphIcon(Glyph::download, textColor, 16));
//   row->addWidget(new GlyphView(Glyph::place, accentColor, 16));

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace dovrin {

enum class Glyph {
    picture,
    videoCamera,
    pdfDocument,
    openInNew,
    download,
    share,
    close,
    play,
    pause,
    replay5,
    forward5,
    volumeOn,
    volumeOff,
    error,
    playCircle,
    file,
    chevronRight,
    expandMore,
    expandLess,
    arrowBack,
    place,
};

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
// A square icon of `size` logical pixels, rendered at twice that for sharp edges on
// high-density screens.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size);

// A fixed-size widget showing one glyph; it takes no input.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyph glyph, const QColor& color, int size, QWidget* parent = nullptr);

    Glyph glyph() const { return glyph_; }
    QColor color() const { return color_; }
    void setGlyph(Glyph glyph);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
    QColor color_;
};

} // namespace dovrin
