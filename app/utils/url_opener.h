#pragma once
// The one way the App hands a URL to the platform's URL opener, so that no caller
// takes a refusal for success: the opener answers false when no application handles
// the URL (a file type without a handler, a scheme the desktop does not know).

#include <QUrl>

namespace dovrin {

enum class UrlCheck {
    None,      // hand it over straight away; the opener's own answer decides
    AskFirst,  // ask whether it can be opened, and hand it over only then
};

// True only when the URL was handed to an application: false without an opener,
// when asked first and it says it cannot, and when the opener itself answers false.
bool openWithUrlOpener(const QUrl& url, UrlCheck check = UrlCheck::None);

} // namespace dovrin
