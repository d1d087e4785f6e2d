/*
 * Formats byte counts for display, turns dropped or command-line arguments into absolute paths,
 * and builds folder and file paths for output and copies. The functions do not depend on each
 * other except that FolderOf and UniqueCopyPath go through WithTrailingSlash, so joined paths get
 * exactly one separator. Only DefaultOutputFolder creates anything on disk.
 */
#include "file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tobrin {

QString FormatSize(qint64 bytes, const QLocale& locale) {
    QLocale loc = locale;
    // The C locale leaves out group separators unless told otherwise.
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    constexpr qint64 kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    // Sizes below 1024, negative ones included, are printed without locale grouping; 1536 bytes
    // instead reaches the KB line and gives "1.50 KB".
    if (bytes < kKB) return QString::number(bytes) + QStringLiteral("B");
    if (bytes < kMB) return loc.toString(double(bytes) / kKB, 'f', 2) + QStringLiteral(" KB");
    if (bytes < kGB) return loc.toString(double(bytes) / kMB, 'f', 2) + QStringLiteral(" MB");
    return loc.toString(double(bytes) / kGB, 'f', 2) + QStringLiteral(" GB");
}

QStringList FilterDroppedFiles(const QStringList& paths) {
    QStringList wanted;
    for (const QString& p : paths) {
        QFileInfo fi(p);
        // suffix() is the text after the last dot, so "a.tar.PDF" passes while a folder named
        // "x.pdf" fails isFile().
        if (fi.isFile() && fi.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            wanted << p;
    }
    return wanted;
}

QStringList CommandLinePaths(const QStringList& arguments) {
    QStringList paths;
    for (const QString& a : arguments) {
        if (a.isEmpty()) continue;
        const QUrl url(a);
        const QString local = url.isLocalFile() ? url.toLocalFile() : a;
        paths << QFileInfo(local).absoluteFilePath();
    }
    return paths;
}

QString FindBesideProgram(const QString& programFolder, const QStringList& candidates) {
    const QDir dir(programFolder);
    for (const QString& c : candidates) {
        const QFileInfo fi(dir.filePath(c));
        if (fi.isFile()) return QDir::cleanPath(fi.absoluteFilePath());
    }
    return QString();
}

QString WithTrailingSlash(const QString& path) {
    // Only a missing slash is added, so an empty path becomes "/".
    if (path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

QString FolderOf(const QString& file) { return WithTrailingSlash(QFileInfo(file).absolutePath()); }

QString DefaultOutputFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a known documents location the home folder takes its place.
    if (docs.isEmpty()) docs = QDir::homePath();
    const QString folder = WithTrailingSlash(docs) + QStringLiteral("Kestrane PDF to Html/");
    QDir().mkpath(folder);
    return folder;
}

QString UniqueCopyPath(const QString& folder, const QString& fileName) {
    const QString dir = WithTrailingSlash(folder);
    QString candidate = dir + fileName;
    const QFileInfo fi(fileName);
    // completeBaseName keeps everything before the last dot: "a.b.pdf" gives base "a.b" and suffix
    // ".pdf", so the second try is "a.b (2).pdf"; a name without a dot gets no suffix.
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir + QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    return candidate;
}

}  // namespace tobrin
