// Detached bundle signatures: what they cover and what breaks them, on real folders.

#include "services/bundle_signature.h"

#include "support/escaped_text.h"
#include "support/update_package.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// These strings are the exact messages verify returns. An empty string means the bundle verified.
const QString kNotSigned = QStringLiteral("The update package is not signed");
const QString kDamaged = QStringLiteral("The update package's signature is damaged");
const QString kOtherSigner = QStringLiteral("The update is signed by another developer than this application");
const QString kMismatch = QStringLiteral("The updated application bundle does not match its signature");

// The file is truncated first. The function returns false if it cannot be opened or if fewer bytes
// than given were written.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An unreadable file gives an empty array, so a tampering lambda that reads it then writes a file
// without the data.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts from a fresh temporary folder holding a bundle written at "2.0.0" and signed
// with the test seed. Success from sign is an empty string.
class BundleSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        bundle = tmp.filePath(QStringLiteral("Dovrin.app"));
        ASSERT_TRUE(writeTestBundle(bundle, "2.0.0"));
        ASSERT_EQ(BundleSignature::sign(bundle, testSigningSeed()), QString());
    }

    // This checks against the public key of the test seed, not the compiled-in release key.
    QString verify() const { return BundleSignature::verify(bundle, publicKeyOf(testSigningSeed())); }
    QString path(const char* relative) const { return bundle + QLatin1Char('/') + QString::fromUtf8(relative); }
    // The signature is a file beside the bundle, named after it with ".sig" appended.
    QString signatureFile() const { return BundleSignature::signatureFileFor(bundle); }

    QTemporaryDir tmp;
    QString bundle;
};

} // namespace

TEST_F(BundleSignatureTest, SignedBundleVerifiesWithItsKeyOnly)
{
    EXPECT_EQ(signatureFile(), bundle + QStringLiteral(".sig"));
    EXPECT_EQ(verify(), QString());
    // A valid signature checked with another key is reported as another signer, not as a mismatch.
    EXPECT_EQ(BundleSignature::verify(bundle, publicKeyOf(otherSigningSeed())), kOtherSigner);
    // The compiled-in release key does not accept a test key's signature either.
    EXPECT_EQ(BundleSignature::verify(bundle), kOtherSigner);
}

// The manifest starts with a versioned header line and then lists entries sorted by path.
// Directories appear as "d path", files as "f mode hash path", and links as "l path target".
// Blanks in names are written as %20.
TEST_F(BundleSignatureTest, ManifestListsEveryEntrySortedWithModesHashesAndTargets)
{
    const QList<QByteArray> lines = BundleSignature::manifest(bundle).split('\n');
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "dovrin-bundle-manifest 1");
    EXPECT_EQ(lines[1], "d Resources");
    EXPECT_EQ(lines[2], "d Resources/notes%20dir");
    EXPECT_TRUE(lines[3].startsWith("f 644 ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(" Resources/notes%20dir/read%20me.txt")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "d bin");
    EXPECT_TRUE(lines[5].startsWith("f 755 ")) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].endsWith(" bin/exchange_paths")) << lines[6].toStdString();
    EXPECT_EQ(lines[8], "l libApp.so lib/current");
    // The text ends with a line break, so splitting it leaves an empty last element.
    EXPECT_EQ(lines.last(), "") << "every line ends with a line break";
}

// The file modes are changed the way a ZIP extraction leaves them. bin/Dovrin loses its execute
// bits, and libApp.so gains one.
TEST_F(BundleSignatureTest, ExtractedFilesGetTheirSignedModesBack)
{
    // Our ZIP extractor writes every file as a plain one.
    ASSERT_TRUE(QFile::setPermissions(path("bin/Dovrin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(path("lib/libApp.so"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ExeOwner));
    // A passing verify also sets each file's mode back to the one signed in the manifest.
    EXPECT_EQ(verify(), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("bin/Dovrin")).constData(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
    // st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(path("lib/libApp.so")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

namespace {

// change returns whether the tampering itself succeeded. A setup that fails is then reported as
// such, instead of passing as an expected error.
struct Tampering {
    const char* name;
    std::function<bool(const QString& bundle, const QString& signatureFile)> change;
    QString expected;
};

// Case names, not bytes, in the test listings.
void PrintTo(const Tampering& c, std::ostream* os) { *os << c.name; }

// Each parameter runs on a freshly signed bundle from the fixture's SetUp.
class BundleTampering : public BundleSignatureTest, public ::testing::WithParamInterface<Tampering> {};

} // namespace

TEST_P(BundleTampering, BreaksTheSignature)
{
    // An ASSERT is used so that verify is only judged after the change has actually been made.
    ASSERT_TRUE(GetParam().change(bundle, signatureFile()));
    EXPECT_EQ(verify(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BundleTampering,
    ::testing::Values(
        Tampering{"changedFile",
                  [](const QString& b, const QString&) {
                      return writeBytes(b + QStringLiteral("/Resources/notes dir/read me.txt"), "Version 6.6.6\n");
                  },
                  kMismatch},
        Tampering{"addedFile",
                  [](const QString& b, const QString&) { return writeBytes(b + QStringLiteral("/bin/helper"), "x"); },
                  kMismatch},
        Tampering{"addedEmptyFolder",
                  [](const QString& b, const QString&) { return QDir(b).mkdir(QStringLiteral("Plugins")); },
                  kMismatch},
        Tampering{"removedFile",
                  [](const QString& b, const QString&) { return QFile::remove(b + QStringLiteral("/lib/libApp.so")); },
                  kMismatch},
        Tampering{"renamedFile",
                  [](const QString& b, const QString&) {
                      return QFile::rename(b + QStringLiteral("/lib/libApp.so"), b + QStringLiteral("/lib/libApp2.so"));
                  },
                  kMismatch},
        Tampering{"retargetedLink",
                  [](const QString& b, const QString&) {
                      // The link stays a link but points somewhere else. Its signed target
                      // therefore no longer matches.
                      return QFile::remove(b + QStringLiteral("/lib/current"))
                             && QFile::link(QStringLiteral("../bin/Dovrin"), b + QStringLiteral("/lib/current"));
                  },
                  kMismatch},
        Tampering{"modeChangedInTheSignedManifest",
                  [](const QString&, const QString& sig) {
                      // The manifest text is part of the signature file. Here its first "f 755 "
                      // entry is edited without changing any file.
                      QByteArray text = readBytes(sig);
                      const qsizetype at = text.indexOf("f 755 ");
                      // The check at > 0 requires the entry to be found past the file's first
                      // byte.
                      return at > 0 && writeBytes(sig, text.replace(at, 6, "f 644 "));
                  },
                  kMismatch},
        Tampering{"entryAddedToTheSignedManifest",
                  [](const QString& b, const QString& sig) {
                      // Both a real empty file and a manifest line for it are added. The file list
                      // then agrees with the edited manifest, and only the signature over the
                      // manifest can reject it.
                      return writeBytes(b + QStringLiteral("/extra"), "")
                             && writeBytes(sig, readBytes(sig) + "f 644 "
                                                    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 extra\n");
                  },
                  kMismatch},
        Tampering{"signatureBytesChanged",
                  [](const QString&, const QString& sig) {
                      QByteArray text = readBytes(sig);
                      // Adding 8 skips the "ed25519 " marker, so at points to the first character
                      // of the signature after it.
                      const qsizetype at = text.indexOf("ed25519 ") + 8;
                      // Toggling between '0' and '1' always changes the character, whatever it
                      // was.
                      text[at] = text[at] == '0' ? '1' : '0';
                      return writeBytes(sig, text);
                  },
                  kMismatch},
        Tampering{"signatureFileMissing",
                  [](const QString&, const QString& sig) { return QFile::remove(sig); }, kNotSigned},
        Tampering{"signatureFileGarbage",
                  [](const QString&, const QString& sig) { return writeBytes(sig, "not a signature\n"); }, kDamaged},
        Tampering{"signatureTruncated",
                  [](const QString&, const QString& sig) { return writeBytes(sig, readBytes(sig).left(60)); },
                  kDamaged}),
    [](const auto& info) { return std::string(info.param.name); });

// The link points outside the bundle. Verify must report the mismatch without following the link
// to restore the signed mode 0755.
TEST_F(BundleSignatureTest, ModesAreNeverSetThroughALink)
{
    // A file of the signed manifest replaced by a link to something outside the bundle.
    const QString outside = tmp.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(writeBytes(outside, "mine"));
    ASSERT_TRUE(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::remove(path("bin/Dovrin")));
    ASSERT_TRUE(QFile::link(outside, path("bin/Dovrin")));

    EXPECT_EQ(verify(), kMismatch);
    // The outside file must keep its 0600 mode. Qt also reports the User flags, which mirror the
    // Owner ones for a file the current user owns.
    EXPECT_EQ(QFile::permissions(outside), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser);
}

// The bundle is re-signed after the odd names are added, so the first verify covers them.
TEST_F(BundleSignatureTest, OddNamesAreCoveredExactly)
{
    // Blanks, quotes, "$", a line break and non-ASCII letters in names must neither
    // break the manifest's lines nor let two names collide.
    ASSERT_TRUE(writeBytes(path("a b"), "1"));
    ASSERT_TRUE(writeBytes(path("a\nb"), "2"));
    ASSERT_TRUE(writeBytes(path("it's \"$HOME\" ü"), "3"));
    ASSERT_EQ(BundleSignature::sign(bundle, testSigningSeed()), QString());
    EXPECT_EQ(verify(), QString());

    // "a%0Ab" is how the manifest's escaping would write the line-break name. Renaming to it must
    // still fail, so an escaped name and a literal one cannot collide.
    ASSERT_TRUE(QFile::rename(path("a\nb"), path("a%0Ab")));
    EXPECT_EQ(verify(), kMismatch);
}

TEST_F(BundleSignatureTest, SpecialFilesMakeABundleUncheckable)
{
    // A named pipe is neither a file, a folder nor a link in the manifest's terms.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0644), 0);
    const QString result = verify();
    // Instead of a mismatch, verify reports that the bundle could not be checked, and names the
    // offending entry.
    EXPECT_TRUE(result.startsWith(QStringLiteral("Could not check the updated application bundle: "))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("pipe"))) << result.toStdString();
}

TEST(BundleSignatureKeys, SeedGivesAStableKeyAndSigningNeedsAFullSeed)
{
    EXPECT_EQ(publicKeyOf(testSigningSeed()).size(), BundleSignature::kPublicKeyBytes);
    EXPECT_EQ(publicKeyOf(testSigningSeed()), publicKeyOf(testSigningSeed()));
    EXPECT_NE(publicKeyOf(testSigningSeed()), publicKeyOf(otherSigningSeed()));
    // The key pair rebuilt from a generated pair's seed must give the same public key.
    const BundleSignature::KeyPair fresh = BundleSignature::generateKeyPair();
    EXPECT_EQ(BundleSignature::keyPairFromSeed(fresh.seed).publicKey, fresh.publicKey);
    EXPECT_EQ(BundleSignature::releasePublicKey().size(), BundleSignature::kPublicKeyBytes);

    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("X.app")));
    // A 16-byte seed is not a full seed. sign must return an error and must not leave a signature
    // file behind.
    EXPECT_FALSE(BundleSignature::sign(tmp.filePath(QStringLiteral("X.app")), QByteArray(16, 'k')).isEmpty());
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("X.app.sig"))));
}
