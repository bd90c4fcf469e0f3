/*
 * A GoogleTest fixture: SetUp turns navigator animations off, checks the temporary folder, builds
 * a 1200×860 window whose only child is a Navigator with a "home" label as its first route, and
 * waits until the window is exposed. Tests write input files into the temporary folder through
 * writePng and writeBytes and read the navigator's top route through topRoute and topContent.
 * TearDown destroys the window before switching animations back on and delivering the events still
 * pending.
 */
#pragma once
// A window with the application's root navigator over a plain home page and the test
// engine's fakes, for the media viewers, the media library and the date sheet; plus
// the small real files they open.

#include "framework/navigator.h"
#include "support/fake_plugins.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace dovrin::testing {

class MediaTestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setAnimationsEnabled(false);
        ASSERT_TRUE(files.isValid());
        window = std::make_unique<QWidget>();
        window->resize(1200, 860);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        layout->addWidget(nav);
        home = new QLabel(QStringLiteral("home"));
        // The navigator takes ownership of home; the fixture keeps only a raw pointer to it.
        nav->push(std::unique_ptr<QWidget>(home), RouteTransition::none());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window and all widgets below it go first, then deliverEvents runs deferred deletions
        // left behind, so they do not reach the next test.
        window.reset();
        Navigator::setAnimationsEnabled(true);
        deliverEvents();
    }

    QString path(const QString& name) const { return files.filePath(name); }

    QString writePng(const QString& name, QSize size, QColor color = QColor(30, 120, 200))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString p = path(name);
        EXPECT_TRUE(image.save(p, "PNG"));
        return p;
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    static QByteArray readAll(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Route* topRoute() const { return nav->currentRoute(); }
    template <typename T>
    T* topContent() const
    {
        Route* r = nav->currentRoute();
        // Null when there is no route or its content is not a T.
        return r ? qobject_cast<T*>(r->content()) : nullptr;
    }

    // Declared first, so it is destroyed after the temporary folder and the window.
    TestEngine engine;
    QTemporaryDir files;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QLabel* home = nullptr;
};

} // namespace dovrin::testing
