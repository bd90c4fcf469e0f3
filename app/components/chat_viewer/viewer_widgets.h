#pragma once
// Small widgets of the chat viewer: the body that cross-fades between its pages and the
// progress spinner.

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

namespace dovrin::chat_viewer {

// Pages stacked on one another; changing the page fades the old one out while the new
// one fades in. The fade is painted by one layer above the pages from pictures taken
// when it begins: what lies behind the stack (unless its owner keeps a picture of that),
// the old page as it last looked (only where it paints) and, for a page that costs a lot
// to paint, the new one, so that no frame of the fade paints a page again. Its frames are what an opacity of t on the new page and of 1 - t on the old
// one, over what lies behind, would show; once it ends the pages paint as ever.
class CrossFadeStack : public QWidget {
    Q_OBJECT
public:
    explicit CrossFadeStack(QWidget* parent = nullptr);
    ~CrossFadeStack() override;

    // How a page fades in: painted afresh on every frame (it may move while it fades, a
    // spinner turns), or from one picture of it taken at the fade's first frame (a page
    // whose every paint is costly). Any input to a page fading in from its picture ends
    // the fade, so what the input changes shows at once.
    enum class FadeIn { Live, FromPicture };
    // What a page paints: the whole of itself, or only its children (a bare container, the
    // loading view): a fade away from it takes its picture only where they stand.
    enum class Paints { Itself, ChildrenOnly };
    int addPage(QWidget* page, FadeIn fadeIn = FadeIn::Live, Paints paints = Paints::Itself);
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    QWidget* currentPage() const;
    QWidget* page(int index) const;
    bool isFading() const { return animation_.state() == QAbstractAnimation::Running; }
    void finishFade();
    // The page looks different now (it scrolled, say): a fade showing it from a picture
    // taken before ends, so the change shows at once.
    void pageChanged(QWidget* page);
    // Paints what lies behind the stack (the `dirty` part, in the stack's coordinates),
    // for an owner that keeps a picture of it already: the fade then takes none of its own.
    void setBehind(std::function<void(QPainter&, const QRect& dirty)> paint);

    static constexpr int fadeMs = 400;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Layer;
    struct Page {
        QPointer<QWidget> widget;
        FadeIn fadeIn = FadeIn::Live;
        Paints paints = Paints::Itself;
        bool painted = false;  // painted since it was last shown
    };
    void onFrame(double t);
    // The old page as it last looked, only where it paints (`area`): taken from the
    // window's backing store when that holds it, which costs no paint and holds what lies
    // behind as well (`withBehind`).
    QPixmap pictureOf(QWidget* old, bool painted, const QRect& area, bool* withBehind) const;
    // What the stack's ancestors paint under it.
    QPixmap behind() const;

    std::vector<Page> pages_;
    int current_ = -1;
    QVariantAnimation animation_;
    Layer* layer_ = nullptr;
    std::function<void(QPainter&, const QRect&)> paintBehind_;
};

} // namespace dovrin::chat_viewer
