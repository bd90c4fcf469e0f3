// The sign-in screen against a real identity service on 127.0.0.1: validation, the Enter
// key and the fields' submit actions, failures, the mode switch, Google and guest entry.

#include "screens/sign_in/macos_landing_screen.h"

#include "framework/navigator.h"
#include "screens/home/macos_home.h"
#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/host_window.h"
#include "support/http_test_server.h"
#include "support/widget_probe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

const QString kInvalid = QStringLiteral("Invalid email or password. Please try again.");
const QString kSignInPath = QStringLiteral("/v1/accounts:signInWithPassword");
const QString kSignUpPath = QStringLiteral("/v1/accounts:signUp");

class LandingScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_IDENTITY_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_IDENTITY_API_KEY", "AIzaTestKey_0123456789-abcdefghijklmnop");
        Navigator::setAnimationsEnabled(false);
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
        failWith(400, "INVALID_PASSWORD");
    }
    void TearDown() override
    {
        window.reset();
        deliverEvents();
        waitForOutcome(AuthService::signOut());
        Navigator::setAnimationsEnabled(true);
        qunsetenv("DOVRIN_IDENTITY_BASE_URL");
        qunsetenv("DOVRIN_IDENTITY_API_KEY");
    }

    void show(bool initialIsSignUp = false)
    {
        nav = makeNavigatorWindow(window, QSize(1100, 760));
        screen = new MacOSLandingScreen(initialIsSignUp);
        nav->push(std::unique_ptr<QWidget>(screen), RouteTransition::none());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void answer(const QString& path, HttpTestResponse response)
    {
        server.on(path, [response](const RecordedRequest&) { return response; });
    }
    void failWith(int status, const char* code, int delayMs = 0)
    {
        HttpTestResponse r =
            HttpTestResponse::json(status, QByteArray(R"({"error":{"code":400,"message":")") + code + "\"}}");
        r.delayMs = delayMs;
        answer(kSignInPath, r);
        answer(kSignUpPath, r);
    }
    void succeed()
    {
        const auto ok = HttpTestResponse::json(
            200, R"({"localId":"u1","email":"ann@example.com","displayName":"Ann","idToken":"tok"})");
        answer(kSignInPath, ok);
        answer(kSignUpPath, ok);
    }

    QLineEdit* email() const { return screen->findChild<QLineEdit*>(QStringLiteral("emailField")); }
    QLineEdit* password() const { return screen->findChild<QLineEdit*>(QStringLiteral("passwordField")); }
    QPushButton* submit() const { return screen->findChild<QPushButton*>(QStringLiteral("submitButton")); }
    QPushButton* modeButton() const { return screen->findChild<QPushButton*>(QStringLiteral("modeButton")); }
    QPushButton* google() const { return screen->findChild<QPushButton*>(QStringLiteral("googleButton")); }
    QAbstractButton* guest() const { return screen->findChild<QAbstractButton*>(QStringLiteral("guestTile")); }

    // A shown label's text, "" when hidden.
    QString shownText(const char* name) const
    {
        auto* l = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return l && isShownIn(l, screen) ? l->text() : QString();
    }

    void fill(const QString& e, const QString& p)
    {
        email()->setText(e);
        password()->setText(p);
    }

    int authRequests() const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path.startsWith("/v1/accounts:");
        return n;
    }

    bool homeIsShown() const
    {
        return nav->depth() == 1 && qobject_cast<MacOSHome*>(nav->currentRoute()->content()) != nullptr;
    }

    TestEngine engine;
    HttpTestServer server;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QPointer<MacOSLandingScreen> screen;
};

// --- validation --------------------------------------------------------------------------

struct ValidationCase {
    const char* name;
    const char* email;
    const char* password;
    const char* emailError;     // "" when valid
    const char* passwordError;  // "" when valid
};

// Test names, not bytes, in the listings.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class Validation : public LandingScreenTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(Validation, RunsOnSubmitAndSendsOnlyValidForms)
{
    const ValidationCase& c = GetParam();
    show();
    fill(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
    EXPECT_EQ(shownText("emailError"), QString()) << "nothing is checked before a submission";
    clickOn(submit());

    EXPECT_EQ(shownText("emailError"), QString::fromUtf8(c.emailError));
    EXPECT_EQ(shownText("passwordError"), QString::fromUtf8(c.passwordError));
    const bool valid = !*c.emailError && !*c.passwordError;
    EXPECT_EQ(screen->isLoading(), valid);
    if (valid) {
        ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    }
    EXPECT_EQ(authRequests(), valid ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(
        ValidationCase{"EmptyEmail", "", "secret1", "Email is required", ""},
        ValidationCase{"BlankEmail", " \t ", "secret1", "Email is required", ""},
        ValidationCase{"NoAtSign", "ann.example.com", "secret1", "Please enter a valid email", ""},
        ValidationCase{"AnyAtSignPasses", "@", "secret1", "", ""},
        ValidationCase{"FiveCharacterPassword", "ann@example.com", "abcde", "",
                       "Password must be at least 6 characters"},
        ValidationCase{"SixBlanksPass", "ann@example.com", "      ", "", ""},
        ValidationCase{"BothWrong", "", "", "Email is required", "Password must be at least 6 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Enter and the fields' submit actions ---------------------------------------------------

struct EnterCase {
    const char* name;
    bool inEmailField;
    const char* password;
    Qt::Key key;
    bool focusMovesToPassword;
    int requests;
};

// Test names, not bytes, in the listings.
void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class EnterKey : public LandingScreenTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKey, MovesOnOrSubmits)
{
    const EnterCase& c = GetParam();
    show();
    fill(QStringLiteral("ann@example.com"), QString::fromUtf8(c.password));
    QLineEdit* field = c.inEmailField ? email() : password();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    QTest::keyClick(field, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    spinUntil([&] { return !screen->isLoading(); });

    EXPECT_EQ(password()->hasFocus(), c.focusMovesToPassword || !c.inEmailField);
    EXPECT_EQ(authRequests(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterKey,
    ::testing::Values(EnterCase{"EmailWithEmptyPasswordMovesOn", true, "", Qt::Key_Return, true, 0},
                      EnterCase{"EmailWithBlankPasswordMovesOn", true, "   ", Qt::Key_Return, true, 0},
                      EnterCase{"EmailWithPasswordSubmits", true, "secret1", Qt::Key_Return, false, 1},
                      EnterCase{"KeypadEnterSubmitsToo", true, "secret1", Qt::Key_Enter, false, 1},
                      EnterCase{"PasswordSubmits", false, "secret1", Qt::Key_Return, false, 1},
                      EnterCase{"PasswordTooShortIsOnlyValidated", false, "abc", Qt::Key_Return, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LandingScreenTest, WhileARequestRunsNothingStartsASecondOne)
{
    failWith(400, "INVALID_PASSWORD", /*delayMs=*/300);
    show();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    password()->setFocus();
    QTest::keyClick(password(), Qt::Key_Return);
    ASSERT_TRUE(screen->isLoading());
    EXPECT_FALSE(submit()->isEnabled());
    EXPECT_FALSE(google()->isEnabled());
    EXPECT_TRUE(modeButton()->isEnabled()) << "the mode switch is not guarded";

    QTest::keyClick(password(), Qt::Key_Return);
    clickOn(submit());
    clickOn(guest());
    Q_EMIT password()->returnPressed();
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(authRequests(), 1);
    EXPECT_FALSE(engine.preferences->values.contains(QString::fromLatin1(AuthService::guestModeKey)))
        << "the guest tile did not react";
}

// --- failures ----------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    bool signUp;
    int status;
    const char* code;
    const char* shown;
};

// Test names, not bytes, in the listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failure : public LandingScreenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ShowsTheServicesTextAndKeepsTheFields)
{
    const FailureCase& c = GetParam();
    failWith(c.status, c.code);
    show(c.signUp);
    fill(QStringLiteral(" ann@example.com "), QStringLiteral("secret1"));
    clickOn(submit());
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));

    EXPECT_EQ(shownText("errorText"), QString::fromUtf8(c.shown));
    EXPECT_EQ(email()->text(), QStringLiteral(" ann@example.com "));
    EXPECT_EQ(password()->text(), QStringLiteral("secret1"));
    EXPECT_TRUE(submit()->isEnabled());
    EXPECT_TRUE(guest()->isEnabled());
    EXPECT_EQ(submit()->text(), c.signUp ? QStringLiteral("Sign Up with Email") : QStringLiteral("Sign In with Email"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(QString::fromUtf8(server.requests()[0].path), c.signUp ? kSignUpPath : kSignInPath);
    EXPECT_TRUE(homeIsShown() == false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(FailureCase{"WrongPassword", false, 400, "INVALID_PASSWORD", "Invalid email or password. Please try again."},
                      FailureCase{"TakenAddress", true, 400, "EMAIL_EXISTS",
                                  "An account with this email address already exists."},
                      FailureCase{"UnlistedCode", false, 400, "QUOTA_EXCEEDED", "quota exceeded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LandingScreenTest, ARefusedConnectionShowsTheClientsText)
{
    qputenv("DOVRIN_IDENTITY_BASE_URL",
            QByteArray("http://127.0.0.1:") + QByteArray::number(HttpTestServer::closedPort()));
    show();
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    clickOn(submit());
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    const QString text = shownText("errorText");
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("Exception: ")));
}

TEST(LandingScreenText, OnlyTheFirstExceptionPrefixIsRemoved)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Exception: Invalid email"), QStringLiteral("Invalid email")},
        {QStringLiteral("Exception: Exception: twice"), QStringLiteral("Exception: twice")},
        {QStringLiteral("Failed. Exception: late"), QStringLiteral("Failed. late")},
        {QStringLiteral("exception: lower case stays"), QStringLiteral("exception: lower case stays")},
        {QStringLiteral("Plain"), QStringLiteral("Plain")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MacOSLandingScreen::withoutExceptionPrefix(in), out) << in.toStdString();
}

TEST_F(LandingScreenTest, SwitchingModesClearsTheErrorButKeepsTheTexts)
{
    show();
    EXPECT_TRUE(showsText(screen, QStringLiteral("Welcome Back")));
    EXPECT_TRUE(showsText(screen, QStringLiteral("Sign in to access your offline workspace.")));
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    clickOn(submit());
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(shownText("errorText"), kInvalid);

    clickOn(modeButton());
    EXPECT_EQ(shownText("errorText"), QString());
    EXPECT_TRUE(showsText(screen, QStringLiteral("Create Account")));
    EXPECT_FALSE(showsText(screen, QStringLiteral("Sign in to access your offline workspace.")));
    EXPECT_EQ(modeButton()->text(), QStringLiteral("Sign In instead"));
    EXPECT_EQ(submit()->text(), QStringLiteral("Sign Up with Email"));
    EXPECT_EQ(email()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(password()->text(), QStringLiteral("secret1"));

    clickOn(modeButton());
    EXPECT_TRUE(showsText(screen, QStringLiteral("Welcome Back")));
    EXPECT_EQ(modeButton()->text(), QStringLiteral("Create account"));
}

TEST_F(LandingScreenTest, OpeningInSignUpModeShowsItAtOnce)
{
    show(/*initialIsSignUp=*/true);
    EXPECT_TRUE(screen->initialIsSignUp());
    EXPECT_TRUE(showsText(screen, QStringLiteral("Create Account")));
    EXPECT_EQ(submit()->text(), QStringLiteral("Sign Up with Email"));
}

TEST_F(LandingScreenTest, GoogleOnlyExplainsAndSendsNothing)
{
    show();
    clickOn(google());
    EXPECT_EQ(shownText("errorText"),
              QStringLiteral("To sign in with Google on macOS desktop, please configure OAuth credentials in Firebase "
                             "Console, or sign in using Email & Password or Continue as Guest."));
    EXPECT_FALSE(screen->isLoading());
    deliverEvents();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(engine.preferences->values.isEmpty());
}

TEST_F(LandingScreenTest, TheEyeShowsAndHidesThePassword)
{
    show();
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    QAction* eye = password()->findChild<QAction*>(QStringLiteral("eyeAction"));
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    EXPECT_EQ(password()->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
}

// --- the ways in -------------------------------------------------------------------------

struct SuccessCase {
    const char* name;
    bool signUp;
};

// Test names, not bytes, in the listings.
void PrintTo(const SuccessCase& c, std::ostream* os) { *os << c.name; }

class WayIn : public LandingScreenTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(WayIn, FadesTheHomeWindowInInItsPlace)
{
    succeed();
    show(GetParam().signUp);
    fill(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    clickOn(submit());
    ASSERT_TRUE(spinUntil([&] { return homeIsShown(); }));
    const RouteTransition t = nav->currentRoute()->transition();
    EXPECT_EQ(t.kind, RouteTransition::Kind::Fade);
    EXPECT_EQ(t.durationMs, 260);
    EXPECT_EQ(t.curve.type(), QEasingCurve::Linear);
    ASSERT_TRUE(AuthService::currentUser().has_value());
    EXPECT_EQ(AuthService::currentUser()->uid, QStringLiteral("u1"));
    deliverEvents();
    EXPECT_TRUE(screen.isNull()) << "the sign-in screen is gone";
}

INSTANTIATE_TEST_SUITE_P(Modes, WayIn, ::testing::Values(SuccessCase{"SignIn", false}, SuccessCase{"SignUp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LandingScreenTest, GuestEntryStoresTheChoiceAndOpensTheHomeWindow)
{
    show();
    clickOn(guest());
    ASSERT_TRUE(spinUntil([&] { return homeIsShown(); }));
    EXPECT_EQ(engine.preferences->values.value(QString::fromLatin1(AuthService::guestModeKey)), QVariant(true));
    EXPECT_FALSE(AuthService::currentUser().has_value());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(nav->currentRoute()->transition().durationMs, 260);
}

// --- the card's place ---------------------------------------------------------------------

enum class Message { googleExplanation, fieldMessages, failedSignIn };

struct MessageCase {
    const char* name;
    Message message;
};

// Test names, not bytes, in the listings.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class CardPlace : public LandingScreenTest, public ::testing::WithParamInterface<MessageCase> {
protected:
    // Where a control stands in the window once the layout has settled: its top right
    // corner (x, y), which a right-aligned button keeps whatever its text.
    std::pair<int, int> placeOf(QWidget* w) const
    {
        for (int i = 0; i < 5; ++i)
            deliverEvents();
        const QPoint at = w->mapTo(window.get(), QPoint(w->width(), 0));
        return {at.x(), at.y()};
    }
};

TEST_P(CardPlace, AMessageGrowsTheCardDownwardsAndNothingAboveItMoves)
{
    const MessageCase& c = GetParam();
    show();
    QWidget* card = screen->findChild<QWidget*>(QStringLiteral("landingCard"));
    ASSERT_NE(card, nullptr);
    const auto modeAt = placeOf(modeButton());
    const auto googleAt = placeOf(google());
    const int cardBottom = card->geometry().bottom();
    // It starts in the middle of the page.
    const int above = card->mapTo(screen, QPoint(0, 0)).y();
    const int below = screen->height() - above - card->height();
    EXPECT_GT(above, 0);
    EXPECT_LE(std::abs(above - below), 2) << above << " above the card, " << below << " below";

    switch (c.message) {
    case Message::googleExplanation:
        clickOn(google());
        break;
    case Message::fieldMessages:
        clickOn(submit());
        break;
    case Message::failedSignIn:
        fill(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
        clickOn(submit());
        ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
        break;
    }
    ASSERT_TRUE(!shownText("errorText").isEmpty() || !shownText("emailError").isEmpty()) << "no message shown";
    EXPECT_EQ(placeOf(modeButton()), modeAt);
    EXPECT_EQ(placeOf(google()), googleAt);
    EXPECT_GT(card->geometry().bottom(), cardBottom) << "the card grew downwards";

    // The mode switch under the pointer clears the error and stays under it.
    clickOn(modeButton());
    EXPECT_EQ(modeButton()->text(), QStringLiteral("Sign In instead"));
    EXPECT_EQ(placeOf(modeButton()), modeAt);
}

INSTANTIATE_TEST_SUITE_P(Messages, CardPlace,
                         ::testing::Values(MessageCase{"GoogleExplanation", Message::googleExplanation},
                                           MessageCase{"FieldMessages", Message::fieldMessages},
                                           MessageCase{"FailedSignIn", Message::failedSignIn}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the painted mark --------------------------------------------------------------------

TEST_F(LandingScreenTest, GoogleMarkHasItsColoursWhereTheyBelong)
{
    show();
    const QImage mark = google()->icon().pixmap(QSize(180, 180)).toImage();
    ASSERT_EQ(mark.width(), 180);
    // Points on a ring at 0.4 of the size from the centre, at the angle (clockwise from
    // the positive x axis) in the middle of each wedge, plus the white core and the bar.
    auto at = [&](double angle, double radius) {
        const double r = radius * 180;
        return mark.pixelColor(int(90 + r * std::cos(angle)), int(90 + r * std::sin(angle))).rgb() & 0xFFFFFF;
    };
    struct Probe {
        const char* what;
        double angle, radius;
        QRgb colour;
    };
    for (const Probe& p : {Probe{"blue below the bar", 0.4, 0.4, 0x4285F4}, Probe{"green at the bottom", 1.55, 0.4, 0x34A853},
                           Probe{"yellow at the left", 2.95, 0.4, 0xFBBC05}, Probe{"red at the top", 4.35, 0.4, 0xEA4335},
                           Probe{"white core", 3.14, 0.15, 0xFFFFFF}, Probe{"bar inside the core", 0.0, 0.2, 0x4285F4}})
        EXPECT_EQ(at(p.angle, p.radius), p.colour) << p.what;
    // Above the notch on the right the ring is open: nothing is painted there.
    EXPECT_EQ(mark.pixelColor(int(180 * 0.9), int(180 * 0.3)).alpha(), 0);
}

TEST_F(LandingScreenTest, GoogleMarkStandsApartFromItsLabel)
{
    show();
    deliverEvents();
    const QImage button = google()->grab().toImage();
    // The mark is the only colour on the white button; the label is dark grey.
    int markRight = -1, labelLeft = button.width();
    for (int y = 0; y < button.height(); ++y) {
        for (int x = 0; x < button.width(); ++x) {
            const QColor px = button.pixelColor(x, y);
            if (px.hsvSaturation() > 120 && px.value() > 120)
                markRight = std::max(markRight, x);
            else if (px.value() < 110)
                labelLeft = std::min(labelLeft, x);
        }
    }
    ASSERT_GE(markRight, 0) << "no mark on the button";
    ASSERT_LT(labelLeft, button.width()) << "no label on the button";
    EXPECT_GE(labelLeft - markRight - 1, 8) << "between the mark and \"Continue\"";
}

} // namespace
