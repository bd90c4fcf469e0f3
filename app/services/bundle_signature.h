#pragma once
// Detached Ed25519 signatures over an application bundle, for platforms without a
// code-signing service of their own.
//
// An update package holds the bundle folder and, beside it, "<bundle>.sig":
//
//     Dovrin.app/...
//     Dovrin.app.sig
//
// The signature covers a canonical manifest of the bundle: one line per entry below the
// bundle folder, sorted by relative path (bytewise), after the header line
// "dovrin-bundle-manifest 1":
//
//     d <path>                      a folder
//     f <mode> <sha256> <path>      a file; mode is 755 when its owner may run it, else 644
//     l <target> <path>             a symbolic link and its target as stored
//
// Paths and targets are percent-encoded UTF-8 (unreserved characters and "/" stay), so a
// line never holds a blank or a line break of its own. Any changed, added or removed
// entry, a changed mode or a changed link target changes the manifest. Other kinds of
// entries (devices, pipes, sockets) make a bundle unverifiable.
//
// The signature file carries the signed manifest itself, after three lines:
//
//     dovrin-bundle-signature 1
//     key <key id>                  the first 8 bytes of SHA-256(public key), hex
//     ed25519 <signature>           64 bytes over the manifest text, hex
//     dovrin-bundle-manifest 1      the manifest, to the end of the file
//     ...
//
// ZIP extractors need not keep file modes (ours does not), so a verified bundle's files get
// the modes its signed manifest records before the bundle is compared with it. The key id
// only names the signer for a clearer failure; the signature is always checked against
// the key the caller trusts.

#include <QByteArray>
#include <QString>

namespace dovrin {

class BundleSignature {
public:
    // The release key's public half. Releases are signed with its secret half (see
    // tools/sign_bundle and the README); it stands for the developer's identity.
    static constexpr const char* kReleasePublicKeyHex =
        "bd05a88c393cd267d4c8c1803b88bfeb6c645e5563f0685c7bd5478dad8fbec6";

    static constexpr qsizetype kPublicKeyBytes = 32;
    static constexpr qsizetype kSeedBytes = 32;

    static QByteArray releasePublicKey();

    // "<bundlePath>.sig".
    static QString signatureFileFor(const QString& bundlePath);

    // The manifest text of the bundle; throws std::runtime_error when the bundle cannot be
    // read whole. Blocking: hashes every file.
    static QByteArray manifest(const QString& bundlePath);

    static QString keyId(const QByteArray& publicKey);

    // Empty when the signature file was made with publicKey's secret half and the bundle
    // matches the manifest it signs; otherwise a text for the user. Sets the modes of the
    // bundle's files to the signed ones on the way. Blocking: hashes every file.
    static QString verify(const QString& bundlePath, const QByteArray& publicKey = releasePublicKey());

    struct KeyPair {
        QByteArray publicKey;
        QByteArray seed;  // the secret half: 32 random bytes
    };
    static KeyPair generateKeyPair();
    // Empty publicKey when the seed is not 32 bytes.
    static KeyPair keyPairFromSeed(const QByteArray& seed);

    // Writes "<bundlePath>.sig" for the bundle as it is now. Empty on success, else why not.
    static QString sign(const QString& bundlePath, const QByteArray& seed);
};

} // namespace dovrin
