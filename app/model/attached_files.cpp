#include "model/attached_files.h"

#include "model/chat_reader.h"
#include "model/media_kinds.h"

namespace dovrin::model {
namespace {

bool isNameChar(QChar c)
{
    switch (c.unicode()) {
    case u'<': case u'>': case u':': case u'"': case u'/':
    case u'\\': case u'|': case u'?': case u'*':
        return false;
    default:
        return !isEcmaSpace(c.unicode());
    }
}

bool isAsciiAlnum(QChar c)
{
    const auto u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isBubbleExtension(QStringView lowerExtension)
{
    for (auto kind : {MediaKind::Image, MediaKind::Video, MediaKind::Audio, MediaKind::Archive,
                      MediaKind::Pdf}) {
        if (isKind(kind, lowerExtension))
            return true;
    }
    return false;
}

} // namespace

std::optional<QStringView> _attachmentMarker(QStringView text)
{
    constexpr QStringView tag = u"<attached:";
    // No character but "<" itself matches "<" in any case.
    if (!text.contains(u'<'))
        return std::nullopt;
    qsizetype from = 0;
    for (;;) {
        const auto at = text.indexOf(tag, from, Qt::CaseInsensitive);
        if (at < 0)
            return std::nullopt;
        const auto nameStart = at + tag.size();
        const auto close = text.indexOf(u'>', nameStart);
        if (close < 0)
            return std::nullopt;  // no later marker can close either
        // At least one character before ">"; blanks alone still match and trim to "".
        if (close > nameStart)
            return trimmed(text.mid(nameStart, close - nameStart));
        from = at + 1;
    }
}

namespace {

// Whether some "." is followed by two ASCII letters or digits, as every file name the
// pattern matches has: most texts have none, and the scan below is then not needed.
bool mayHoldFileName(QStringView text)
{
    for (auto dot = text.indexOf(u'.'); dot >= 0; dot = text.indexOf(u'.', dot + 1))
        if (dot + 2 < text.size() && isAsciiAlnum(text[dot + 1]) && isAsciiAlnum(text[dot + 2]))
            return true;
    return false;
}

} // namespace

QList<QStringView> _fileNameCandidates(QStringView text)
{
    QList<QStringView> out;
    if (!mayHoldFileName(text))
        return out;
    const auto n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        if (!isNameChar(text[pos])) {
            ++pos;
            continue;
        }
        auto runEnd = pos;
        while (runEnd < n && isNameChar(text[runEnd]))
            ++runEnd;
        // "." and the letters are name characters too, so the greedy run gives back
        // characters until its last "." that two letters or digits follow.
        bool found = false;
        for (auto dot = runEnd - 1; dot > pos; --dot) {
            if (text[dot] != u'.' || dot + 2 >= n || !isAsciiAlnum(text[dot + 1])
                || !isAsciiAlnum(text[dot + 2]))
                continue;
            auto end = dot + 3;
            while (end < n && end < dot + 5 && isAsciiAlnum(text[end]))
                ++end;
            out.push_back(text.mid(pos, end - pos));
            pos = end;
            found = true;
            break;
        }
        if (!found)
            pos = runEnd;
    }
    return out;
}

ExtractedFiles::ExtractedFiles(QStringList names)
    : names_(std::move(names))
{
    exact_.reserve(names_.size());
    folded_.reserve(names_.size());
    // Walking backwards leaves the first of equal names in the tables.
    for (int i = int(names_.size()) - 1; i >= 0; --i) {
        exact_.insert(names_[i], i);
        folded_.insert(names_[i].toLower(), i);
    }
}

std::optional<int> ExtractedFiles::_matchExtractedFile(QStringView name) const
{
    const QString key = name.toString();
    if (auto it = exact_.constFind(key); it != exact_.cend())
        return *it;
    if (auto it = folded_.constFind(key.toLower()); it != folded_.cend())
        return *it;
    return std::nullopt;
}

std::optional<int> ExtractedFiles::_findAttachedFile(QStringView messageText) const
{
    if (names_.isEmpty())
        return std::nullopt;
    if (auto marked = _attachmentMarker(messageText)) {
        if (auto hit = _matchExtractedFile(*marked))
            return hit;
    }
    for (const auto candidate : _fileNameCandidates(messageText)) {
        if (!isBubbleExtension(fileExtension(candidate)))
            continue;
        if (auto hit = _matchExtractedFile(candidate))
            return hit;
    }
    return std::nullopt;
}

} // namespace dovrin::model
