#include "model/media_kinds.h"

#include <gtest/gtest.h>

#include <set>

using namespace dovrin::model;

namespace {

struct KindCase {
    const char* fileName;
    const char* extension;
    std::set<MediaKind> kinds;
};

// Cases by what they are about, not as bytes, in the test listings.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.fileName; }

class MediaKindsByName : public ::testing::TestWithParam<KindCase> {};

TEST_P(MediaKindsByName, ExtensionAndKinds)
{
    const auto& c = GetParam();
    const QString name = QString::fromUtf8(c.fileName);
    EXPECT_EQ(fileExtension(name), QString::fromUtf8(c.extension));
    for (auto kind : {MediaKind::Image, MediaKind::Video, MediaKind::Audio, MediaKind::Archive,
                      MediaKind::Pdf, MediaKind::Document}) {
        EXPECT_EQ(fileIsKind(kind, name), c.kinds.count(kind) == 1)
            << c.fileName << " kind " << int(kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MediaKindsByName,
    ::testing::Values(
        KindCase{"IMG-20200101-WA0001.JPG", "jpg", {MediaKind::Image}},
        KindCase{"photo.HEIC", "heic", {MediaKind::Image}},
        KindCase{"clip.3gp", "3gp", {MediaKind::Video}},
        KindCase{"VID.m4v", "m4v", {MediaKind::Video}},
        KindCase{"PTT-20200101-WA0002.opus", "opus", {MediaKind::Audio}},
        KindCase{"voice.AMR", "amr", {MediaKind::Audio}},
        // Only the part after the last dot counts.
        KindCase{"backup.tar.gz", "gz", {MediaKind::Archive}},
        KindCase{"photos.jpg.zip", "zip", {MediaKind::Archive}},
        KindCase{"set.7z", "7z", {MediaKind::Archive}},
        // A PDF is both a PDF and a document; other documents only the latter.
        KindCase{"Report.PDF", "pdf", {MediaKind::Pdf, MediaKind::Document}},
        KindCase{"notes.docx", "docx", {MediaKind::Document}},
        KindCase{"sheet.xls", "xls", {MediaKind::Document}},
        // Without a dot the whole name is its extension.
        KindCase{"PNG", "png", {MediaKind::Image}},
        KindCase{"README", "readme", {}},
        KindCase{".DS_Store", "ds_store", {}},
        KindCase{"trailing.", "", {}},
        KindCase{"movie.mpeg", "mpeg", {}},
        KindCase{"chat.txt", "txt", {}}));

} // namespace
