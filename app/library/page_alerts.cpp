/*
 * Picks the title and message of the import pages' alert for a picked file that is not a ZIP
 * archive. The choice is made from the file's extension alone. RAR, 7Z, TAR/GZ, document and media
 * extensions each get a short refusal followed by the shared request to pick a ZIP. Anything else
 * gets a generic message that lists the steps to export a chat.
 */
#include "library/page_alerts.h"

namespace dovrin::library {

namespace {

// Begins with a space because it is appended straight after a sentence that ends in a period.
const char16_t* const kSelectZip = u" Please select a ZIP file containing your WhatsApp Chat Export.";

} // namespace

AlertText pageUserFriendlyErrorAlert(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // For example, "Chat.TAR.GZ" gives "gz", so it gets the TAR/GZ alert. "export" has no dot, so
    // the whole name becomes the extension and it falls to the generic alert. "chat." gives an
    // empty extension.
    const QString ext = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    const QString selectZip = QString::fromUtf16(kSelectZip);
    // Only the RAR alert adds the numbered export steps after the request to pick a ZIP.
    if (ext == u"rar")
        return {QStringLiteral("RAR Files Not Supported"),
                QStringLiteral("RAR files are not supported.") + selectZip
                    + QStringLiteral("\n\nTo export from WhatsApp:\n"
                                     "1. Open the chat in WhatsApp\n"
                                     "2. Tap the 3 dots menu\n"
                                     "3. Select \"More\" \u2192 \"Export chat\"\n"
                                     "4. Choose \"Include media\" or \"Without media\"\n"
                                     "5. Save as ZIP file")};
    if (ext == u"7z")
        return {QStringLiteral("7Z Files Not Supported"), QStringLiteral("7Z files are not supported.") + selectZip};
    if (ext == u"tar" || ext == u"gz")
        return {QStringLiteral("TAR/GZ Files Not Supported"),
                QStringLiteral("TAR/GZ files are not supported.") + selectZip};
    if (ext == u"txt" || ext == u"doc" || ext == u"pdf")
        return {QStringLiteral("Document Files Not Supported"),
                QStringLiteral("Document files are not supported.") + selectZip
                    + QStringLiteral("\n\nNote: WhatsApp exports chats as ZIP files, not individual text files.")};
    if (ext == u"jpg" || ext == u"png" || ext == u"mp4")
        return {QStringLiteral("Media Files Not Supported"),
                QStringLiteral("Media files are not supported.") + selectZip};
    // Every extension not matched above ends here, including an empty one.
    return {QStringLiteral("Invalid File Type"),
            QStringLiteral("Only ZIP files containing WhatsApp Chat Exports are supported.\n\n"
                           "To export from WhatsApp:\n"
                           "1. Open the chat\n"
                           "2. Tap 3 dots \u2192 More \u2192 Export chat\n"
                           "3. Choose include/exclude media\n"
                           "4. Save the ZIP file\n"
                           "5. Select that ZIP file here")};
}

} // namespace dovrin::library
