#include "ui_kit/style.h"
#pragma once
// The app's one icon set: line and solid icons drawn as SVG files on a 24-unit grid
// (app/assets/icons), rendered at the size and in the colour asked and kept, so each
// icon at one size, colour and pixel ratio is drawn once.
//
//   button->setIcon(icons::icon(Icon::download, Qt::white, 18));
//   icons::paint(painter, Icon::play, box, style::text);
//   row->addWidget(new IconView(Icon::check, style::accent, 16));

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <span>

class QPainter;

namespace dovrin::ui_kit {

enum class Icon {
    account,
    addCircle,
    archiveBox,
    arrowBack,
    arrowDown,
    arrowForward,
    arrowUp,
    attachment,
    calendar,
    callIncoming,
    callOutgoing,
    chatBubble,
    chatBubbleOutline,
    check,
    checkCircle,
    chevronRight,
    close,
    download,
    downloadTray,
    error,
    errorFilled,
    expandLess,
    expandMore,
    explore,
    file,
    folder,
    forward5,
    help,
    imagePlaceholder,
    info,
    laptop,
    lock,
    lockFilled,
    mail,
    moreDots,
    newRelease,
    openInNew,
    pause,
    pdfDocument,
    person,
    personAdd,
    phone,
    photoLibrary,
    picture,
    pieChart,
    place,
    play,
    playCircle,
    plus,
    privacy,
    refresh,
    replay5,
    restart,
    rocket,
    save,
    search,
    share,
    shareFilled,
    sidebar,
    signOut,
    stop,
    storage,
    switchView,
    systemUpdate,
    trash,
    upload,
    videoCamera,
    visibility,
    visibilityOff,
    volumeOff,
    volumeOn,
    zipFolder,
    zippedFolder,
    count,  // not an icon: how many there are
};

namespace icons {

// Every icon id, for tables that go through the whole set.
std::span<const Icon> all();
// The icon's SVG in the resources (":/icons/name.svg").
QString resourcePath(Icon icon);

// A transparent pixmap of `size` logical pixels at `dpr` (the primary screen's, at
// least 1, when 0) with the icon centred in its largest square. The same request
// returns the same (shared) pixmap.
QPixmap pixmap(Icon icon, QSize size, const QColor& color, qreal dpr = 0);
// Paints the icon into the largest square centred in `box`, sharp at the painter's
// pixel ratio and scale.
void paint(QPainter& painter, Icon icon, const QRectF& box, const QColor& color);

// A square QIcon of `size` logical pixels at 1x and 2x. With Disabled::same, a disabled
// button keeps the icon as it is instead of the style's greyed copy.
enum class Disabled { greyed, same };
QIcon icon(Icon icon, const QColor& color, int size, Disabled disabled = Disabled::greyed);

} // namespace icons

// Paints one icon at its size; it takes no input.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(Icon icon, const QColor& color, int size, QWidget* parent = nullptr);
    Icon icon() const { return icon_; }
    QColor color() const { return color_; }
    void setIcon(Icon icon);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    QColor color_;
    int size_;
};

// A round or square tile with an icon, filled with a colour or the accent gradient.
class IconTile : public QWidget {
    Q_OBJECT
public:
    enum class Fill { accentGradient, solid };
    IconTile(Icon icon, int size, double iconSize, double radius, Fill fill, const QColor& fillColor,
             const QColor& iconColor, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Icon icon_;
    int size_;
    double iconSize_;
    double radius_;
    Fill fill_;
    QColor fillColor_, iconColor_;
};

} // namespace dovrin::ui_kit
