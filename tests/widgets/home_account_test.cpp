// The home window's account side: the greeting rule, the account dialog, the sign-out
// confirmation and the way back to the sign-in screen, over the real account state in the
// test engine's preferences.

#include "home_test_support.h"

#include "screens/home/macos_account.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/host_window.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"
#include "ui_kit/labels.h"

#include <QLabel>

#include <optional>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// --- the greeting rule -------------------------------------------------------------------

struct GreetingCase {
    // Optional inputs to the greeting rule and the exact greeting and address line each case must
    // produce.
    const char* name;
    std::optional<QString> displayName;
    std::optional<QString> email;
    QString greeting;
    QString address;
};

void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }

class GreetingRule : public ::testing::TestWithParam<GreetingCase> {};

// Both functions are checked on their own, without any window.
TEST_P(GreetingRule, NamesTheAccountByDisplayNameOrAddress)
{
    const GreetingCase& c = GetParam();
    EXPECT_EQ(home::accountGreeting(c.displayName, c.email), c.greeting);
    EXPECT_EQ(home::accountAddress(c.email), c.address);
}

// An absent display name or address.
const std::optional<QString> kNone;

// Address names split on dots, underscores and hyphens, empty pieces drop out, and only each
// piece's first letter is raised. For example, ".ann..lee_" gives "Ann Lee" and "mcDonald" gives
// "McDonald". A non-blank display name wins as typed, only trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, GreetingRule,
    ::testing::Values(
        GreetingCase{"DotsBecomeWords", kNone, QStringLiteral("john.doe@example.com"),
                     QStringLiteral("Hello, John Doe!"), QStringLiteral("john.doe@example.com")},
        GreetingCase{"UnderscoresAndHyphensToo", kNone, QStringLiteral("mary_ann-lee@example.com"),
                     QStringLiteral("Hello, Mary Ann Lee!"), QStringLiteral("mary_ann-lee@example.com")},
        GreetingCase{"UpperCaseStaysAsItIs", kNone, QStringLiteral("JOHN@example.com"), QStringLiteral("Hello, JOHN!"),
                     QStringLiteral("JOHN@example.com")},
        GreetingCase{"OnlyTheFirstLetterIsRaised", kNone, QStringLiteral("mcDonald@example.com"),
                     QStringLiteral("Hello, McDonald!"), QStringLiteral("mcDonald@example.com")},
        GreetingCase{"EmptyPiecesAreDropped", kNone, QStringLiteral(".ann..lee_@example.com"),
                     QStringLiteral("Hello, Ann Lee!"), QStringLiteral(".ann..lee_@example.com")},
        GreetingCase{"AnAddressWithoutAtGreetsThere", kNone, QStringLiteral("johndoe"), QStringLiteral("Hello, There!"),
                     QStringLiteral("johndoe")},
        GreetingCase{"NothingBeforeTheAtLeavesThereAsItIs", kNone, QStringLiteral("@example.com"),
                     QStringLiteral("Hello, there!"), QStringLiteral("@example.com")},
        GreetingCase{"NoAccountAtAll", kNone, kNone, QStringLiteral("Hello, There!"), QStringLiteral("Unknown Email")},
        GreetingCase{"TheAddressIsTrimmedFirst", kNone, QStringLiteral(" \tjane.doe@example.com \u00A0"),
                     QStringLiteral("Hello, Jane Doe!"), QStringLiteral("jane.doe@example.com")},
        GreetingCase{"ADisplayNameIsTrimmedNotRecapitalised", QStringLiteral("  ann lee\n"),
                     QStringLiteral("x.y@example.com"), QStringLiteral("Hello, ann lee!"),
                     QStringLiteral("x.y@example.com")},
        GreetingCase{"ABlankDisplayNameFallsBackToTheAddress", QStringLiteral("   "), QStringLiteral("bob@example.com"),
                     QStringLiteral("Hello, Bob!"), QStringLiteral("bob@example.com")},
        GreetingCase{"AccentedLettersAreRaisedToo", kNone, QStringLiteral("\u00E9lise.\u00F6z@example.com"),
                     QStringLiteral("Hello, \u00C9lise \u00D6z!"), QStringLiteral("\u00E9lise.\u00F6z@example.com")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the account panel in the window -----------------------------------------------------

enum class Stored { signedIn, guest, unreadableSession };

const QString kSessionKey = QString::fromLatin1(AuthService::sessionKey);
const QString kGuestKey = QString::fromLatin1(AuthService::guestModeKey);

// store() writes one account state into preferences and runs initialize() so the auth service
// reads it before the window opens.
class HomeAccountTest : public SignedOutHomeFixture {
protected:
    void store(Stored s)
    {
        auto& v = engine.preferences->values;
        if (s == Stored::signedIn)
            v[kSessionKey] = QStringLiteral(R"({"uid":"u1","email":"john.doe@example.com","displayName":null})");
        if (s == Stored::guest)
            v[kGuestKey] = true;
        // Malformed JSON. initialize() still succeeds, but no current user results, so the dialogs
        // fall back to generic words.
        if (s == Stored::unreadableSession)
            v[kSessionKey] = QStringLiteral("{not json");
        ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    }

    void openHomeAs(Stored s)
    {
        store(s);
        openHome();
        // Waits until the window has read the account state, so that the row and buttons match it.
        ASSERT_EVENTUALLY(home->isGuest() == (s == Stored::guest), 3000);
        deliverEvents();
    }

    Route* top() const { return nav->currentRoute(); }
    QString topName() const { return top() ? top()->name() : QString(); }
    int dialogs() const { return dialogCount(nav); }

    QString dialogText(const char* name) const
    {
        // Returns "<missing>" when the label is absent, so a comparison fails with text instead of
        // a null dereference.
        auto* label = top()->content()->findChild<ui_kit::ElidedLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }

    void clickInDialog(const char* name)
    {
        // Ensures the click goes into a dialog and never into the home underneath by mistake.
        ASSERT_TRUE(top() && top()->isDialog());
        auto* button = top()->content()->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        deliverEvents();
    }

    void openAccountDialog()
    {
        click(QStringLiteral("accountRow"));
        ASSERT_EVENTUALLY(topName() == QLatin1String("accountDetailsDialog"), 3000);
    }

    void openConfirmation()
    {
        click(QStringLiteral("signOutButton"));
        ASSERT_EVENTUALLY(topName() == QLatin1String("signOutConfirmation"), 3000);
    }

    // Escape where the user's keyboard focus is, or a click on the barrier beside the card.
    void escape()
    {
        QWidget* focus = QApplication::focusWidget();
        // With no focused widget, the key goes to the route's own widget.
        QTest::keyClick(focus ? focus : top()->widget(), Qt::Key_Escape);
    }
    void clickBeside()
    {
        QWidget* barrier = top()->widget();
        // Near the barrier's top-left corner, outside the width-capped card, so the click lands on
        // the barrier and not the card.
        QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }

    MacOSLandingScreen* landing() const
    {
        return top() ? qobject_cast<MacOSLandingScreen*>(top()->content()) : nullptr;
    }

    // The whole stored account state is gone: the next start shows the sign-in screen.
    void expectSignedOut()
    {
        // The guest flag is written as false, not removed. hasActiveSession must also say no, so
        // the next start shows the sign-in screen.
        EXPECT_FALSE(AuthService::currentUser().has_value());
        EXPECT_FALSE(engine.preferences->values.contains(kSessionKey));
        EXPECT_EQ(engine.preferences->values.value(kGuestKey), QVariant(false));
        EXPECT_FALSE(*waitForOutcome(AuthService::hasActiveSession()).value);
    }

    void expectStillSignedIn()
    {
        ASSERT_TRUE(AuthService::currentUser().has_value());
        EXPECT_EQ(AuthService::currentUser()->email, QStringLiteral("john.doe@example.com"));
        EXPECT_TRUE(engine.preferences->values.contains(kSessionKey));
        // The home is still on top and still alive, with no dialog left over.
        EXPECT_EQ(topName(), QStringLiteral("home"));
        EXPECT_EQ(dialogs(), 0);
        EXPECT_FALSE(home.isNull());
    }

    // The new page fades in linearly over 220 ms in the home's place, which then goes.
    void expectLandingInPlaceOfHome()
    {
        ASSERT_EVENTUALLY(landing() != nullptr, 3000);
        EXPECT_FALSE(landing()->initialIsSignUp());
        EXPECT_FALSE(landing()->isSignUp());
        const RouteTransition& t = top()->transition();
        EXPECT_EQ(t.kind, RouteTransition::Kind::Fade);
        EXPECT_EQ(t.durationMs, 220);
        EXPECT_EQ(t.curve.type(), QEasingCurve::Linear);
        // A depth of 1 means the landing page replaced the home instead of being pushed over it.
        EXPECT_EQ(nav->depth(), 1);
        EXPECT_EQ(dialogs(), 0);
        EXPECT_TRUE(spinUntil([&] { return home.isNull(); })) << "the home window ends";
    }
};

// Both account dialogs share this framing: a dismissible black barrier at 0.38 alpha with blur 10
// and a 200 ms fade, and content capped at maxWidth. The 0.003 tolerance covers 8-bit alpha, since
// 0.38 × 255 rounds to 97 and 97/255 ≈ 0.3804.
void expectAccountFraming(const Route* route, const char* label, int maxWidth)
{
    ASSERT_TRUE(route && route->isDialog());
    const DialogOptions& o = route->dialogOptions();
    EXPECT_EQ(o.barrierLabel, QString::fromLatin1(label));
    EXPECT_TRUE(o.barrierDismissible);
    EXPECT_EQ(o.barrierColor.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(o.barrierColor.alphaF(), 0.38, 0.003);
    EXPECT_EQ(o.blurSigma, 10);
    EXPECT_EQ(o.transition.kind, RouteTransition::Kind::Fade);
    EXPECT_EQ(o.transition.durationMs, 200);
    EXPECT_EQ(o.maxSize.width(), maxWidth);
    EXPECT_LE(route->content()->width(), maxWidth);
    EXPECT_GT(route->content()->width(), 0);
}

TEST_F(HomeAccountTest, TheSignedInRowOpensTheAccountDialogWithGreetingAndAddress)
{
    openHomeAs(Stored::signedIn);
    auto* row = shown<QAbstractButton>(QStringLiteral("accountRow"));
    ASSERT_NE(row, nullptr);
    // The row's accessible name is the stored address.
    EXPECT_EQ(row->accessibleName(), QStringLiteral("john.doe@example.com"));

    openAccountDialog();
    expectAccountFraming(top(), "Account Details", 440);
    EXPECT_EQ(dialogText("accountGreeting"), QStringLiteral("Hello, John Doe!"));
    EXPECT_EQ(dialogText("accountAddress"), QStringLiteral("john.doe@example.com"));
    EXPECT_NE(shownButton(top()->content(), QStringLiteral("Sign Out")), nullptr);
    EXPECT_NE(shownButton(top()->content(), QStringLiteral("Close")), nullptr);
}

enum class Leave { closeIcon, closeButton, escape, clickBeside };

class AccountDialogLeaving : public HomeAccountTest, public ::testing::WithParamInterface<Leave> {};

// All four ways close the dialog directly. No confirmation appears, and the account and the home
// stay as they were.
TEST_P(AccountDialogLeaving, ClosesWithoutAConfirmationAndKeepsTheAccount)
{
    openHomeAs(Stored::signedIn);
    openAccountDialog();
    switch (GetParam()) {
    case Leave::closeIcon:
        clickInDialog("accountDialogCloseIcon");
        break;
    case Leave::closeButton:
        clickInDialog("accountDialogClose");
        break;
    case Leave::escape:
        escape();
        break;
    case Leave::clickBeside:
        clickBeside();
        break;
    }
    ASSERT_EVENTUALLY(dialogs() == 0, 3000);
    deliverEvents();
    expectStillSignedIn();
}

INSTANTIATE_TEST_SUITE_P(Ways, AccountDialogLeaving,
                         ::testing::Values(Leave::closeIcon, Leave::closeButton, Leave::escape, Leave::clickBeside));

TEST_F(HomeAccountTest, SignOutInTheAccountDialogClosesItFirstThenAsks)
{
    openHomeAs(Stored::signedIn);
    openAccountDialog();
    clickInDialog("accountDialogSignOut");
    ASSERT_EVENTUALLY(topName() == QLatin1String("signOutConfirmation"), 3000);
    // Only one dialog is open, so the account dialog closed before the confirmation was pushed.
    EXPECT_EQ(dialogs(), 1) << "the account dialog is gone before the confirmation opens";
    expectAccountFraming(top(), "Sign Out Confirmation", 420);
    EXPECT_TRUE(showsText(top()->content(), QStringLiteral("Sign Out of Dovrin?")));
    EXPECT_TRUE(showsText(top()->content(),
                          QStringLiteral("You are currently signed in as john.doe@example.com. Signing out will return "
                                         "you to the sign-in screen.")));
    EXPECT_NE(shownButton(top()->content(), QStringLiteral("Cancel")), nullptr);
    EXPECT_TRUE(AuthService::currentUser().has_value()) << "nothing happens before the answer";
}

enum class Refuse { cancel, escape, clickBeside };

class SignOutRefusal : public HomeAccountTest, public ::testing::WithParamInterface<Refuse> {};

TEST_P(SignOutRefusal, KeepsTheUserSignedInAndTheWindowAsItWas)
{
    openHomeAs(Stored::signedIn);
    openConfirmation();
    switch (GetParam()) {
    case Refuse::cancel:
        clickInDialog("cancelSignOutButton");
        break;
    case Refuse::escape:
        escape();
        break;
    case Refuse::clickBeside:
        clickBeside();
        break;
    }
    ASSERT_EVENTUALLY(dialogs() == 0, 3000);
    deliverEvents();
    expectStillSignedIn();
    EXPECT_EQ(nav->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, SignOutRefusal, ::testing::Values(Refuse::cancel, Refuse::escape, Refuse::clickBeside));

TEST_F(HomeAccountTest, AConfirmedSignOutForgetsTheAccountAndFadesInTheSignInScreen)
{
    openHomeAs(Stored::signedIn);
    openConfirmation();
    // Confirming is the only path here that clears the stored account and replaces the home.
    clickInDialog("confirmSignOutButton");
    expectLandingInPlaceOfHome();
    expectSignedOut();
}

TEST_F(HomeAccountTest, TheGuestRowLeavesGuestModeAtOnceForTheSignInMode)
{
    openHomeAs(Stored::guest);
    auto* row = shown<QAbstractButton>(QStringLiteral("accountRow"));
    ASSERT_NE(row, nullptr);
    // A guest has no sign-out button. The row itself leaves guest mode without a confirmation.
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Guest User \u2022 Sign In"));
    EXPECT_EQ(shown(QStringLiteral("signOutButton")), nullptr);

    row->click();
    ASSERT_EVENTUALLY(landing() != nullptr, 3000);
    expectLandingInPlaceOfHome();
    expectSignedOut();
}

TEST_F(HomeAccountTest, WithoutAnAccountInMemoryTheDialogsFallBackToGenericWords)
{
    openHomeAs(Stored::unreadableSession);
    ASSERT_FALSE(AuthService::currentUser().has_value());
    openAccountDialog();
    // No current user, so the generic greeting and address are shown.
    EXPECT_EQ(dialogText("accountGreeting"), QStringLiteral("Hello, There!"));
    EXPECT_EQ(dialogText("accountAddress"), QStringLiteral("Unknown Email"));

    clickInDialog("accountDialogSignOut");
    ASSERT_EVENTUALLY(topName() == QLatin1String("signOutConfirmation"), 3000);
    EXPECT_TRUE(showsText(top()->content(), QStringLiteral("You are currently signed in as your account. Signing out "
                                                           "will return you to the sign-in screen.")));
    clickInDialog("confirmSignOutButton");
    expectLandingInPlaceOfHome();
    // The sign-out also removes the session string that could not be read.
    EXPECT_FALSE(engine.preferences->values.contains(kSessionKey)) << "the unreadable session goes too";
}

TEST_F(HomeAccountTest, ASignOutTheStoreRefusesLeavesTheWindowInPlace)
{
    openHomeAs(Stored::signedIn);
    openConfirmation();
    // Preference writes fail from here on, so the sign-out cannot clear the stored session.
    engine.preferences->failWrites = true;
    clickInDialog("confirmSignOutButton");
    ASSERT_EVENTUALLY(dialogs() == 0, 3000);
    // Two rounds of event delivery let any queued navigation run before the test checks that the
    // home was not replaced.
    deliverEvents();
    deliverEvents();
    EXPECT_EQ(topName(), QStringLiteral("home"));
    EXPECT_EQ(landing(), nullptr);
    EXPECT_FALSE(home.isNull());
    EXPECT_TRUE(engine.preferences->values.contains(kSessionKey)) << "the stored sign-in is still there";
}

} // namespace
