/*
 * Signs and verifies an application bundle folder with Ed25519 through libsodium. manifest walks
 * the folder and writes one sorted line per entry: a link with its target, a folder, or a file
 * with its mode and SHA-256, with paths percent-encoded. sign signs that text and writes the
 * header, key id, hex signature and manifest to the bundle path plus ".sig". verify parses that
 * file, checks the key id and the signature over the embedded manifest, applies the signed file
 * modes, and then requires the manifest rebuilt from disk to equal the signed one byte for byte.
 * Both report failure as text for the user, with "" meaning success, and turn exceptions into such
 * text.
 */
#include "services/bundle_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace dovrin {
namespace {

namespace fs = std::filesystem;

// The first manifest line; verify rejects an embedded manifest that does not start with it.
constexpr const char* kManifestHeader = "dovrin-bundle-manifest 1\n";
constexpr const char* kSignatureHeader = "dovrin-bundle-signature 1";
// About 150 bytes per entry: room for a bundle of some 100,000 entries.
constexpr qint64 kMaxSignatureFileBytes = qint64(16) << 20;

const QString kNotSigned = QStringLiteral("The update package is not signed");
const QString kDamaged = QStringLiteral("The update package's signature is damaged");
const QString kOtherSigner = QStringLiteral("The update is signed by another developer than this application");
const QString kMismatch = QStringLiteral("The updated application bundle does not match its signature");

void ensureSodium()
{
    // sodium_init returns 0 on the first call and 1 on later ones, so calling it before every
    // operation is harmless; only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("The signature library could not start");
}

QByteArray encoded(const std::string& bytes)
{
    // Everything except unreserved characters and '/' is encoded, so spaces and newlines in names
    // cannot break the space- and newline-separated fields, for example "My App/a b" becomes
    // "My%20App/a%20b".
    return QByteArray::fromStdString(bytes).toPercentEncoding("/");
}

// An empty relative path stands for the bundle folder itself.
std::runtime_error readFailure(const std::string& relative, const std::error_code& error)
{
    return std::runtime_error("cannot read " + (relative.empty() ? std::string("the bundle") : relative) + ": "
                              + error.message());
}

QByteArray sha256Hex(const fs::path& file, const std::string& relative)
{
    QFile f(QFile::decodeName(QByteArray::fromStdString(file.string())));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + relative + ": " + f.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file and returns false on a read error.
    if (!hash.addData(&f))
        throw std::runtime_error("cannot read " + relative + ": " + f.errorString().toStdString());
    // 64 lowercase hex characters, the form kept in manifest lines.
    return hash.result().toHex();
}

struct ParsedSignature {
    QByteArray keyId;
    QByteArray signature;  // raw bytes
    QByteArray manifest;   // the signed text
};

std::optional<ParsedSignature> parseSignatureFile(const QByteArray& text)
{
    // Three lines, then the manifest to the end.
    qsizetype from = 0;
    QByteArray lines[3];
    for (QByteArray& line : lines) {
        // A signature file missing any of its first three newlines is damaged.
        const qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            return std::nullopt;
        line = text.mid(from, end - from);
        from = end + 1;
    }
    if (lines[0] != kSignatureHeader || !lines[1].startsWith("key ") || !lines[2].startsWith("ed25519 "))
        return std::nullopt;
    ParsedSignature parsed;
    parsed.keyId = lines[1].mid(4);
    const QByteArray hex = lines[2].mid(8);
    // The length is checked here (crypto_sign_BYTES is 64, so 128 characters) and each character
    // below, because QByteArray::fromHex skips invalid characters without reporting them.
    if (hex.size() != 2 * crypto_sign_BYTES)
        return std::nullopt;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    parsed.signature = QByteArray::fromHex(hex);
    // Everything after the third newline, trailing newline included, exactly as it was signed.
    parsed.manifest = text.mid(from);
    if (!parsed.manifest.startsWith(kManifestHeader))
        return std::nullopt;
    return parsed;
}

// Gives each regular file the manifest names the mode recorded for it. Links are left
// alone (a mode change would reach their target), and so is anything the manifest names
// that is not a regular file on disk: the comparison that follows rejects it.
void applySignedModes(const fs::path& root, const QByteArray& manifest)
{
    const QList<QByteArray> lines = manifest.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // Only file lines have four fields ("f", mode, hash, path); link lines have three and
        // folder lines two, and the empty piece after the last newline has one.
        if (fields.size() != 4 || fields[0] != "f")
            continue;
        const QByteArray relative = QByteArray::fromPercentEncoding(fields[3]);
        const fs::path path = fs::path(relative.toStdString()).lexically_normal();
        // Normalized paths that are empty, absolute or start with ".." are skipped, so only modes
        // inside root are changed.
        if (path.empty() || path.is_absolute() || *path.begin() == "..")
            continue;
        const fs::path file = root / path;
        std::error_code error;
        // symlink_status does not follow a link. An error leaves a status that is not a regular
        // file, so such entries are skipped too.
        if (!fs::is_regular_file(fs::symlink_status(file, error)))
            continue;
        // Any mode text other than "755" is applied as 0644.
        const fs::perms mode = fields[1] == "755" ? fs::perms(0755) : fs::perms(0644);
        fs::permissions(file, mode, fs::perm_options::replace, error);
        if (error)
            throw readFailure(relative.toStdString(), error);
    }
}

} // namespace

QByteArray BundleSignature::releasePublicKey() { return QByteArray::fromHex(kReleasePublicKeyHex); }

// For example "/opt/App" gives "/opt/App.sig".
QString BundleSignature::signatureFileFor(const QString& bundlePath) { return bundlePath + QStringLiteral(".sig"); }

QByteArray BundleSignature::manifest(const QString& bundlePath)
{
    const fs::path root(QFile::encodeName(bundlePath).toStdString());
    std::error_code error;
    // symlink_status, so a bundle path that is itself a link to a folder is refused as not a
    // folder.
    const fs::file_status rootStatus = fs::symlink_status(root, error);
    if (error)
        throw readFailure({}, error);
    if (!fs::is_directory(rootStatus))
        throw std::runtime_error("the bundle is not a folder");

    std::vector<std::pair<std::string, QByteArray>> entries;  // relative path, manifest line
    // No option to follow links: a link to a folder is listed as a link and never walked into.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error)
        throw readFailure({}, error);
    // increment reports errors through error instead of throwing; each one is checked at the top
    // of the next pass, and the check after the loop catches a failing final step.
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            throw readFailure({}, error);
        const fs::path& path = it->path();
        // generic_string uses '/' on every platform, so the manifest text does not depend on the
        // host's path separator.
        const std::string relative = path.lexically_relative(root).generic_string();
        const fs::file_status status = it->symlink_status(error);
        if (error)
            throw readFailure(relative, error);

        QByteArray line;
        if (fs::is_symlink(status)) {
            const fs::path target = fs::read_symlink(path, error);
            if (error)
                throw readFailure(relative, error);
            line = "l " + encoded(target.string()) + ' ' + encoded(relative);
        } else if (fs::is_directory(status)) {
            line = "d " + encoded(relative);
        } else if (fs::is_regular_file(status)) {
            // Only the owner's execute bit is recorded, and it gives either 755 or 644; any other
            // permission bits are not covered by the signature.
            const bool runnable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
            line = QByteArray("f ") + (runnable ? "755 " : "644 ") + sha256Hex(path, relative) + ' '
                   + encoded(relative);
        } else {
            // Sockets, pipes and device files make the whole bundle unsignable and unverifiable.
            throw std::runtime_error("the bundle holds an entry that is neither a file, a folder nor a link: "
                                     + relative);
        }
        entries.emplace_back(relative, line);
    }
    if (error)
        throw readFailure({}, error);

    // Sorting by raw path bytes makes the text independent of the walk order; for example "a/b"
    // comes before "a0" because '/' is 0x2F and '0' is 0x30.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray text(kManifestHeader);
    for (const auto& entry : entries)
        text += entry.second + '\n';
    return text;
}

QString BundleSignature::keyId(const QByteArray& publicKey)
{
    // The first 8 bytes of the key's SHA-256, as 16 hex characters.
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(8).toHex());
}

QString BundleSignature::verify(const QString& bundlePath, const QByteArray& publicKey)
{
    try {
        ensureSodium();
        if (publicKey.size() != kPublicKeyBytes)
            return QStringLiteral("This application holds no valid key to check updates with");

        QFile signatureFile(signatureFileFor(bundlePath));
        if (!signatureFile.exists())
            return kNotSigned;
        if (!signatureFile.open(QIODevice::ReadOnly))
            return QStringLiteral("Could not read the update package's signature: ") + signatureFile.errorString();
        // Reads at most one byte past the limit, so an oversized file is detected without reading
        // all of it.
        const QByteArray signatureText = signatureFile.read(kMaxSignatureFileBytes + 1);
        if (signatureText.size() > kMaxSignatureFileBytes)
            return kDamaged;
        const std::optional<ParsedSignature> parsed = parseSignatureFile(signatureText);
        if (!parsed)
            return kDamaged;
        // Checked before the signature so that a package signed with another key gets its own
        // message.
        if (QString::fromLatin1(parsed->keyId) != keyId(publicKey))
            return kOtherSigner;
        // The signature covers the embedded manifest exactly as stored, so any change to that text
        // gives kMismatch.
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(parsed->signature.constData()),
                                        reinterpret_cast<const unsigned char*>(parsed->manifest.constData()),
                                        static_cast<unsigned long long>(parsed->manifest.size()),
                                        reinterpret_cast<const unsigned char*>(publicKey.constData()))
            != 0)
            return kMismatch;

        const fs::path root(QFile::encodeName(bundlePath).toStdString());
        // Modes are applied only after the signature holds. The rebuilt manifest reads the modes
        // just set, so files whose execute bit differs from the signed mode can still match.
        applySignedModes(root, parsed->manifest);
        // An extra, missing or changed entry makes the texts differ and gives kMismatch.
        const int result = manifest(bundlePath) == parsed->manifest ? 0 : -1;
        return result == 0 ? QString() : kMismatch;
    } catch (const std::exception& e) {
        // Exceptions thrown by manifest, applySignedModes or the file hashing end up here as text
        // instead of escaping.
        return QStringLiteral("Could not check the updated application bundle: ") + QString::fromUtf8(e.what());
    }
}

BundleSignature::KeyPair BundleSignature::generateKeyPair()
{
    ensureSodium();
    QByteArray seed(kSeedBytes, Qt::Uninitialized);
    // The seed comes from libsodium's random source.
    randombytes_buf(seed.data(), static_cast<size_t>(seed.size()));
    return keyPairFromSeed(seed);
}

BundleSignature::KeyPair BundleSignature::keyPairFromSeed(const QByteArray& seed)
{
    ensureSodium();
    // A seed of the wrong size gives an empty KeyPair.
    if (seed.size() != kSeedBytes)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(seed.constData()));
    // The expanded secret key is wiped; the pair carries the seed instead, since the seed
    // recreates the same keys.
    sodium_memzero(secretKey, sizeof secretKey);
    return {QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey), seed};
}

QString BundleSignature::sign(const QString& bundlePath, const QByteArray& seed)
{
    try {
        ensureSodium();
        // The seed length is checked first because crypto_sign_seed_keypair reads it as a raw seed
        // of fixed size.
        if (seed.size() != kSeedBytes)
            return QStringLiteral("The secret key must be %1 bytes").arg(kSeedBytes);
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(seed.constData()));

        const QByteArray text = manifest(bundlePath);
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.constData()),
                             static_cast<unsigned long long>(text.size()), secretKey);
        sodium_memzero(secretKey, sizeof secretKey);

        const QByteArray publicKeyBytes(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
        // The same line layout that parseSignatureFile expects: header, "key <id>", "ed25519
        // <hex>", then the manifest.
        const QByteArray out = QByteArray(kSignatureHeader) + '\n' + "key " + keyId(publicKeyBytes).toLatin1() + '\n'
                               + "ed25519 " + QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toHex()
                               + '\n' + text;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial ".sig".
        QSaveFile file(signatureFileFor(bundlePath));
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
            return QStringLiteral("Could not write the signature: ") + file.errorString();
        return {};
    } catch (const std::exception& e) {
        return QStringLiteral("Could not sign the bundle: ") + QString::fromUtf8(e.what());
    }
}

} // namespace dovrin
