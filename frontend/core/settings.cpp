#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace tobrin {

// The build sets this from CMAKE_INSTALL_PREFIX; CMake's own default otherwise.
#ifndef TOBRIN_INSTALL_PREFIX
#define TOBRIN_INSTALL_PREFIX "/usr/local"
#endif

// Where an installed tree keeps the progress program, seen from the
// program's folder; the build sets it from the install layout.
#ifndef TOBRIN_LIBEXEC_FROM_BIN
#define TOBRIN_LIBEXEC_FROM_BIN "../libexec/halvane"
#endif

namespace {

const QString kSettingsName = QStringLiteral("Tobrin.ini");

QString Resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// `folder` is `root` or lies below it; "/" as a root would take in every
// folder, so it takes in none.
bool Within(const QString& folder, const QString& root) {
    if (root.isEmpty() || root == QLatin1String("/")) return false;
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

bool Writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QString ConfigSettingsPath() {
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    config += QStringLiteral("/Tobrin");
    QDir().mkpath(config);
    return config + QLatin1Char('/') + kSettingsName;
}

// Every key of `from` into `to`, so the about box's entries come along too.
void CarryOver(const QString& from, const QString& to) {
    const QSettings old(from, QSettings::IniFormat);
    const QStringList keys = old.allKeys();
    if (keys.isEmpty()) return;
    QSettings fresh(to, QSettings::IniFormat);
    for (const QString& key : keys) fresh.setValue(key, old.value(key));
    fresh.sync();
}

}  // namespace

QString BuildInstallPrefix() { return QStringLiteral(TOBRIN_INSTALL_PREFIX); }

bool IsPortableCopy(const QString& programFolder, const QString& installPrefix) {
    const QString folder = Resolved(programFolder);
    if (!QFileInfo(folder).isDir()) return false;
    if (Within(folder, QStringLiteral("/usr")) || Within(folder, Resolved(installPrefix)))
        return false;
    // An installed tree put anywhere else (a staging root, another prefix).
    if (QFileInfo(QDir(folder).filePath(QStringLiteral(TOBRIN_LIBEXEC_FROM_BIN "/KestraneBar")))
            .isFile())
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    const QString beside = QDir(folder).filePath(kSettingsName);
    return Writable(folder) && (!QFileInfo::exists(beside) || Writable(beside));
}

QString SettingsFilePath(const QString& programFolder, const QString& installPrefix) {
    const QString beside = QDir(programFolder).filePath(kSettingsName);
    if (IsPortableCopy(programFolder, installPrefix)) return beside;
    const QString config = ConfigSettingsPath();
    if (!QFileInfo::exists(config) && QFileInfo(beside).isFile()) CarryOver(beside, config);
    return config;
}

OutputSettings LoadOutputSettings(const QString& iniPath, const QString& defaultFolder) {
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Options"));
    OutputSettings s;
    s.recentOutputFolder = ini.value(QStringLiteral("RecentOutputFolder")).toString();
    if (s.recentOutputFolder.isEmpty()) s.recentOutputFolder = defaultFolder;
    bool ok = false;
    s.outputToSamePath = ini.value(QStringLiteral("OutputToSamePath"), 0).toInt(&ok);
    if (!ok) s.outputToSamePath = 0;
    return s;
}

void SaveOutputSettings(const QString& iniPath, const OutputSettings& s) {
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Options"));
    ini.setValue(QStringLiteral("OutputToSamePath"), s.outputToSamePath);
    ini.setValue(QStringLiteral("RecentOutputFolder"), s.recentOutputFolder);
    ini.endGroup();
    ini.sync();
}

QString ReadSetting(const QString& iniPath, const QString& key) {
    QSettings ini(iniPath, QSettings::IniFormat);
    return ini.value(key).toString();
}

}  // namespace tobrin
