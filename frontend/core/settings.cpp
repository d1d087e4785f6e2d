#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

namespace tobrin {

QString SettingsFilePath(const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(QStringLiteral("Tobrin.ini"));
    const bool folderWritable = QFileInfo(programFolder).isDir() &&
                                ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0;
    const bool fileWritable =
        !QFileInfo::exists(beside) || ::access(QFile::encodeName(beside).constData(), W_OK) == 0;
    if (folderWritable && fileWritable) return beside;

    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    config += QStringLiteral("/Tobrin");
    QDir().mkpath(config);
    return config + QStringLiteral("/Tobrin.ini");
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
