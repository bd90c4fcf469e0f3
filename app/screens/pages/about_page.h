#pragma once
// AboutPage: the scrolling help page "Help & About": how to use the home page, how to
// export a chat, what incognito mode does, the running version and a manual update
// check. Two in-page links scroll it with an animation.

#include "screens/pages/page_frame.h"

#include <QPointer>
#include <QString>
#include <QVariantAnimation>

#include <QCoroTask>

class QLabel;
class QScrollArea;
class QScrollBar;

namespace dovrin {

class AboutPage : public pages::PageFrame {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);

    const QString& versionText() const { return _versionText; }
    // The page's scroll position.
    QScrollBar* scrollController() const;
    // The heading of the export guide; null once it is gone.
    QWidget* exportGuideHeading() const { return _exportGuideKey.data(); }
    bool isScrolling() const { return scroll_.state() == QAbstractAnimation::Running; }

    QCoro::Task<> _getVersionInfo();
    QWidget* _buildInstructionCard(const QString& title, const QString& text, ui_kit::Icon icon);
    QWidget* _buildExportGuideCard(const QString& title, const QString& text, ui_kit::Icon icon);
    void _scrollToExportGuide();
    void _scrollToTop();

    static constexpr int scrollMs = 500;

private:
    void animateTo(int offset);

    QScrollArea* _scrollController = nullptr;
    QPointer<QWidget> _exportGuideKey;
    QString _versionText = QStringLiteral("Loading...");
    QLabel* version_ = nullptr;
    QVariantAnimation scroll_;
};

} // namespace dovrin
