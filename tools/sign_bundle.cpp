// Signs an application bundle for the self-update, and makes the key to sign with.
//
//   sign_bundle keygen <secret-key-file>          writes a new secret key (hex), prints its public key
//   sign_bundle sign <secret-key-file> <X.app>    writes X.app.sig beside the bundle
//   sign_bundle verify <X.app> [public-key-hex]   checks X.app against X.app.sig (default: the release key)
//
// The secret key file holds the 32-byte seed in hex. Keep it off the build machines.

#include "services/bundle_signature.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

using dovrin::BundleSignature;

namespace {

int usage()
{
    std::fputs("usage: sign_bundle keygen <secret-key-file>\n"
               "       sign_bundle sign <secret-key-file> <bundle.app>\n"
               "       sign_bundle verify <bundle.app> [public-key-hex]\n",
               stderr);
    return 2;
}

int failWith(const QString& text)
{
    std::fprintf(stderr, "sign_bundle: %s\n", qPrintable(text));
    return 1;
}

int keygen(const QString& keyFile)
{
    if (QFile::exists(keyFile))
        return failWith(QStringLiteral("%1 exists; not overwriting a key").arg(keyFile));
    const BundleSignature::KeyPair pair = BundleSignature::generateKeyPair();
    QSaveFile file(keyFile);
    if (!file.open(QIODevice::WriteOnly))
        return failWith(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(pair.seed.toHex() + '\n');
    if (!file.commit())
        return failWith(file.errorString());
    std::printf("%s\n", pair.publicKey.toHex().constData());
    return 0;
}

int sign(const QString& keyFile, const QString& bundle)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(keyFile + QStringLiteral(": ") + file.errorString());
    const QByteArray seed = QByteArray::fromHex(file.readAll().trimmed());
    const QString error = BundleSignature::sign(bundle, seed);
    if (!error.isEmpty())
        return failWith(error);
    std::printf("%s\n", qPrintable(BundleSignature::signatureFileFor(bundle)));
    return 0;
}

int verify(const QString& bundle, const QString& publicKeyHex)
{
    const QByteArray key = publicKeyHex.isEmpty() ? BundleSignature::releasePublicKey()
                                                  : QByteArray::fromHex(publicKeyHex.toLatin1());
    const QString error = BundleSignature::verify(bundle, key);
    if (!error.isEmpty())
        return failWith(error);
    std::puts("valid");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() == 2 && args[0] == QLatin1String("keygen"))
        return keygen(args[1]);
    if (args.size() == 3 && args[0] == QLatin1String("sign"))
        return sign(args[1], args[2]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == QLatin1String("verify"))
        return verify(args[1], args.value(2));
    return usage();
}
