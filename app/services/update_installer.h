#pragma once
// The platform's half of the self-update: unpacking the package, checking the new
// bundle's signature, and the shell script that swaps the bundles once the application
// has ended. macOS has its own tools and code signing for all three; elsewhere the ZIP
// extractor plug-in and a detached signature over the bundle stand in.

#include "services/bundle_signature.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace dovrin {

class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;

    // Unpacks the package into destination, which exists. Throws std::runtime_error with
    // "Extraction failed: " and the reason.
    virtual QCoro::Task<> extract(QString archivePath, QString destination) = 0;

    // Throws std::runtime_error with a text for the user when the new bundle must not be
    // installed in place of the current one.
    virtual QCoro::Task<> verify(QString newBundlePath, QString currentBundlePath) = 0;

    // The text of the relaunch script. It takes its values only as arguments, always
    // quoted: $1 the application's process id, $2 the current bundle, $3 the verified new
    // bundle, $4 the update's work folder. It swaps the bundles with the exchange_paths
    // helper that the installed bundle carries beside its host, in one step; where the
    // file system cannot, it moves them one after the other, and a run killed between
    // the two moves is finished by the next run.
    virtual QString relaunchScript() const = 0;
};

// ditto, codesign, xattr and open -n.
class MacOSUpdateInstaller final : public UpdateInstaller {
public:
    QCoro::Task<> extract(QString archivePath, QString destination) override;
    // The signature must be valid for the whole bundle and carry the running bundle's team
    // identifier.
    QCoro::Task<> verify(QString newBundlePath, QString currentBundlePath) override;
    QString relaunchScript() const override;

    // The value of "TeamIdentifier=" in the output of `codesign -dv`; empty when there is
    // none or it reads "not set".
    static QString teamIdentifier(const QByteArray& codesignOutput);
};

// The ZIP extractor plug-in on a worker thread, the bundle's detached signature checked
// against a trusted public key (the release key unless told otherwise), cp, and the new
// bundle's bin/Dovrin started as the new instance.
class PortableUpdateInstaller final : public UpdateInstaller {
public:
    explicit PortableUpdateInstaller(QByteArray trustedPublicKey = BundleSignature::releasePublicKey());

    QCoro::Task<> extract(QString archivePath, QString destination) override;
    QCoro::Task<> verify(QString newBundlePath, QString currentBundlePath) override;
    QString relaunchScript() const override;

private:
    QByteArray trustedPublicKey_;
};

// The form for the platform this was built for.
std::shared_ptr<UpdateInstaller> createPlatformUpdateInstaller();

} // namespace dovrin
