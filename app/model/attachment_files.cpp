/*
 * Blocking file helpers for the attachment actions: findPdfCandidate tries the path as given, then
 * with blanks replaced, then scans the parent folder; copyArchiveTo takes a free name from
 * _nextFreeTarget before it checks the source and copies to that name.
 */
#include "model/attachment_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace dovrin::model {
namespace {

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

} // namespace

std::optional<QString> findPdfCandidate(const QString& path)
{
    if (isFile(path))
        return path;
    for (const QString& blank : {QStringLiteral("_"), QStringLiteral("%20")}) {
        QString altered = path;
        altered.replace(u' ', blank);
        if (isFile(altered))
            return altered;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    // The parent is the text before the last "/": "/a/x.pdf" gives "/a", "/x.pdf" gives "/", and a
    // bare "x.pdf" the current folder ".".
    const QString parent = slash > 0 ? path.left(slash) : (slash == 0 ? QStringLiteral("/") : QStringLiteral("."));
    if (!QFileInfo(parent).isDir())
        return std::nullopt;
    const QString name = path.mid(slash + 1).toLower();
    // For "My Scan.v2.pdf" the stem is "my scan"; a name without "." is its own stem, and one
    // starting with "." has an empty stem, which every listed PDF path contains.
    const QString stem = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    QDirIterator it(parent, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString candidate = it.next();
        const QString lower = candidate.toLower();
        if (lower.endsWith(QLatin1String(".pdf")) && lower.contains(stem))
            return candidate;
    }
    return std::nullopt;
}

QString _nextFreeTarget(const QString& folder, const QString& fileName,
                        const std::function<bool(const QString&)>& exists)
{
    // Without an exists function, the disk itself is asked.
    auto taken = [&](const QString& p) { return exists ? exists(p) : QFileInfo::exists(p); };
    QString target = folder + u'/' + fileName;
    const qsizetype firstDot = fileName.indexOf(u'.');
    const qsizetype lastDot = fileName.lastIndexOf(u'.');
    // With "a.b.zip" taken, the tries run "a_(1).zip", "a_(2).zip" and on; the part between the
    // first and last "." is dropped.
    const QString before = firstDot < 0 ? fileName : fileName.left(firstDot);
    const QString after = lastDot < 0 ? fileName : fileName.mid(lastDot + 1);
    for (int n = 1; taken(target); ++n)
        target = folder + u'/' + before + QStringLiteral("_(") + QString::number(n) + QStringLiteral(").") + after;
    return target;
}

ArchiveCopy copyArchiveTo(const QString& sourcePath, const QString& folder, const QString& fileName)
{
    ArchiveCopy out;
    const QString target = _nextFreeTarget(folder, fileName);
    if (!isFile(sourcePath)) {
        out.error = QStringLiteral("Exception: Source file not found");
        return out;
    }
    QFile source(sourcePath);
    // QFile::copy writes beside the target and renames, and refuses an existing target.
    if (!source.copy(target)) {
        out.error = source.errorString();
        return out;
    }
    out.ok = true;
    out.target = target;
    return out;
}

} // namespace dovrin::model
