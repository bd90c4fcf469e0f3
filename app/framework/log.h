#pragma once
// Where a failure that ends in a shown text, or in nothing, leaves its trace.
//
// Every category is quiet unless switched on, e.g. QT_LOGGING_RULES="dovrin.*=true":
// records go out at the info level, below each category's default threshold.
//
//   qCInfo(lcUpdate).noquote() << "version check: status" << status;
//
// A record names the failure's cause (a status, an error text, a path), never a secret:
// pass every text that may quote a request, a reply or a user's input through
// log::redacted() first.

#include <QLoggingCategory>
#include <QString>

class QUrl;

namespace dovrin {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)   // dovrin.update: the version check and the self-update
Q_DECLARE_LOGGING_CATEGORY(lcAuth)     // dovrin.auth: sign-in, sign-up and the stored session
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)  // dovrin.library: the index, imports, deletions, sizes
Q_DECLARE_LOGGING_CATEGORY(lcViewer)   // dovrin.viewer: reading and showing a chat and its media

namespace log {

// text without what must not reach a log: the query and fragment of every address in
// it (and any user name and password), the values of Authorization and key headers and
// of fields named like a token, password, secret, key or code, and the local part of
// every e-mail address.
QString redacted(const QString& text);
// The address as redacted() writes it: scheme, host, port and path.
QString redacted(const QUrl& url);

} // namespace log
} // namespace dovrin
