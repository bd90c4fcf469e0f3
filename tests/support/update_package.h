#pragma once

#include "support/wait_until.h"
// Update packages for tests of the self-update: a small application folder on disk, its
// detached signature made with a test key, and the ZIP the package server hands out.
//
//     writeTestBundle(stage + "/Dovrin.app", "2.0.0");
//     BundleSignature::sign(stage + "/Dovrin.app", testSigningSeed());
//     ZipBuilder zip;
//     addFolder(zip, stage + "/Dovrin.app", "Dovrin.app");
//     addFile(zip, stage + "/Dovrin.app.sig", "Dovrin.app.sig");
//     zip.write(packagePath);
//
// The bundle's bin/Dovrin is a shell script: started, it writes one line
// "<version> <its own path>" to "launched" in the folder that holds the bundle, so a
// test sees which bundle was opened and from where.

#include "support/zip_builder.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace dovrin::testing {

// Fixed seeds, so failures reproduce. The app under test trusts the first one only.
QByteArray testSigningSeed();
QByteArray otherSigningSeed();
QByteArray publicKeyOf(const QByteArray& seed);

// bin/Dovrin (runnable), bin/exchange_paths (the built helper), lib/libApp.so (bytes that
// depend on version), lib/current (a link to libApp.so), Resources/notes dir/read me.txt.
// False when the folder cannot be written.
bool writeTestBundle(const QString& bundlePath, const QByteArray& version);

// The name of the file bin/Dovrin writes beside the bundle when it starts.
inline constexpr const char* kLaunchMarker = "launched";

// Adds every entry below folder as nameInZip/<relative path>: folders, files (their
// bytes) and links (their targets), in a sorted order.
void addFolder(ZipBuilder& zip, const QString& folder, const QString& nameInZip);
void addFile(ZipBuilder& zip, const QString& file, const QString& nameInZip);


} // namespace dovrin::testing
