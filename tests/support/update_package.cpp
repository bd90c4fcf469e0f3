/*
 * Supplies the pieces of a self-update test package: fixed signing seeds and their public key
 * through BundleSignature, a bundle folder on disk, and functions that copy a folder or a file
 * into a ZipBuilder. writeTestBundle stops at its first failing step and reports false. addFolder
 * sorts the entries, so an archive of the same folder comes out in the same order on every run.
 */
#include "support/update_package.h"

#include "services/bundle_signature.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <filesystem>

namespace dovrin::testing {
namespace {

// Creates missing parent folders first; with runnable, adds the execute bits for owner, group and
// others once the file is closed.
bool writeFile(const QString& path, const QByteArray& bytes, bool runnable = false)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (runnable)
        return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                   | QFileDevice::ExeOther);
    return true;
}

} // namespace

QByteArray testSigningSeed() { return QByteArray(32, '\x11'); }
QByteArray otherSigningSeed() { return QByteArray(32, '\x22'); }
QByteArray publicKeyOf(const QByteArray& seed) { return BundleSignature::keyPairFromSeed(seed).publicKey; }

bool writeTestBundle(const QString& bundlePath, const QByteArray& version)
{
    // The marker path climbs two levels from the script, out of bin and out of the bundle, so it
    // lands in the folder that holds the bundle.
    const QByteArray launcher = QByteArray("#!/bin/sh\n"
                                           "here=$(dirname \"$0\")\n"
                                           "marker=\"$here/../../") + kLaunchMarker + "\"\n"
                                // Renamed into place so a test never reads it half written.
                                "printf '%s %s\\n' '" + version + "' \"$0\" > \"$marker.part\"\n"
                                "mv \"$marker.part\" \"$marker\"\n";
    // The built helper, as a real bundle carries it beside the host.
    QFile helper(QStringLiteral(DOVRIN_EXCHANGE_HELPER));
    // False when bin cannot be made or the helper named by the DOVRIN_EXCHANGE_HELPER macro cannot
    // be read.
    if (!QDir().mkpath(bundlePath + QStringLiteral("/bin")) || !helper.open(QIODevice::ReadOnly))
        return false;
    // The library ends in 20000 bytes drawn from seed 3, so builds repeat exactly, while its first
    // line carries the version; lib/current is a relative link, so it still resolves after the
    // bundle is moved.
    return writeFile(bundlePath + QStringLiteral("/bin/exchange_paths"), helper.readAll(), true)
           && writeFile(bundlePath + QStringLiteral("/bin/Dovrin"), launcher, true)
           && writeFile(bundlePath + QStringLiteral("/lib/libApp.so"), "App library " + version + '\n'
                            + ZipBuilder::randomBytes(20'000, 3))
           && QFile::link(QStringLiteral("libApp.so"), bundlePath + QStringLiteral("/lib/current"))
           && writeFile(bundlePath + QStringLiteral("/Resources/notes dir/read me.txt"), "Version " + version + '\n');
}

void addFolder(ZipBuilder& zip, const QString& folder, const QString& nameInZip)
{
    QStringList relative;
    // Hidden and system entries are included; "." and ".." are skipped.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        relative.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting puts a folder before what it holds, as "a" sorts before "a/b".
    std::sort(relative.begin(), relative.end());
    zip.folder(nameInZip);
    for (const QString& path : relative) {
        const QString onDisk = folder + QLatin1Char('/') + path;
        const QString name = nameInZip + QLatin1Char('/') + path;
        const QFileInfo info(onDisk);
        // Checked before isDir, which follows links, so a link to a folder is stored as a link and
        // its target is not walked into.
        if (info.isSymLink())
            zip.symlink(name, QFile::decodeName(QByteArray::fromStdString(
                                  std::filesystem::read_symlink(QFile::encodeName(onDisk).toStdString()).string())));
        else if (info.isDir())
            zip.folder(name);
        else
            addFile(zip, onDisk, name);
    }
}

void addFile(ZipBuilder& zip, const QString& file, const QString& nameInZip)
{
    QFile f(file);
    // A file that cannot be read is added with no bytes.
    zip.file(nameInZip, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

} // namespace dovrin::testing
