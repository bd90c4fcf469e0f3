/*
 * Turns clicks on a chat's links and attachments into actions: a URL opened after asking, images,
 * videos and PDFs handed to the viewer hooks, and an archive copied into a folder the user picks
 * while a progress card shows. File checks, the PDF search and the copy run on QtConcurrent
 * workers and are awaited in QCoro coroutines. After each await, a QPointer to the host widget is
 * checked, so a host destroyed meanwhile is never touched. Failed results and thrown
 * std::exceptions both become host_.showError messages, and a finished copy becomes a green
 * notice.
 */
#include "components/chat_viewer/viewer_media_actions.h"

#include "components/chat_viewer/viewer_hooks.h"
#include "framework/app_engine.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "model/attachment_files.h"
#include "platform/plugins.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "utils/theme.h"
#include "utils/url_opener.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>

namespace dovrin::chat_viewer {
namespace {


QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// At most `lines` lines of `width`, the last one cut with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, double width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    int consumed = 0;
    // Each pass lays out one line of at most `width`. Once the layout runs out of text, the loop
    // stops early, so short text gives fewer than `lines` lines.
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        consumed = line.textStart() + line.textLength();
        // Only the last allowed line, and only when text remains after it, is elided. It is elided
        // from its own start through the end of the text, so the ellipsis stands for everything
        // cut. Earlier lines are trimmed of the spaces the wrap left.
        if (i == lines - 1 && consumed < text.size())
            out << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        else
            out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out.join(u'\n');
}

// The progress card shown while an archive is copied.
QWidget* downloadProgressCard(const QString& fileName, const QString& folder)
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("archiveDownloadProgress"));
    // The plain QWidget paints a stylesheet background only with WA_StyledBackground. The
    // object-name selector keeps the white rounded background off the card's children.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#archiveDownloadProgress { background: white; border-radius: 14px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    auto* spinner = new ui_kit::ProgressSpinner(ui_kit::style::accent, 32, 3.2, card);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* title = ui_kit::makeLabel(QStringLiteral("Downloading ") + fileName + QStringLiteral("..."),
                                    dovrinFont(14, QFont::DemiBold), ui_kit::style::text, card);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    const QFont small = dovrinFont(12);
    // The folder is cut to two lines of 250 so that a long path cannot widen or lengthen the card.
    auto* where = ui_kit::makeLabel(elideToLines(QStringLiteral("Saving to: ") + folder, small, 250, 2), small,
                                    ui_kit::style::emptyHint, card);
    where->setAlignment(Qt::AlignCenter);
    where->setMaximumWidth(250);
    where->setObjectName(QStringLiteral("savingTo"));
    layout->addWidget(where, 0, Qt::AlignHCenter);
    return card;
}

// Bridges the callback-style folder dialog into a future the coroutine can await. The promise is
// shared into the callback so it lives until the dialog answers, and the future finishes only when
// that callback runs. The callback's value, nullopt included, becomes the single result.
QFuture<std::optional<QString>> chooseFolder(platform::FileDialogs* dialogs, const QString& title)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    dialogs->chooseFolder(title, [promise](std::optional<QString> folder) {
        promise->addResult(std::move(folder));
        promise->finish();
    });
    return future;
}

} // namespace

// Returns false without a message when the host widget went away during the check. It returns
// false after showing `missingText` when the path is not a regular file, and true otherwise.
QCoro::Task<bool> fileIsThere(ViewerHost& host, QString path, QString missingText)
{
    QPointer<QWidget> self(host.hostWidget());
    auto checking = QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
    const bool exists = co_await checking;
    if (!self)
        co_return false;
    if (!exists) {
        host.showError(missingText);
        co_return false;
    }
    co_return true;
}

void ViewerMediaActions::_showSuccess(const QString& text)
{
    // Three seconds of white text on the positive colour, shown over the host widget.
    NoticeOptions n;
    n.text = text;
    n.background = ui_kit::style::positive;
    n.foreground = Qt::white;
    n.durationMs = 3000;
    Notices::show(host_.hostWidget(), n);
}

void ViewerMediaActions::_launchUrl(const QString& url)
{
    try {
        // A false return and a thrown exception are reported with different messages.
        if (!openWithUrlOpener(QUrl(url), UrlCheck::AskFirst))
            host_.showError(QStringLiteral("Cannot open URL: ") + url);
    } catch (const std::exception& e) {
        host_.showError(QStringLiteral("Error opening URL: ") + errorText(e));
    }
}

void ViewerMediaActions::openImage(const QString& path)
{
    try {
        // With no openImage hook set, the click does nothing. Unlike video, no file check comes
        // first.
        if (const auto& open = viewerHooks().openImage)
            open(host_.hostWidget(), path);
    } catch (const std::exception& e) {
        host_.showError(QStringLiteral("Cannot open image: ") + errorText(e));
    }
}

QCoro::Task<> ViewerMediaActions::_playVideo(QString path)
{
    if (!co_await fileIsThere(host_, path, QStringLiteral("Video file not found")))
        co_return;
    try {
        if (const auto& open = viewerHooks().openVideo)
            open(host_.hostWidget(), path);
    } catch (const std::exception& e) {
        host_.showError(QStringLiteral("Cannot open video: ") + errorText(e));
    }
}

QCoro::Task<> ViewerMediaActions::_openPdfViewer(QString path)
{
    QPointer<QWidget> self(host_.hostWidget());
    try {
        // The search may return a path other than `path`; only that candidate is opened. The error
        // names the path that was asked for.
        auto searching = QtConcurrent::run(&model::findPdfCandidate, path);
        const std::optional<QString> candidate = co_await searching;
        if (!self)
            co_return;
        if (!candidate) {
            host_.showError(QStringLiteral("PDF file not found at: ") + path);
            co_return;
        }
        if (const auto& open = viewerHooks().openPdf)
            open(host_.hostWidget(), *candidate);
    } catch (const std::exception& e) {
        // The error is shown only while the host widget still exists.
        if (self)
            host_.showError(QStringLiteral("Cannot open PDF: ") + errorText(e));
    }
}

QCoro::Task<> ViewerMediaActions::_downloadArchive(QString path, QString fileName)
{
    QPointer<QWidget> self(host_.hostWidget());
    auto* dialogs = AppEngine::plugin<platform::FileDialogs>();
    if (!dialogs) {
        host_.showError(QStringLiteral("Download failed: no folder chooser is available"));
        co_return;
    }
    QFuture<std::optional<QString>> choosing =
        chooseFolder(dialogs, QStringLiteral("Choose download location for ") + fileName);
    const std::optional<QString> folder = co_await choosing;
    // A cancelled choice, an empty folder or a host gone during the dialog all end here without a
    // message.
    if (!self || !folder || folder->isEmpty())
        co_return;

    const DialogOptions options =
        ui_kit::dialogOptions(QStringLiteral("archiveDownload"), QString(), QSize(0, 0), ui_kit::Dismiss::byAnswerOnly);
    QPointer<Route> progress =
        showDialog(host_.hostWidget(), downloadProgressCard(fileName, *folder), options, [](const QVariant&) {});
    if (progress)
        progress->setCanPop([] { return false; });
    auto closeProgress = [&progress] {
        if (progress)
            progress->close();
    };
    try {
        auto copying = QtConcurrent::run(&model::copyArchiveTo, path, *folder, fileName);
        const model::ArchiveCopy result = co_await copying;
        // The card is closed before the host check, so it does not stay up when the result is
        // dropped. The QPointer skips a route that is already gone.
        closeProgress();
        if (!self)
            co_return;
        if (!result.ok) {
            host_.showError(QStringLiteral("Download failed: ") + result.error);
            co_return;
        }
        // The file name comes from result.target, the path the copy produced, not from `fileName`.
        _showSuccess(QStringLiteral("File downloaded successfully!\n\nFile: ") + QFileInfo(result.target).fileName()
                     + QStringLiteral("\nLocation: ") + *folder);
    } catch (const std::exception& e) {
        closeProgress();
        if (self)
            host_.showError(QStringLiteral("Download failed: ") + errorText(e));
    }
}

} // namespace dovrin::chat_viewer
