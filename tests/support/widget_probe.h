#pragma once
// Looking into a widget tree the way a user sees it: the buttons and texts that are
// actually shown, a click on them, and serving the event loop until something holds.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <functional>

namespace dovrin::testing {

// Shown: the widget and all its ancestors up to `root` are not hidden.
inline bool isShownIn(const QWidget* w, const QWidget* root) { return w && (w == root || w->isVisibleTo(root)); }

// The first widget below root of that object name that is shown; nullptr when none is.
template <typename T = QWidget>
T* shownNamed(const QWidget* root, const QString& name)
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

// The first shown button below root whose text (or accessible name) is `text`.
inline QAbstractButton* shownButton(QWidget* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (auto* b : root->findChildren<QAbstractButton*>())
        if ((b->text() == text || b->accessibleName() == text) && isShownIn(b, root))
            return b;
    return nullptr;
}

// Whether a shown label below root reads exactly `text`.
inline bool showsText(QWidget* root, const QString& text)
{
    if (!root)
        return false;
    for (auto* l : root->findChildren<QLabel*>())
        if (l->text() == text && isShownIn(l, root))
            return true;
    return false;
}

// Delivers posted events and deletes what was scheduled for deletion.
inline void deliverEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Serves the event loop until done() holds; false when timeoutMs passed first.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(1);
    }
    return true;
}

// A left click in the middle of the widget, as the user makes it.
inline void clickOn(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

} // namespace dovrin::testing
