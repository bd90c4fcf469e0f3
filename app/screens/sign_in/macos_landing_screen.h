#include "ui_kit/style.h"
#pragma once
// The sign-in screen: e-mail sign-in and sign-up against the identity service, a guest
// entry, and a "Continue with Google" button that explains why that way is not offered
// on the desktop. Every successful path fades the home window in over 260 ms in its
// place.
//
// Left a brand pane, right the form. The form is validated only when it is submitted
// (the e-mail button, Enter, or a field's submit action); a failure of the service
// shows in a red box above the fields, with its first "Exception: " removed.

#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QScrollArea;
class QSpacerItem;

namespace dovrin {

namespace ui_kit { enum class Icon; }

class MacOSLandingScreen : public QWidget {
    Q_OBJECT
public:
    explicit MacOSLandingScreen(bool initialIsSignUp = false, QWidget* parent = nullptr);
    ~MacOSLandingScreen() override;

    bool initialIsSignUp() const { return initialIsSignUp_; }

    bool isSignUp() const { return _isSignUp; }
    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorMessage() const { return _errorMessage; }

    // The fields' checks: the message shown under the field, or none when valid.
    static std::optional<QString> validateEmail(const QString& email);
    static std::optional<QString> validatePassword(const QString& password);
    // A failure's text as shown: its first "Exception: " removed.
    static QString withoutExceptionPrefix(QString text);

    // The page behind the card: a light page with a glow of style::accent at the top-left
    // corner and one of style::accentEnd at the bottom-right corner.
    static void paintBackdrop(QPainter& painter, const QRectF& page);

    QCoro::Task<> _handleEmailAuth();
    QCoro::Task<> _handleGuestLogin();
    void _handleGoogleSignIn();
    void _navigateToMacOSHome();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildBrandPane();
    QWidget* buildFormPane();
    QWidget* _buildFeatureBullet(ui_kit::Icon icon, const QString& text);
    QIcon _buildGoogleIcon();
    // Centres the card in the page as it is now; messages that appear later grow it
    // downwards, so nothing above them moves under the pointer.
    void placeCard();

    // Runs both field checks, shows their messages, and answers whether both passed.
    bool validateForm();
    // Shows the current state.
    void rebuild();
    // The form's Enter key; answers whether the key was consumed.
    bool handleEnterKey();
    void onEmailSubmitted();
    void onPasswordSubmitted();

    const bool initialIsSignUp_;

    // The fields hold their own text and focus.
    QLineEdit* _emailController = nullptr;
    QLineEdit* _passwordController = nullptr;
    bool _isSignUp = false;
    bool _obscurePassword = true;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;

    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    QSpacerItem* aboveCard_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* modeButton_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* googleButton_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* emailError_ = nullptr;
    QLabel* passwordError_ = nullptr;
    QAction* eyeAction_ = nullptr;
    QPushButton* submitButton_ = nullptr;
    QWidget* submitSpinner_ = nullptr;
    QWidget* guestTile_ = nullptr;
};

} // namespace dovrin
