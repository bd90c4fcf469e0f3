// The frame the image, video and PDF viewers share: the route it pushes, the card's
// place, the header, the ways to close, and the Save, Share and open actions.

#include "components/chat_viewer/media/pdf_viewer_screen.h"
#include "components/chat_viewer/media/video_player_screen.h"
#include "components/chat_viewer/media_library_screen.h"
#include "components/fullscreen_image_view.h"
#include "framework/notices.h"
#include "support/fake_video_player.h"
#include "support/media_test_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace dovrin;
using namespace dovrin::testing;
using media_viewer::ViewerKind;

namespace {

// Describes one viewer kind: the backdrop's label, the open pill's text, the title used when the
// path has no file name, the saved notice's prefix, the save dialog's title and the largest card
// size.
struct KindCase {
    const char* name;
    ViewerKind kind;
    const char* fileName;
    const char* barrierLabel;
    const char* openLabel;
    const char* fallbackTitle;
    const char* savedPrefix;
    const char* saveTitle;
    // A limit height of 0 leaves the card's height unchecked, as for the PDF viewer.
    QSize limit;
};

// The PDF's name carries two dots, so the title must show the whole file name and not cut it at
// the first dot.
const KindCase kKinds[] = {
    {"Image", ViewerKind::Image, "IMG-0001.png", "Dismiss image viewer", "Preview", "Image Viewer", "Saved image to ",
     "Save Image As", {940, 700}},
    {"Video", ViewerKind::Video, "VID-0001.mp4", "Dismiss video player", "QuickTime", "Video Player", "Saved video to ",
     "Save Video As", {920, 680}},
    {"Pdf", ViewerKind::Pdf, "report.final.pdf", "Dismiss PDF viewer", "Preview", "PDF Document", "Saved PDF to ",
     "Save PDF As", {520, 0}},
};

// Lets gtest print the kind as its name alone.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// A save dialog that keeps its answer back until the test gives it.
class HeldFileDialogs final : public platform::FileDialogs {
public:
    // Opening a file and choosing a folder answer "nothing" at once; only saving is held back.
    void openFile(const QString&, const QStringList&, PathCallback done) override { done(std::nullopt); }
    // Records the title and suggested name, and stores the callback unanswered. The test later
    // calls held with a path, or clears it so the dialog never answers.
    void saveFile(const QString& title, const QString& name, PathCallback done) override
    {
        titles << title;
        names << name;
        held = std::move(done);
    }
    void chooseFolder(const QString&, PathCallback done) override { done(std::nullopt); }
    QStringList titles, names;
    PathCallback held;
};

// Registers its own FakeVideoPlayer, kept in videoPlayer, so the tests can drive the current
// player and read its call log.
class LightboxTest : public MediaTestWindow {
protected:
    void SetUp() override
    {
        MediaTestWindow::SetUp();
        engine.registry.registerPlugin<platform::VideoPlayer>(videoPlayer);
    }

    // An image kind gets a real 400 × 300 PNG. Other kinds get the bytes "content of <name>", so a
    // copy can be compared with its source. The name defaults to the case's file name.
    QString makeFile(const KindCase& c, const QString& name = {})
    {
        const QString fileName = name.isEmpty() ? QString::fromUtf8(c.fileName) : name;
        if (c.kind == ViewerKind::Image)
            return writePng(fileName, QSize(400, 300));
        return writeBytes(fileName, QByteArray("content of ") + fileName.toUtf8());
    }

    // Starts the kind's open coroutine, delivers events and returns the topmost MediaLightbox.
    // When a task pointer is given, the task is moved out so the caller can later see it complete
    // when the viewer closes.
    MediaLightbox* open(ViewerKind kind, const QString& filePath, QCoro::Task<>* task = nullptr)
    {
        QCoro::Task<> t = [&]() -> QCoro::Task<> {
            switch (kind) {
            case ViewerKind::Image: return FullScreenImageView::open(home, filePath);
            case ViewerKind::Video: return VideoPlayerScreen::open(home, filePath);
            case ViewerKind::Pdf: return PDFViewerScreen::open(home, filePath);
            }
            // After the switch, a value outside the enum opens the PDF viewer.
            return PDFViewerScreen::open(home, filePath);
        }();
        deliverEvents();
        if (task)
            *task = std::move(t);
        return topContent<MediaLightbox>();
    }

    std::shared_ptr<FakeVideoPlayer> videoPlayer = std::make_shared<FakeVideoPlayer>();
};

class LightboxKindTest : public LightboxTest, public ::testing::WithParamInterface<KindCase> {};

// The viewer is pushed as a dialog route that closes on a backdrop click, with a 28 % black,
// blurred backdrop and a 200 ms OutCubic fade-and-scale starting from 0.96.
TEST_P(LightboxKindTest, PushesTheLightboxRouteWithTheViewersTexts)
{
    const KindCase& c = GetParam();
    const QString file = makeFile(c);
    MediaLightbox* card = open(c.kind, file);
    ASSERT_NE(card, nullptr);
    Route* route = topRoute();
    ASSERT_TRUE(route->isDialog());
    const DialogOptions& o = route->dialogOptions();
    EXPECT_TRUE(o.barrierDismissible);
    // Masking with 0xFFFFFF drops the alpha, so a zero result means the backdrop is black.
    EXPECT_EQ(o.barrierColor.rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(o.barrierColor.alphaF(), 0.28, 0.005);
    EXPECT_EQ(o.barrierLabel, QString::fromUtf8(c.barrierLabel));
    EXPECT_GT(o.blurSigma, 0);
    EXPECT_EQ(o.transition.kind, RouteTransition::Kind::FadeScale);
    EXPECT_EQ(o.transition.durationMs, 200);
    EXPECT_EQ(o.transition.curve.type(), QEasingCurve::OutCubic);
    EXPECT_DOUBLE_EQ(o.transition.scaleFrom, 0.96);

    EXPECT_EQ(card->titleLabel()->text(), QFileInfo(file).fileName());
    EXPECT_EQ(card->openPill()->text(), QString::fromUtf8(c.openLabel));
    EXPECT_EQ(card->savePill()->text(), QStringLiteral("Save"));
    EXPECT_EQ(card->sharePill()->text(), QStringLiteral("Share"));
    EXPECT_EQ(card->closeButton()->toolTip(), QStringLiteral("Close (Esc)"));

    // Centred within 48 / 44 / 48 / 36 of the window and no larger than its limit.
    const QRect area = route->widget()->rect().marginsRemoved(QMargins(48, 44, 48, 36));
    const QRect g = card->geometry();
    EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    // The width is the limit capped by the area: in an area 904 wide, the image card takes 904 and
    // the PDF card 520.
    EXPECT_EQ(g.width(), std::min(c.limit.width(), area.width()));
    if (c.limit.height() > 0) {
        EXPECT_LE(g.height(), c.limit.height());
    }
    EXPECT_NEAR(g.center().x(), area.center().x(), 1);
    EXPECT_NEAR(g.center().y(), area.center().y(), 1);
}

// A 700 × 520 window leaves an area of 604 × 440, and the card must still fit inside it for every
// kind.
TEST_P(LightboxKindTest, CardStaysInsideASmallWindow)
{
    const KindCase& c = GetParam();
    window->resize(700, 520);
    deliverEvents();
    open(c.kind, makeFile(c));
    const QRect area = topRoute()->widget()->rect().marginsRemoved(QMargins(48, 44, 48, 36));
    EXPECT_TRUE(area.contains(topContent<MediaLightbox>()->geometry()));
}

// A path ending in a slash has an empty file name, so the title falls back and the save dialog
// suggests no name at all.
TEST_P(LightboxKindTest, EmptyDisplayNameShowsTheFallbackTitleAndSuggestsNoName)
{
    const KindCase& c = GetParam();
    MediaLightbox* card = open(c.kind, files.path() + QStringLiteral("/folder/"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), QString::fromUtf8(c.fallbackTitle));
    card->savePill()->click();
    deliverEvents();
    ASSERT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_EQ(engine.fileDialogs->requests[0].title, QString::fromUtf8(c.saveTitle));
    EXPECT_EQ(engine.fileDialogs->requests[0].suggestedName, QString());
}

// With no slash in the path, the whole string is the displayed name.
TEST_P(LightboxKindTest, PathWithoutSlashIsItsOwnName)
{
    MediaLightbox* card = open(GetParam().kind, QStringLiteral("clip-without-folder"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("clip-without-folder"));
}

// The first three gestures land inside the card and keep it open; the other four close it.
enum class Gesture { ClickCard, ClickHeaderTitle, ClickBody, ClickOutsideCorner, ClickBesideCard, CloseButton, Escape };
struct DismissCase {
    const char* name;
    Gesture gesture;
    bool closes;
};

void PrintTo(const DismissCase& c, std::ostream* os) { *os << c.name; }

class LightboxDismissTest : public LightboxTest,
                            public ::testing::WithParamInterface<std::tuple<KindCase, DismissCase>> {};

TEST_P(LightboxDismissTest, OnlyGesturesOutsideTheCardClose)
{
    const auto& [k, d] = GetParam();
    QCoro::Task<> task;
    MediaLightbox* card = open(k.kind, makeFile(k), &task);
    ASSERT_NE(card, nullptr);
    QPointer<Route> route = topRoute();  // a closed route is deleted
    QWidget* layer = route->widget();
    switch (d.gesture) {
    case Gesture::ClickCard:
        // The card is clicked 6 pixels in from its bottom-right corner, inside the card but away
        // from the header.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 6, card->height() - 6));
        break;
    case Gesture::ClickHeaderTitle: clickOn(card->titleLabel()); break;
    case Gesture::ClickBody: {
        // Just below the header: the body's panel, whatever the viewer shows in it.
        const QPoint at(card->width() / 2, card->titleLabel()->parentWidget()->geometry().bottom() + 24);
        // childAt gives the deepest widget at that point, and the click goes to that widget in its
        // own coordinates.
        QWidget* body = card->childAt(at);
        ASSERT_NE(body, nullptr);
        QTest::mouseClick(body, Qt::LeftButton, {}, body->mapFrom(card, at));
        break;
    }
    // The point (5, 5) lies in the layer's margin, outside the card.
    case Gesture::ClickOutsideCorner: QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5)); break;
    case Gesture::ClickBesideCard:
        // The click lands on the backdrop 10 pixels left of the card, level with its centre.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(card->geometry().left() - 10, card->geometry().center().y()));
        break;
    case Gesture::CloseButton: card->closeButton()->click(); break;
    case Gesture::Escape: QTest::keyClick(card, Qt::Key_Escape); break;
    }
    deliverEvents();
    EXPECT_EQ(!route || !route->isActive(), d.closes);
    // Depth 1 is home alone, and depth 2 means the viewer is still on top.
    EXPECT_EQ(nav->depth(), d.closes ? 1 : 2);
    // The open result completes when, and only when, the viewer has closed.
    EXPECT_EQ(task.isReady(), d.closes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LightboxKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

const DismissCase kDismissals[] = {
    {"ClickOnCard", Gesture::ClickCard, false},         {"ClickOnTitle", Gesture::ClickHeaderTitle, false},
    {"ClickOnBody", Gesture::ClickBody, false},         {"ClickInCorner", Gesture::ClickOutsideCorner, true},
    {"ClickBesideCard", Gesture::ClickBesideCard, true}, {"CloseButton", Gesture::CloseButton, true},
    {"Escape", Gesture::Escape, true},
};

// Every kind is combined with every gesture, 3 × 7 cases named for example Image_Escape.
INSTANTIATE_TEST_SUITE_P(Rules, LightboxDismissTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kDismissals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------
// Saving a copy.

enum class SaveAnswer { Cancel, NewFile, ExistingFile, UnwritableFolder, NoDialog };
// written means the destination ends up byte for byte equal to the source. notice means the saved
// notice is shown, and shared means the file went to the share sheet instead.
struct SaveCase {
    const char* name;
    SaveAnswer answer;
    bool written;
    bool notice;
    bool shared;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class LightboxSaveTest : public LightboxTest, public ::testing::WithParamInterface<std::tuple<KindCase, SaveCase>> {};

// The dialog's answer is queued before the viewer opens. NoDialog removes the FileDialogs plugin
// altogether, which must lead to sharing.
TEST_P(LightboxSaveTest, SavesACopyOrFallsBackToSharing)
{
    const auto& [k, s] = GetParam();
    const QString file = makeFile(k);
    const QByteArray original = readAll(file);
    QString destination = path(QStringLiteral("saved-copy"));
    switch (s.answer) {
    case SaveAnswer::Cancel: engine.fileDialogs->answers.push_back(std::nullopt); break;
    case SaveAnswer::NewFile: engine.fileDialogs->answers.push_back(destination); break;
    case SaveAnswer::ExistingFile:
        // The existing 5000-byte file must be replaced whole by the copy.
        writeBytes(QStringLiteral("saved-copy"), QByteArray(5000, 'x'));
        engine.fileDialogs->answers.push_back(destination);
        break;
    case SaveAnswer::UnwritableFolder:
        // The copy's folder does not exist, so the copy fails, no notice is shown, and the viewer
        // falls back to sharing.
        destination = path(QStringLiteral("no-such-folder/saved-copy"));
        engine.fileDialogs->answers.push_back(destination);
        break;
    case SaveAnswer::NoDialog: engine.registry.unregisterPlugin<platform::FileDialogs>(); break;
    }
    MediaLightbox* card = open(k.kind, file);
    ASSERT_NE(card, nullptr);
    card->savePill()->click();

    const QString expectedNotice = QString::fromUtf8(k.savedPrefix) + destination;
    if (s.notice) {
        ASSERT_EVENTUALLY(Notices::currentText(home) == expectedNotice, 3000);
    }
    if (s.shared) {
        ASSERT_EVENTUALLY(!engine.shareSheet->shared.empty(), 3000);
    }
    // Let anything that would wrongly follow arrive.
    QTest::qWait(50);
    deliverEvents();
    EXPECT_EQ(readAll(destination) == original, s.written);
    EXPECT_EQ(Notices::currentText(home) == expectedNotice, s.notice);
    if (s.shared) {
        // Sharing hands over the source file's path, not the destination.
        EXPECT_EQ(engine.shareSheet->shared, std::vector<QStringList>{QStringList{file}});
    } else {
        EXPECT_TRUE(engine.shareSheet->shared.empty());
    }
    if (s.answer == SaveAnswer::UnwritableFolder) {
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
    // Saving never closes the viewer.
    EXPECT_TRUE(card->isShown());
}

const SaveCase kSaves[] = {
    {"Cancelled", SaveAnswer::Cancel, false, false, false},
    {"NewFile", SaveAnswer::NewFile, true, true, false},
    {"ReplacesExistingFile", SaveAnswer::ExistingFile, true, true, false},
    {"CopyFailsThenShares", SaveAnswer::UnwritableFolder, false, false, true},
    {"DialogMissingThenShares", SaveAnswer::NoDialog, false, false, true},
};

// Every kind is combined with every save answer, named for example Pdf_NewFile.
INSTANTIATE_TEST_SUITE_P(Flows, LightboxSaveTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kSaves)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class LightboxClosedWhileSavingTest : public LightboxTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(LightboxClosedWhileSavingTest, CopyIsWrittenButNothingIsShown)
{
    const KindCase& k = GetParam();
    // The held dialog replaces the default fake, so the answer can come after the viewer has
    // closed.
    auto dialogs = std::make_shared<HeldFileDialogs>();
    engine.registry.registerPlugin<platform::FileDialogs>(dialogs);
    const QString file = makeFile(k);
    MediaLightbox* card = open(k.kind, file);
    card->savePill()->click();
    deliverEvents();
    ASSERT_TRUE(dialogs->held);
    EXPECT_EQ(dialogs->titles, QStringList{QString::fromUtf8(k.saveTitle)});
    // The dialog's title depends on the kind, and its suggested name is the source's file name.
    EXPECT_EQ(dialogs->names, QStringList{QFileInfo(file).fileName()});

    // With its closing transition running, the closed viewer's widget lives on a while:
    // the copy must finish in that time and still show nothing. The transition is stretched
    // so that a loaded machine's slow copy still lands inside it.
    Navigator::setAnimationsEnabled(true);
    // Transitions run 40 times longer. The scope guard puts the scale back to 1 even when an
    // ASSERT leaves the test early.
    Navigator::setDurationScaleForTesting(40);
    const auto restoreScale = qScopeGuard([] { Navigator::setDurationScaleForTesting(1); });
    QPointer<MediaLightbox> closing(card);
    card->closeButton()->click();
    // The route is popped at once (depth 1) while the card's widget lives on for the length of the
    // transition.
    ASSERT_EQ(nav->depth(), 1);

    const QString destination = path(QStringLiteral("copy-after-close"));
    // Answering only now makes the copy run against an already closed viewer.
    dialogs->held(destination);
    ASSERT_EVENTUALLY(readAll(destination) == readAll(file), 3000);
    deliverEvents();
    EXPECT_TRUE(closing) << "the closing transition was over before the copy; the case is not shown";
    EXPECT_EQ(Notices::currentText(home), QString());
    EXPECT_TRUE(engine.shareSheet->shared.empty());
    // Ends the stretched transition, so that none is still running when the test ends.
    nav->finishTransitions();
}

// Once the viewer is closed, a dialog that goes away without answering must not fall back to
// sharing.
TEST_P(LightboxClosedWhileSavingTest, DialogFailingAfterCloseSharesNothing)
{
    const KindCase& k = GetParam();
    auto dialogs = std::make_shared<HeldFileDialogs>();
    engine.registry.registerPlugin<platform::FileDialogs>(dialogs);
    MediaLightbox* card = open(k.kind, makeFile(k));
    card->savePill()->click();
    deliverEvents();
    card->closeButton()->click();
    deliverEvents();
    // The dialog goes away without answering.
    dialogs->held = {};
    QTest::qWait(50);
    deliverEvents();
    EXPECT_TRUE(engine.shareSheet->shared.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LightboxClosedWhileSavingTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// applicationTakesIt sets whether the fake launcher accepts the file.
struct OpenAnswerCase {
    const char* name;
    bool applicationTakesIt;
};
void PrintTo(const OpenAnswerCase& c, std::ostream* os) { *os << c.name; }

class LightboxOpenTest : public LightboxTest,
                         public ::testing::WithParamInterface<std::tuple<KindCase, OpenAnswerCase>> {};

// Share hands over the file, and Open launches its file URL once. Only a refusal leaves the notice
// "Cannot open file: <name>", and the viewer stays open in both cases.
TEST_P(LightboxOpenTest, ShareAndOpenHandTheFileOverAndARefusalIsSaid)
{
    const auto& [k, a] = GetParam();
    engine.urlLauncher->canOpen = a.applicationTakesIt;
    const QString file = makeFile(k);
    MediaLightbox* card = open(k.kind, file);
    ASSERT_NE(card, nullptr);
    card->sharePill()->click();
    EXPECT_EQ(engine.shareSheet->shared, std::vector<QStringList>{QStringList{file}});
    card->openPill()->click();
    ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
    EXPECT_EQ(engine.urlLauncher->launched[0], QUrl::fromLocalFile(file));
    deliverEvents();
    const QString refusal = QStringLiteral("Cannot open file: ") + QFileInfo(file).fileName();
    EXPECT_EQ(Notices::currentText(home), a.applicationTakesIt ? QString() : refusal);
    EXPECT_TRUE(card->isShown());
}

INSTANTIATE_TEST_SUITE_P(Answers, LightboxOpenTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(OpenAnswerCase{"Opened", true},
                                                              OpenAnswerCase{"NoApplication", false})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The viewer's keys after a click on any of its buttons: the card keeps the keyboard
// focus, so Space does not press the button again and the arrows do not walk the focus
// to the close button (where the next Space would close the viewer).
class LightboxFocusTest : public LightboxTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // A key pressed on the keyboard: delivered by the window to whatever has the focus.
    void press(int key) { QTest::keyClick(window->windowHandle(), Qt::Key(key)); }
};

TEST_P(LightboxFocusTest, KeysWorkWhateverButtonWasClickedLast)
{
    const KindCase& k = GetParam();
    const QString file = makeFile(k);
    MediaLightbox* card = open(k.kind, file);
    ASSERT_NE(card, nullptr);
    // Only the video viewer loads and answers the arrows with seeks, so the video checks are
    // skipped for the other kinds.
    auto* video = qobject_cast<VideoPlayerScreen*>(card);
    if (video) {
        ASSERT_EVENTUALLY(!video->isLoading(), 2000);
    }
    EXPECT_EQ(window->focusWidget(), card);

    QList<QAbstractButton*> buttons;
    // All visible buttons except Close are collected, and there must be at least three, such as
    // the Open, Save and Share pills.
    for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
        if (b != card->closeButton() && isShownIn(b, card))
            buttons << b;
    ASSERT_GE(buttons.size(), 3);
    for (QAbstractButton* b : buttons) {
        SCOPED_TRACE((b->text().isEmpty() ? b->toolTip() : b->text()).toStdString());
        clickOn(b);
        deliverEvents();
        // The counts are taken after the click, so any repeat press by the keys would show up as
        // an increase.
        const auto dialogs = engine.fileDialogs->requests.size();
        const auto shares = engine.shareSheet->shared.size();
        const auto launches = engine.urlLauncher->launched.size();
        if (video) {
            // Starting at 3000 ms and playing, with an empty log, makes the expected calls exact.
            videoPlayer->current()->setPosition(3000);
            videoPlayer->current()->setPlaying(true);
            videoPlayer->state->calls.clear();
        }
        // Traced from 3000: Right seeks to 8000, Left back to 3000, then two Rights to 8000 and
        // 12000, and Space pauses. That is the list checked below.
        for (int key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space})
            press(key);
        deliverEvents();

        EXPECT_TRUE(card->isShown());
        EXPECT_EQ(nav->depth(), 2);
        EXPECT_EQ(window->focusWidget(), card);
        // Nothing was pressed again.
        EXPECT_EQ(engine.fileDialogs->requests.size(), dialogs);
        EXPECT_EQ(engine.shareSheet->shared.size(), shares);
        EXPECT_EQ(engine.urlLauncher->launched.size(), launches);
        if (video) {
            EXPECT_EQ(videoPlayer->state->calls, (QStringList{"seek:8000", "seek:3000", "seek:8000", "seek:12000", "pause"}));
        }
    }
    // A press on the backdrop that ends on the card closes nothing, and leaves the keys
    // with the card too.
    QWidget* layer = topRoute()->widget();
    // The press starts on the backdrop but the release lands on the card, which does not count as
    // a click outside.
    QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, card->geometry().center());
    deliverEvents();
    ASSERT_TRUE(card->isShown());
    if (video) {
        videoPlayer->current()->setPosition(3000);
        videoPlayer->state->calls.clear();
        // One Right from 3000 shows the keys still reach the card: it seeks to 8000.
        press(Qt::Key_Right);
        EXPECT_EQ(videoPlayer->state->calls, QStringList{"seek:8000"});
    }
    EXPECT_EQ(window->focusWidget(), card);

    // And Esc still closes.
    press(Qt::Key_Escape);
    deliverEvents();
    EXPECT_EQ(nav->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LightboxFocusTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------

TEST_F(LightboxTest, PdfBodyButtonsDoWhatThePillsDo)
{
    // The file starts with a PDF header, so the viewer has something to show.
    const QString file = writeBytes(QStringLiteral("report.final.pdf"), "%PDF-1.4 tiny");
    auto* card = qobject_cast<PDFViewerScreen*>(open(ViewerKind::Pdf, file));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("report.final.pdf"));
    EXPECT_EQ(card->openButton()->text(), QStringLiteral("Open in Preview"));
    EXPECT_EQ(card->saveAsButton()->text(), QStringLiteral("Save As…"));
    EXPECT_TRUE(showsText(card, QStringLiteral("Open this PDF document in macOS Preview or save a copy to your Mac.")));

    // The fixture's launcher refuses here, so the body's button and the pill each launch the file
    // once and each leave the refusal notice.
    card->openButton()->click();
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Cannot open file: report.final.pdf"));
    Notices::hideCurrent(home);
    card->openPill()->click();
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Cannot open file: report.final.pdf"));
    EXPECT_EQ(engine.urlLauncher->launched, (std::vector<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)}));

    const QString first = path(QStringLiteral("first.pdf"));
    const QString second = path(QStringLiteral("second.pdf"));
    // The two answers are used in order: the body's Save As gets first.pdf and the pill gets
    // second.pdf.
    engine.fileDialogs->answers = {first, second};
    card->saveAsButton()->click();
    ASSERT_EVENTUALLY(Notices::currentText(home) == QStringLiteral("Saved PDF to ") + first, 3000);
    card->savePill()->click();
    ASSERT_EVENTUALLY(Notices::currentText(home) == QStringLiteral("Saved PDF to ") + second, 3000);
    EXPECT_EQ(readAll(first), readAll(file));
    EXPECT_EQ(readAll(second), readAll(file));
    ASSERT_EQ(engine.fileDialogs->requests.size(), 2u);
    // Both ways ask with the same title and suggest the file's own name.
    for (const auto& r : engine.fileDialogs->requests) {
        EXPECT_EQ(r.title, QStringLiteral("Save PDF As"));
        EXPECT_EQ(r.suggestedName, QStringLiteral("report.final.pdf"));
    }
    EXPECT_TRUE(card->isShown());
}

// A path ending in a slash gives the fallback title in the header, but the body's name label stays
// empty.
TEST_F(LightboxTest, PdfNameHasNoFallbackInTheBody)
{
    auto* card = qobject_cast<PDFViewerScreen*>(open(ViewerKind::Pdf, path(QStringLiteral("docs/"))));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("PDF Document"));
    EXPECT_EQ(card->nameLabel()->text(), QString());
}

// The player is playing once loading ends. The Open pill pauses it, so its last call is "pause",
// and then launches the file once.
TEST_F(LightboxTest, QuickTimePillPausesThePlayerFirst)
{
    const QString file = writeBytes(QStringLiteral("clip.mp4"), "not really a video");
    auto* card = qobject_cast<VideoPlayerScreen*>(open(ViewerKind::Video, file));
    ASSERT_NE(card, nullptr);
    ASSERT_EVENTUALLY(!card->isLoading(), 2000);
    ASSERT_TRUE(videoPlayer->current()->isPlaying());
    card->openPill()->click();
    EXPECT_FALSE(videoPlayer->current()->isPlaying());
    EXPECT_EQ(videoPlayer->state->calls.last(), QStringLiteral("pause"));
    EXPECT_EQ(engine.urlLauncher->launched, std::vector<QUrl>{QUrl::fromLocalFile(file)});
}

// A viewer opened from the media library lies over the library's dialog and closes alone.
struct OverLibraryCase {
    const char* name;
    bool escape;
};
void PrintTo(const OverLibraryCase& c, std::ostream* os) { *os << c.name; }

class LightboxOverLibraryTest : public LightboxTest, public ::testing::WithParamInterface<OverLibraryCase> {};

// Opening a tile from the library stacks three routes: home, library and viewer. Escape, or a
// click at (5, 5) on the viewer's layer, pops the viewer alone and leaves the library on top and
// active.
TEST_P(LightboxOverLibraryTest, ClosesOnlyTheViewer)
{
    const QString folder = files.path();
    writePng(QStringLiteral("IMG-1.png"), QSize(64, 48));
    Route* library = MediaLibraryScreen::show(home, {QStringLiteral("IMG-1.png")}, folder);
    deliverEvents();
    ASSERT_NE(library, nullptr);
    auto* screen = qobject_cast<MediaLibraryScreen*>(library->content());
    // findChild takes the one photo tile that this single-image library holds.
    QWidget* tile = screen->findChild<QWidget*>(QStringLiteral("photoTile"));
    ASSERT_NE(tile, nullptr);
    clickOn(tile);
    deliverEvents();
    auto* viewer = topContent<FullScreenImageView>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->filePath(), folder + QStringLiteral("/IMG-1.png"));
    ASSERT_EQ(nav->depth(), 3);

    if (GetParam().escape)
        QTest::keyClick(viewer, Qt::Key_Escape);
    else
        QTest::mouseClick(topRoute()->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    deliverEvents();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(topRoute(), library);
    EXPECT_TRUE(library->isActive());
}

// The two ways of closing are named Escape and ClickOutside.
INSTANTIATE_TEST_SUITE_P(Ways, LightboxOverLibraryTest,
                         ::testing::Values(OverLibraryCase{"Escape", true}, OverLibraryCase{"ClickOutside", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
