#pragma once
// The file work behind the attachment actions, as plain blocking functions for a worker
// thread: where a PDF bubble's file went, the free name for a saved copy, and the copy.

#include <QString>

#include <functional>
#include <optional>

namespace dovrin::model {

// The first of: the path; the path with blanks as "_"; with blanks as "%20"; the first
// file in the parent folder (listing order) whose lower-cased path ends in ".pdf" and
// holds the lower-cased name's part before its first ".". Nothing when none exists.
std::optional<QString> findPdfCandidate(const QString& path);

// folder + "/" + fileName, or when that is taken the first free of
// <before first ".">_(n).<after last "."> for n = 1, 2, ...
QString _nextFreeTarget(const QString& folder, const QString& fileName,
                        const std::function<bool(const QString&)>& exists = {});

struct ArchiveCopy {
    bool ok = false;
    QString target;  // the file written, when ok
    QString error;   // the failure's text, when not
};

// Copies the archive into the folder under a free name. Never replaces a file.
ArchiveCopy copyArchiveTo(const QString& sourcePath, const QString& folder, const QString& fileName);

} // namespace dovrin::model
