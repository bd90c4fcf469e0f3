#include "model/attached_files.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include <optional>
#include <vector>

using namespace dovrin::model;

namespace {

QStringList names(const std::vector<const char*>& list)
{
    QStringList out;
    for (const char* n : list)
        out.push_back(QString::fromUtf8(n));
    return out;
}

TEST(MatchExtractedFile, ExactNameBeatsFirstCaseInsensitiveOne)
{
    const ExtractedFiles files(names({"img-0001.jpg", "IMG-0001.JPG", "Img-0001.jpg", "a.pdf"}));
    EXPECT_EQ(files._matchExtractedFile(u"IMG-0001.JPG"), 1);
    EXPECT_EQ(files._matchExtractedFile(u"Img-0001.jpg"), 2);
    // No exact match: the first whose lower-case form agrees, spelled as the folder has it.
    EXPECT_EQ(files._matchExtractedFile(u"iMG-0001.Jpg"), 0);
    EXPECT_EQ(files._matchExtractedFile(u"A.PDF"), 3);
    EXPECT_EQ(files._matchExtractedFile(u"img-0002.jpg"), std::nullopt);
    EXPECT_EQ(files._matchExtractedFile(u""), std::nullopt);
}

TEST(MatchExtractedFile, RepeatedNameGivesItsFirstPlace)
{
    const ExtractedFiles files(names({"x.jpg", "y.jpg", "x.jpg"}));
    EXPECT_EQ(files._matchExtractedFile(u"x.jpg"), 0);
}

struct AttachedCase {
    const char* what;
    const char* text;
    std::vector<const char*> files;
    std::optional<const char*> expected;
};

void PrintTo(const AttachedCase& c, std::ostream* os) { *os << c.text; }

class FindAttachedFile : public ::testing::TestWithParam<AttachedCase> {};

TEST_P(FindAttachedFile, NamesTheFolderFile)
{
    const auto& c = GetParam();
    const ExtractedFiles files(names(c.files));
    const auto hit = files._findAttachedFile(QString::fromUtf8(c.text));
    if (!c.expected) {
        EXPECT_EQ(hit, std::nullopt) << c.what << ": got " << files.names().value(hit.value_or(-1)).toStdString();
        return;
    }
    ASSERT_TRUE(hit.has_value()) << c.what;
    EXPECT_EQ(files.names()[*hit], QString::fromUtf8(*c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FindAttachedFile,
    ::testing::Values(
        AttachedCase{"marker", "<attached: 00000012-PHOTO-2020-01-01.jpg>",
                     {"chat.txt", "00000012-PHOTO-2020-01-01.jpg"}, "00000012-PHOTO-2020-01-01.jpg"},
        AttachedCase{"marker in any case, name matched ignoring case", "<ATTACHED:IMG-0001.JPG>",
                     {"img-0001.jpg"}, "img-0001.jpg"},
        AttachedCase{"marker name with blanks inside", "<attached:   My Holiday Photo.jpeg  >",
                     {"My Holiday Photo.jpeg"}, "My Holiday Photo.jpeg"},
        AttachedCase{"marker across a line break", "<attached:\nscan.pdf>", {"scan.pdf"}, "scan.pdf"},
        AttachedCase{"marker takes any extension", "<attached: notes.docx>", {"notes.docx"}, "notes.docx"},
        AttachedCase{"bare document names are not looked for", "notes.docx (file attached)",
                     {"notes.docx"}, std::nullopt},
        AttachedCase{"bare name", "IMG-1.jpg (file attached)", {"IMG-1.jpg"}, "IMG-1.jpg"},
        AttachedCase{"bare name among words", "look at DSC_0042.JPG from yesterday", {"dsc_0042.jpg"},
                     "dsc_0042.jpg"},
        AttachedCase{"bare name after a path", "saved as C:\\phone\\clip.mp4", {"clip.mp4"}, "clip.mp4"},
        AttachedCase{"first bare name that the folder holds", "a.jpg or b.opus or c.png",
                     {"c.png", "b.opus"}, "b.opus"},
        AttachedCase{"marker of a missing file falls back to the bare names",
                     "<attached: gone.jpg> <attached: here.jpg>", {"here.jpg"}, "here.jpg"},
        AttachedCase{"only the first marker is read", "<attached: other.bin> and <attached: here.bin>",
                     {"here.bin"}, std::nullopt},
        AttachedCase{"empty marker is skipped for the next one", "<attached:><attached: v.mov>",
                     {"v.mov"}, "v.mov"},
        AttachedCase{"blank marker names no file", "<attached:   >", {"a.jpg"}, std::nullopt},
        AttachedCase{"unclosed marker", "<attached: pic.jpg", {"pic.jpg"}, "pic.jpg"},
        AttachedCase{"five-letter extension is cut to four", "archive.jpegx", {"archive.jpeg"},
                     "archive.jpeg"},
        AttachedCase{"name listed but not referenced", "hello there", {"IMG-1.jpg"}, std::nullopt},
        AttachedCase{"reference to a file the folder lacks", "IMG-2.jpg (file attached)", {"IMG-1.jpg"},
                     std::nullopt},
        AttachedCase{"no files at all", "<attached: IMG-1.jpg>", {}, std::nullopt}),
    [](const auto& info) {
        std::string n;
        for (const char* p = info.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The scanners are hand-written for speed; they must find exactly what the patterns find.
// PCRE with Unicode properties agrees with ECMAScript's \s on this alphabet (which leaves
// out U+0085 and U+FEFF, where the two differ).
QString randomText(QRandomGenerator& rng)
{
    static const QString alphabet = QStringLiteral("aZ09.jpgPDF <>:\"/\\|?*\n\t\u00A0\u3000\u2028é-_x")
                                    + QStringLiteral("<attached:") + QStringLiteral("ATTACHED:");
    const int length = int(rng.bounded(40));
    QString s;
    for (int i = 0; i < length; ++i) {
        // Now and then a whole marker word, so markers actually occur.
        if (rng.bounded(12) == 0)
            s += rng.bounded(2) ? QStringLiteral("<attached:") : QStringLiteral("<AtTaChEd:");
        else
            s += alphabet[int(rng.bounded(int(alphabet.size())))];
    }
    return s;
}

TEST(AttachmentPatterns, AgreeWithTheRegularExpressions)
{
    const QRegularExpression marker(QStringLiteral("<attached:\\s*([^>]+)>"),
                                    QRegularExpression::CaseInsensitiveOption
                                        | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression fileName(QStringLiteral("([^\\s<>:\"/\\\\|?*]+\\.[A-Za-z0-9]{2,4})"),
                                      QRegularExpression::UseUnicodePropertiesOption);
    ASSERT_TRUE(marker.isValid());
    ASSERT_TRUE(fileName.isValid());

    QRandomGenerator rng(20201231);
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(rng);

        const auto m = marker.match(text);
        const auto ours = _attachmentMarker(text);
        ASSERT_EQ(ours.has_value(), m.hasMatch()) << text.toStdString();
        if (ours) {
            ASSERT_EQ(ours->toString(), m.captured(1).trimmed()) << text.toStdString();
        }

        QStringList expected;
        for (auto it = fileName.globalMatch(text); it.hasNext();)
            expected.push_back(it.next().captured(1));
        QStringList got;
        for (auto v : _fileNameCandidates(text))
            got.push_back(v.toString());
        ASSERT_EQ(got, expected) << text.toStdString();
    }
}

} // namespace
