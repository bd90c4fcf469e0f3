// The file work behind the attachment actions, in real folders: the PDF candidates, the
// free name of a saved copy and the copy itself; and the image bubble's picture decoding.

#include "components/chat_viewer/thumbnail_cache.h"
#include "model/attachment_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace dovrin::model;
using namespace dovrin::chat_viewer;

namespace {

void touch(const QString& path, const QByteArray& bytes = "data")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FreeNameCase {
    const char* name;
    QString fileName;
    QStringList taken;
    QString expected;
};

class NextFreeTarget : public ::testing::TestWithParam<FreeNameCase> {};

TEST_P(NextFreeTarget, NumbersTheNameUntilItIsFree)
{
    const auto& c = GetParam();
    QTemporaryDir dir;
    for (const auto& t : c.taken)
        touch(dir.filePath(t));
    EXPECT_EQ(_nextFreeTarget(dir.path(), c.fileName), dir.path() + u'/' + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NextFreeTarget,
    ::testing::Values(FreeNameCase{"free", "notes.zip", {}, "notes.zip"},
                      FreeNameCase{"twoTaken", "notes.zip", {"notes.zip", "notes_(1).zip"}, "notes_(2).zip"},
                      FreeNameCase{"gapIsUsed", "notes.zip", {"notes.zip", "notes_(2).zip"}, "notes_(1).zip"},
                      // The part before the first "." and after the last.
                      FreeNameCase{"innerDots", "chat.backup.zip", {"chat.backup.zip"}, "chat_(1).zip"},
                      FreeNameCase{"innerDotsTwice", "chat.backup.zip", {"chat.backup.zip", "chat_(1).zip"},
                                   "chat_(2).zip"},
                      FreeNameCase{"noDot", "notes", {"notes"}, "notes_(1).notes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyArchive, WritesUnderAFreeNameAndNeverReplaces)
{
    QTemporaryDir chat, target;
    touch(chat.filePath("notes.zip"), "archive bytes");
    touch(target.filePath("notes.zip"), "older");
    touch(target.filePath("notes_(1).zip"), "old");
    const ArchiveCopy copy = copyArchiveTo(chat.filePath("notes.zip"), target.path(), "notes.zip");
    ASSERT_TRUE(copy.ok) << copy.error.toStdString();
    EXPECT_EQ(copy.target, target.filePath("notes_(2).zip"));
    EXPECT_EQ(readAll(copy.target), "archive bytes");
    EXPECT_EQ(readAll(target.filePath("notes.zip")), "older");
    EXPECT_EQ(readAll(target.filePath("notes_(1).zip")), "old");
}

TEST(CopyArchive, AVanishedSourceFailsAndWritesNothing)
{
    QTemporaryDir chat, target;
    const ArchiveCopy copy = copyArchiveTo(chat.filePath("gone.zip"), target.path(), "gone.zip");
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.error, "Exception: Source file not found");
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

TEST(CopyArchive, AMissingTargetFolderFailsWithTheFileSystemsText)
{
    QTemporaryDir chat;
    touch(chat.filePath("a.zip"));
    const ArchiveCopy copy = copyArchiveTo(chat.filePath("a.zip"), chat.filePath("no/such/folder"), "a.zip");
    EXPECT_FALSE(copy.ok);
    EXPECT_FALSE(copy.error.isEmpty());
}

struct PdfCase {
    const char* name;
    QStringList present;  // files in the folder
    QString asked;        // the bubble's file name
    QString found;        // "" when nothing is found
};

class PdfCandidate : public ::testing::TestWithParam<PdfCase> {};

TEST_P(PdfCandidate, FirstExistingCandidateWins)
{
    const auto& c = GetParam();
    QTemporaryDir dir;
    for (const auto& f : c.present)
        touch(dir.filePath(f));
    const auto found = findPdfCandidate(dir.path() + u'/' + c.asked);
    if (c.found.isEmpty())
        EXPECT_FALSE(found.has_value()) << found.value_or(QString()).toStdString();
    else
        EXPECT_EQ(found.value_or(QString()), dir.path() + u'/' + c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, PdfCandidate,
    ::testing::Values(PdfCase{"itself", {"my doc.pdf", "my_doc.pdf"}, "my doc.pdf", "my doc.pdf"},
                      PdfCase{"underscore", {"my_doc.pdf", "my%20doc.pdf"}, "my doc.pdf", "my_doc.pdf"},
                      PdfCase{"percentTwenty", {"my%20doc.pdf"}, "my doc.pdf", "my%20doc.pdf"},
                      // The stem (before the first ".") in any case, in a name ending in .pdf.
                      PdfCase{"stemScan", {"Report.final.PDF"}, "report.v2.pdf", "Report.final.PDF"},
                      PdfCase{"stemMustBeThere", {"other.pdf"}, "report.pdf", ""},
                      PdfCase{"onlyPdfs", {"report.docx"}, "report.pdf", ""},
                      PdfCase{"nothing", {}, "report.pdf", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfCandidate, AMissingFolderFindsNothing)
{
    EXPECT_FALSE(findPdfCandidate(QStringLiteral("/no/such/folder/x.pdf")).has_value());
}

TEST(DecodeCover, ScalesToCoverAndCutsTheCentre)
{
    QTemporaryDir dir;
    // A wide picture: red left third, green middle, blue right third.
    QImage source(600, 200, QImage::Format_RGB32);
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 200; ++y)
            source.setPixelColor(x, y, x < 200 ? Qt::red : (x < 400 ? Qt::green : Qt::blue));
    const QString path = dir.filePath("wide.png");
    ASSERT_TRUE(source.save(path));

    const QImage cover = decodeCover(path, QSize(240, 220));
    ASSERT_EQ(cover.size(), QSize(240, 220));
    // Scaled to 660 x 220 and cut in the middle: the green part fills the centre.
    EXPECT_EQ(cover.pixelColor(120, 110), QColor(Qt::green));
    EXPECT_TRUE(decodeCover(dir.filePath("missing.png"), QSize(10, 10)).isNull());
    touch(dir.filePath("broken.jpg"), "not a picture");
    EXPECT_TRUE(decodeCover(dir.filePath("broken.jpg"), QSize(10, 10)).isNull());
}

} // namespace
