/*
 * Builds the two account dialogs of the home window and the text they show: a greeting and an
 * address taken from the current user, a details card whose Sign Out button returns a marker
 * answer, and a confirmation card that answers true or false. The details dialog opens the
 * confirmation only from its result callback, after it has closed, and only while the window is
 * still there. The confirmation awaits its answer and then awaits `_openLandingScreen`. That
 * function signs out first and touches navigation only after the sign-out has returned without
 * throwing.
 */
#include "screens/home/macos_account.h"

#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "services/auth_service.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dovrin {

namespace home {

namespace {

// The first character upper-cased, the rest left as it is.
QString capitalised(const QString& piece)
{
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, so a leading
    // surrogate pair is upper-cased as one unit rather than split. For "élan" first is 1 and the
    // result is "Élan"; only the first character changes, so "mcDONALD" gives "McDONALD".
    const qsizetype first = piece.size() > 1 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate() ? 2 : 1;
    return piece.left(first).toUpper() + piece.mid(first);
}

// Both account dialogs: black at 38 % over a blur of the window, a 200 ms fade, closed
// by a click beside the card or the Escape key.
DialogOptions accountDialogOptions(const QString& label, int maxWidth, const QString& name)
{
    // Starts from the shared dialog options with `maxWidth` as the width and a height of 0. The
    // three fields set below are what make the two account dialogs differ from a plain dialog.
    DialogOptions o = ui_kit::dialogOptions(name, label, QSize(maxWidth, 0));
    o.barrierColor = withOpacity(ui_kit::style::scrim, 0.38);
    o.blurSigma = 10;
    o.transition = RouteTransition::fade(200);
    return o;
}

// Closes the dialog that holds `card` with `answer`.
void answer(QWidget* card, const QVariant& value) { Navigator::closeDialogOf(card, value); }

// Answer of the Sign Out button in the details dialog. Both close controls answer an empty variant
// instead, and the result callback compares the returned string with this marker to tell the two
// apart.
const QString kSignOutAnswer = QStringLiteral("signOut");

} // namespace

QString accountGreeting(const std::optional<QString>& displayName, const std::optional<QString>& email)
{
    // The display name wins only when it is non-empty after trimming; a name made only of spaces
    // falls through to the address.
    const QString name = displayName ? trimmedText(*displayName) : QString();
    if (!name.isEmpty())
        return QStringLiteral("Hello, ") + name + QLatin1Char('!');

    // A missing email comes back from `accountAddress` as "Unknown Email". That has no "@", so the
    // base is "there", and a user with neither name nor email is greeted "Hello, There!".
    const QString address = accountAddress(email);
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    QString base = at >= 0 ? address.left(at) : QStringLiteral("there");
    // Dots, underscores and hyphens become word breaks: "mary_ann-lee@host" gives the base "mary
    // ann lee".
    for (QChar sep : {QLatin1Char('.'), QLatin1Char('_'), QLatin1Char('-')})
        base.replace(sep, QLatin1Char(' '));
    QStringList pieces;
    // SkipEmptyParts drops the empty pieces left by runs of separators, so "a..b" becomes "A B"
    // with a single space.
    for (const QString& piece : base.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pieces.append(capitalised(piece));
    const QString made = pieces.join(QLatin1Char(' '));
    // Only a part before "@" that is empty or all separators, such as "@host" or "._@host", leaves
    // no pieces; that case falls back to the lower-case "there".
    return QStringLiteral("Hello, ") + (made.isEmpty() ? QStringLiteral("there") : made) + QLatin1Char('!');
}

QString accountAddress(const std::optional<QString>& email)
{
    // An email that is present but blank trims to an empty string and is returned as it is; only
    // an absent one gets the placeholder.
    return email ? trimmedText(*email) : QStringLiteral("Unknown Email");
}

void _showAccountDetailsDialog(QWidget* window)
{
    // Fixed when the dialog opens.
    const auto& user = AuthService::currentUser();
    // With no signed-in user, both the display name and the email are treated as absent, so the
    // greeting and the address come out as their fallbacks.
    const std::optional<QString> email = user ? user->email : std::nullopt;
    const QString greeting = accountGreeting(user ? user->displayName : std::nullopt, email);
    const QString address = accountAddress(email);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new ui_kit::IconTile(ui_kit::Icon::account, 48, 26, 14, ui_kit::IconTile::Fill::solid, ui_kit::style::accentSoft, ui_kit::style::accent));
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* greetingLabel = new ui_kit::ElidedLabel(greeting, 17, QFont::Bold, ui_kit::style::text);
    greetingLabel->setObjectName(QStringLiteral("accountGreeting"));
    auto* addressLabel = new ui_kit::ElidedLabel(address, 13, QFont::Normal, ui_kit::style::muted);
    addressLabel->setObjectName(QStringLiteral("accountAddress"));
    // The stretches above and below keep the greeting and the address together in the middle of
    // the header's height.
    names->addStretch(1);
    names->addWidget(greetingLabel);
    names->addWidget(addressLabel);
    names->addStretch(1);
    // Stretch factor 1 gives the names all spare width, which pushes the close icon to the right
    // edge.
    header->addLayout(names, 1);
    auto* close = new ui_kit::IconButton(ui_kit::Icon::close, ui_kit::style::muted, QStringLiteral("Close"), 30, 16);
    close->setObjectName(QStringLiteral("accountDialogCloseIcon"));
    // Top alignment keeps the close icon in the corner when the header is taller than the icon.
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* buttons = new QHBoxLayout;
    auto* signOut = ui_kit::makeButton(QStringLiteral("Sign Out"), ui_kit::ButtonLook::outlinedRed, nullptr, ui_kit::Icon::signOut);
    signOut->setObjectName(QStringLiteral("accountDialogSignOut"));
    auto* done = ui_kit::makeButton(QStringLiteral("Close"), ui_kit::ButtonLook::filledDark);
    done->setObjectName(QStringLiteral("accountDialogClose"));
    buttons->addWidget(signOut);
    buttons->addStretch(1);
    buttons->addWidget(done);
    column->addLayout(buttons);

    auto* card = new ui_kit::DesktopCard(content, 24);
    card->setObjectName(QStringLiteral("accountDetailsDialog"));
    // The card is the context object of all three connections, so they end with the card. The
    // close icon and the Close button both answer an empty variant, which the result callback
    // treats as no sign-out.
    QObject::connect(close, &QAbstractButton::clicked, card, [card] { answer(card, {}); });
    QObject::connect(done, &QAbstractButton::clicked, card, [card] { answer(card, {}); });
    QObject::connect(signOut, &QAbstractButton::clicked, card, [card] { answer(card, kSignOutAnswer); });

    // The answer arrives once the dialog has closed, so the confirmation never stacks on it.
    QPointer<QWidget> self(window);
    // The callback may run after the window is gone, so it holds `self` as a QPointer. It tests
    // the pointer before the string comparison and before `isStillShown`. The task that
    // `_confirmSignOut` returns is not awaited here.
    showDialog(window, card,
               accountDialogOptions(QStringLiteral("Account Details"), 440, QStringLiteral("accountDetailsDialog")),
               [self](const QVariant& result) {
                   if (self && result.toString() == kSignOutAnswer && isStillShown(self))
                       _confirmSignOut(self);
               });
}

QCoro::Task<> _confirmSignOut(QWidget* window)
{
    const auto& user = AuthService::currentUser();
    // The email is used here untrimmed; an absent or empty one reads as "your account" in the
    // sentence below.
    const QString who = user && user->email && !user->email->isEmpty() ? *user->email : QStringLiteral("your account");

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(
        new ui_kit::IconTile(ui_kit::Icon::signOut, 40, 22, 11, ui_kit::IconTile::Fill::solid, ui_kit::style::dangerSoft, ui_kit::style::danger));
    titleRow->addWidget(ui_kit::makeLabel(QStringLiteral("Sign Out of Dovrin?"), ui_kit::style::titleStyle), 1);
    column->addLayout(titleRow);
    auto* text = ui_kit::wrappedLabel(QStringLiteral("You are currently signed in as ") + who
                                  + QStringLiteral(". Signing out will return you to the sign-in screen."), ui_kit::style::bodyStyle);
    text->setObjectName(QStringLiteral("signOutConfirmationText"));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = ui_kit::makeButton(QStringLiteral("Cancel"), ui_kit::ButtonLook::text, nullptr, {},
                                      ui_kit::style::body);
    cancel->setObjectName(QStringLiteral("cancelSignOutButton"));
    auto* confirm = ui_kit::makeButton(QStringLiteral("Sign Out"), ui_kit::ButtonLook::filledRed);
    confirm->setObjectName(QStringLiteral("confirmSignOutButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    auto* card = new ui_kit::DesktopCard(content, 24);
    card->setObjectName(QStringLiteral("signOutConfirmation"));
    // Cancel answers false and confirm answers true. Both are read back with `toBool` after the
    // await.
    QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { answer(card, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, card, [card] { answer(card, true); });

    // Taken before the dialog opens, so the check after the await covers the whole time the dialog
    // was up.
    StillShown shown(window);
    const DialogOptions options =
        accountDialogOptions(QStringLiteral("Sign Out Confirmation"), 420, QStringLiteral("signOutConfirmation"));
    auto dialog = showDialog(window, card, options);
    const QVariant confirmed = co_await std::move(dialog);
    // Escape or a click beside the card answers nothing: a refusal.
    if (!shown || !confirmed.toBool())
        co_return;
    // False opens the landing screen on sign-in rather than sign-up. The task is awaited, so this
    // coroutine finishes only after the route was replaced or the sign-out gave up.
    auto leave = _openLandingScreen(window, false);
    co_await std::move(leave);
}

QCoro::Task<> _openLandingScreen(QWidget* window, bool initialIsSignUp)
{
    // Taken before signing out, because the await below can outlast the window.
    StillShown shown(window);
    try {
        // If the sign-out throws a std::exception, the home route stays and no navigation happens,
        // so the landing screen never appears after a failed sign-out.
        auto out = AuthService::signOut();
        co_await std::move(out);
    } catch (const std::exception&) {
        // The stored sign-in could not be removed: the window stays as it is.
        co_return;
    }
    if (!shown)
        co_return;
    // Both the navigator and the window's own route are looked up only after the await; if either
    // is missing, the task ends quietly.
    Navigator* nav = Navigator::of(window);
    Route* own = Route::of(window);
    if (!nav || !own)
        co_return;
    // A dialog that opened over the window meanwhile goes with it.
    nav->popUntil([own](Route* r) { return r == own; });
    // The home route is replaced rather than stacked over, and the landing screen fades in over
    // 220 ms.
    nav->pushReplacement(std::make_unique<MacOSLandingScreen>(initialIsSignUp), RouteTransition::fade(220));
}

} // namespace home

} // namespace dovrin
