// Small helpers about files, folders and sizes shared by the forms.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tobrin {

// "512B", "1.50 KB", "1,023.99 KB", "2.00 GB": bytes below 1024 as they are,
// larger sizes in KB, MB or GB with two decimals and thousands separators.
QString FormatSize(qint64 bytes, const QLocale& locale = QLocale());

// The dropped paths worth adding: existing files whose extension is ".pdf"
// in any letter case, in the order given.
QStringList FilterDroppedFiles(const QStringList& paths);

// Tobrin's command-line arguments as the paths a drop would bring: file://
// URLs become local paths, relative paths are made absolute against the
// working directory. Nothing is filtered here (FilterDroppedFiles does that).
QStringList CommandLinePaths(const QStringList& arguments);

// The first of `candidates` (paths relative to `programFolder`, or absolute)
// that is an existing file, as an absolute path; empty when none is.
QString FindBesideProgram(const QString& programFolder, const QStringList& candidates);

// `path` with one trailing slash.
QString WithTrailingSlash(const QString& path);

// The folder of `file`, absolute, with a trailing slash.
QString FolderOf(const QString& file);

// The user's documents folder followed by "Kestrane PDF to Html/", created
// when missing.
QString DefaultOutputFolder();

// A path in `folder` for a copy of a file called `fileName` that does not
// clash with a file already there: the name itself when free, else
// "name (2).pdf", "name (3).pdf", ...
QString UniqueCopyPath(const QString& folder, const QString& fileName);

}  // namespace tobrin
